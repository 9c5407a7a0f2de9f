#pragma once
// The cuts that dominate the unreliability: the most likely minimal sets of edges whose failure alone
// separates the terminals. For a highly reliable network U is close to the sum of their probabilities
// (each cut C fails with probability prod_{e in C} q_e, and U <= the sum over all minimal cuts), so they
// name the links to harden first.
//
// They are found among the cuts delta(S) of connected node sets S of a few nodes around the terminals
// (cuts/CutFamily): a cut whose both sides are large is missed, so the list is the most likely cuts of
// that family, which for sparse reliable networks (grids, backbones) are the most likely cuts of all.

#include "tarnwick/Exact.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Stop.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct DominantCut {
    std::vector<std::size_t> edges;  // edge indices of the graph (0-based, file order), ascending
    double probability = 0.0;        // prod over edges of Graph::failureProbability: all of them fail
};

// At most count minimal terminal-separating cuts, the most likely first (ties by their edges). Minimal:
// failing all its edges separates the terminals, and failing all but any one of them does not. The
// terminals are node ids 1..n, repeats allowed; a graph whose terminals are one node has none.
std::vector<DominantCut> dominantCuts(const Graph& graph, const std::vector<int>& terminals, std::size_t count);

// A listed cut with its part of U: P(C) / U, and the same of it and every likelier cut together. The
// listed cuts' union is part of the event that the terminals are apart, so the cumulative share passes 1
// only by counting twice what two cuts failing together contribute (the union bound); where it stays
// well below 1, cuts beyond the list (or beyond the family searched) carry the rest of U.
struct RankedCut {
    DominantCut cut;
    std::optional<double> share;            // none where U is not known or is 0
    std::optional<double> cumulativeShare;  // of this cut and those ranked before it
};

// The dominant cuts together with U, exact where the frontier evaluator can find it within the state
// limit, so that each cut's share of U can be told.
struct DominantCutsReport {
    std::vector<RankedCut> cuts;  // the likeliest first, as dominantCuts lists them
    // U of the network as prepared (exactUnreliability); none where it needs more live states than the
    // limit.
    std::optional<double> unreliability;
    double probabilitySum = 0.0;  // sum of the listed cuts' probabilities, in rank order
    std::optional<double> probabilitySumShare;
    // The calling thread's CPU time over the search and the exact evaluation.
    double cpuSeconds = 0.0;
    // A stop ended the exact evaluation: U is none, and the cuts are listed without their shares.
    bool stopped = false;
};

// At most count dominant cuts and U (exact within exactLimit live states). A stop fired while U is
// evaluated ends that evaluation (stopped, U none); the search for the cuts, which is short, is not
// stopped, so the cuts found are always returned.
DominantCutsReport dominantCutsReport(const Graph& graph, const std::vector<int>& terminals, std::size_t count,
                                      std::size_t exactLimit = kDefaultExactStateLimit,
                                      const StopToken& stop = StopToken());

// Why a count of cuts cannot be used, in the command line's words (a count below 1); nothing when it can.
inline std::optional<std::string> dominantCutsRefusal(long long count) {
    if (count >= 1) return std::nullopt;
    return "The number of cuts (--dominant-cuts) must be a positive integer, got " + std::to_string(count);
}

}  // namespace tarnwick
