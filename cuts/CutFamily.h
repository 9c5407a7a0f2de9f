#pragma once
// The small terminal-separating cuts of a network, found once per run before the first sample.
//
// A cut here is C = delta(S), the edges with one end in a node set S that holds some but not all
// terminals; its weight w(C) = sum over its edges of -ln q_e (the edge's birth rate), so that every edge
// of C fails with probability exp(-w(C)). In a large, highly reliable network the unreliability is
// dominated by a few such cuts of least weight (the two corners of a grid), and they are found by
// growing connected node sets S of a few nodes around each terminal (around every node when every node
// is a terminal), every connected set exactly once (the ESU order: a set is grown from its
// lowest-ranked terminal, and a node joins the candidates only through the node that first reaches it).
// Passes with a growing bound on |S| stop when a pass would exceed the work budget or two sizes in a row
// add no cut; the family keeps the cuts of weight at most w_min + margin, at most maxCuts of them, the
// lightest first.
//
// The family need not be complete: every cut it holds is an event that separates the terminals, and the
// estimators that use it stay unbiased whatever it holds. A cut it misses (one whose both sides are
// large, say) costs efficiency only.

#include "tarnwick/CutVariate.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Stop.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

struct CutFamilySettings {
    // Cuts up to w_min + margin; a negative margin means automatic: ln(1e6), every cut whose failure
    // probability is at least a millionth of the most likely one's.
    double margin = -1.0;
    // At most this many cuts, the lightest (a stated cap on the memory and the per-sample work).
    std::size_t maxCuts = CutVariateSettings().maxCuts;
    // Largest node set grown, and the budget of sets visited over all passes.
    int maxSide = 16;
    std::size_t maxVisits = 500'000;
    // Budget of work units over all passes (0: none beyond maxVisits): one unit is one step through an
    // adjacency list, the search's inner loop, so that a budget stated in units is a budget of time
    // that does not depend on the machine and keeps a seeded run's family the same everywhere.
    std::size_t maxWork = 0;
    // A stop ends the search as the budget does: the cuts found so far are the family.
    StopToken stop;
};

struct Cut {
    std::vector<int> edges;  // edge indices of the graph, ascending
    double weight = 0.0;     // sum of -ln q_e
};

struct CutFamily {
    std::vector<Cut> cuts;       // ascending weight
    double minimumWeight = 0.0;  // of the lightest cut found (0 when none)
    double margin = 0.0;         // the margin used
    int largestSide = 0;         // the bound on |S| of the last complete pass
    std::size_t visits = 0;      // node sets visited
    std::size_t work = 0;        // work units spent (CutFamilySettings::maxWork)
    bool capped = false;         // cuts within the margin were left out by maxCuts
    // Two node-set sizes in a row added no cut to the family (or every set was grown) before the passes
    // ended: the cuts near the terminals within the margin are, to all appearance, all found. Cuts
    // whose both sides are large are missed either way.
    bool converged = false;
    // The share of the found cuts' probability (the sum of exp(-w(C)) over the distinct cuts found, in
    // or beyond the margin) that the last complete node-set size added: 0 where it found nothing new,
    // 1 where only one size was grown. A search ended by its budget while each size still adds a
    // large share has not reached the cuts that carry the remainder, and its remainder's scale is no
    // guide to it (see CutVariateSummary::settled).
    double lastSizeShare = 1.0;
    // Whether the remainder's scale of a family from this search can be trusted as the remainder's
    // order: the search converged, or its last size added at most kSettledShare of the probability
    // found. Measured at the default budgets (200 to 10000 planned samples): the last size added at
    // most 2.6 % on the benign networks (the dodecahedron and the 4 x 4 and 8 x 8 grids at q = 0.1,
    // whose searches never converge; grids, GEANT, Abilene), and 48 % to 99.7 % on the dodecahedron
    // with chains and trees sampled as read, whose remainder's scale is then six orders short.
    static constexpr double kSettledShare = 0.1;
    bool settled() const { return converged || lastSizeShare <= kSettledShare; }
    // Sum of exp(-w(C)) over the cuts found but left out: those past maxCuts and those of the next
    // layer, weights in (w_min + margin, w_min + margin + max(margin, ln 1e6)], as far as the passes
    // went.
    double beyondProbability = 0.0;
};

// The terminals are node ids of graph (1..n), repeats allowed. A graph whose terminals are all one node
// has no cut: the family is empty.
CutFamily smallTerminalCuts(const Graph& graph, const std::vector<int>& terminals,
                            const CutFamilySettings& settings = CutFamilySettings());

// The automatic margin.
double automaticCutMargin();

}  // namespace tarnwick
