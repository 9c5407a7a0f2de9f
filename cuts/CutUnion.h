#pragma once
// P(union over a family of cuts of F_C), F_C the event that every edge of C fails, exactly and from
// positive terms only, by recursive conditioning:
//   - an event with no edge left has happened: 1; no event left: 0;
//   - an event that contains another is implied by it and is dropped;
//   - events in groups with disjoint edge sets are independent:
//       P(A_1 or ... or A_g) = sum_i P(A_i) prod_(j < i) (1 - P(A_j))   (the first group that occurs);
//   - otherwise, for the edge e in most events,
//       P = q_e P(events with e deleted) + p_e P(events without e),
// with p_e and q_e as the network gives them, never one computed as the complement of the other.
// Equal subproblems (keyed by their events) are solved once, which keeps chains of overlapping cuts
// (the vertex stars along a boundary) linear rather than exponential.

#include "cuts/CutFamily.h"
#include "tarnwick/Graph.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

struct CutUnion {
    double probability = 0.0;
    // The lightest cutsUsed cuts of the family: fewer than the family's when the exact union of all
    // would pass the work budget, in which case the family is cut back (halved, lightest kept) until it
    // fits. Unbiasedness never depends on which cuts are used.
    std::size_t cutsUsed = 0;
    std::size_t subproblems = 0;  // of the accepted computation
};

// Exact P(union of F_C) over cuts[0, count), or false when more than budget subproblems, or more than
// workBudget units of work (0: no such cap; a unit is one edge of one event of one subproblem), would be
// needed. work, where given, receives the units spent, also on failure.
// A stop fails the computation as a spent budget does.
bool exactCutUnion(const Graph& graph, const std::vector<Cut>& cuts, std::size_t count, std::size_t budget,
                   double& probability, std::size_t& subproblems, std::size_t workBudget = 0,
                   std::size_t* work = nullptr, const StopToken* stop = nullptr);

// The union over the largest prefix of the family (ascending weight) that fits the budget.
CutUnion cutUnionWithinBudget(const Graph& graph, const std::vector<Cut>& cuts, std::size_t budget = 200'000);

}  // namespace tarnwick
