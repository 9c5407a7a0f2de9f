#pragma once
// Turnip estimates of the Birnbaum importance I_e = U(e failed) - U(e working) of the edges that matter
// most, where the exact evaluator cannot go.
//
// The estimator: U is affine in q_e, so I_e is exactly the difference of the unreliabilities of two
// networks, G with e removed and G with e contracted. Each is estimated by its own Turnip run (with the
// exact reductions, so both are as cheap as a run on G), on streams of their own; each run is unbiased,
// so their difference is, with variance the sum of the two. For an edge that matters, U(e failed) is
// far above U(e working) (e lies on a small cut, and failing it leaves a smaller one), so the relative
// error of I_e is close to that of the first run: no cancellation, unlike a derivative estimator whose
// score term is large exactly where U is small.
//
// Which edges: a screening run of Turnip on G scores each edge by the probability that at time 1 the
// process is in its last stage with e crossing between the two components whose union joins the
// terminals, i.e. e failed and critical in the last stage: a lower bound of q_e I_e (the earlier stages
// are left out, and they contribute little when q is small). Its mean over the screening samples ranks
// the candidates; the selection uses its own random numbers, so the estimates of the selected edges are
// still unbiased.

#include "tarnwick/Graph.h"
#include "tarnwick/Kernels.h"
#include "tools/SimTools.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

struct TurnipImportanceSettings {
    std::size_t top = 10;                  // edges estimated
    std::int64_t screeningSamples = 10000;
    std::int64_t samples = 10000;          // per conditional run, two runs per edge
    int threads = 1;
    // The screening run takes replication r of this stream's seed, the conditional runs of the j-th
    // selected edge replications r + 1 + 2j (e failed) and r + 2 + 2j (e working).
    RandomStream stream;
    Kernels kernels = defaultKernels();
};

struct EdgeImportanceEstimate {
    std::size_t edge = 0;       // index in the graph
    double screening = 0.0;     // the screening score (a lower bound of q_e I_e), as estimated
    double whenFailed = 0.0;    // U(e failed) and its standard error
    double whenFailedError = 0.0;
    double whenWorking = 0.0;   // U(e working) and its standard error
    double whenWorkingError = 0.0;
    double birnbaum = 0.0;      // whenFailed - whenWorking
    double birnbaumError = 0.0;
    // q_e I_e / U with U from the screening run: a ratio of estimates (consistent, not unbiased), its
    // error by the delta method.
    double criticality = 0.0;
    double criticalityError = 0.0;
};

struct TurnipImportance {
    double unreliability = 0.0;  // from the screening run
    double unreliabilityError = 0.0;
    // The selected edges, by estimated importance, largest first.
    std::vector<EdgeImportanceEstimate> edges;
};

// Edges that never fail or never work are not candidates. graph and terminals as read (the runs prepare
// and reduce their own networks).
TurnipImportance estimateImportance(const Graph& graph, const std::vector<int>& terminals,
                                      const TurnipImportanceSettings& settings);

}  // namespace tarnwick
