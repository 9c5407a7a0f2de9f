#pragma once
// The unreliability of one network at many values of its failure parameter q, from one computation:
// exactly, by one pass of the frontier program carrying one mass per q, or estimated, by one set of
// Turnip birth orders used for every q.
//
// Edge e fails with probability q^(a_e), a_e = ln q_e / ln q_ref with q_ref the largest failure
// probability below 1 among the edges that can both fail and work: the network's birth rates
// -ln q_e = a_e (-ln q_ref) all scaled by one factor. The curve's q is therefore the failure probability
// of its least reliable edge, q = q_ref gives the network as it is, and a network whose fallible edges
// share one q follows the uniform curve q_e = q. Edges that never fail or never work keep their state.
// The network is taken as given (not reduced): a series or parallel replacement does not follow q^a.

#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Kernels.h"
#include "tarnwick/Stop.h"
#include "tarnwick/Tally.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct CurveSettings {
    // The points, each in [0, 1], in any order, repeats allowed; the result keeps their order.
    std::vector<double> q;
    bool exact = false;
    // Exact: the live states allowed (as for exactUnreliability); every state carries one mass per q,
    // so a curve of k points counts each state as 1 + k / 8 states (16 bytes per mass beside the
    // state's own 128).
    std::size_t exactLimit = kDefaultExactStateLimit;
    // Estimated: the birth orders drawn, each used for every q, in blocks as estimate() draws them, so
    // a seed gives the same numbers for any number of threads.
    std::int64_t samples = kDefaultSamples;
    std::optional<std::uint64_t> seed;
    std::uint64_t replication = 0;
    // Threads to sample with; 0: every core this process may use.
    int threads = 1;
    Kernels kernels = defaultKernels();
    // Called from the calling thread at most every progressInterval seconds, with the tally at the
    // curve's first q.
    std::function<void(const RunProgress&)> progress;
    double progressInterval = 0.25;
    StopToken stop;
};

struct CurvePoint {
    double q = 0.0;
    double estimate = 0.0;
    // Of an estimated point, as EstimateResult's; 0 for an exact one.
    double standardError = 0.0;
    double relativeError = 0.0;
    Interval interval95;
    // The tally's checks of an estimated point (each point has its own tally); an exact point passes.
    TallyChecks checks;
};

struct CurveResult {
    bool exact = false;
    // One per q, in the order given.
    std::vector<CurvePoint> points;
    // q_ref: the q at which the edges fail as the graph says (0 when no edge can both fail and work).
    double referenceQ = 0.0;
    // Estimated: the birth orders drawn (fewer than asked when stopped).
    std::int64_t samples = 0;
    bool stopped = false;
    // Exact: as ExactResult's.
    int frontierWidth = 0;
    std::size_t peakStates = 0;
    double cpuSeconds = 0.0;
    double elapsedSeconds = 0.0;
};

// Why these settings cannot run, in the command line's words (a q outside [0, 1], negative threads, a
// state limit below 1); nothing when they can. unreliabilityCurve throws std::invalid_argument with it.
std::optional<std::string> settingsRefusal(const CurveSettings& settings);

// U(q) of graph with these terminals (ids 1..n) at every q of the settings. Throws
// std::invalid_argument for settings out of range, ExactLimitError when an exact curve needs more
// states than allowed, and Interrupted when the stop token ends an exact curve; an estimated curve
// stopped early returns the orders it drew.
CurveResult unreliabilityCurve(const Graph& graph, const std::vector<int>& terminals, const CurveSettings& settings);

}  // namespace tarnwick
