#pragma once
// The importance of each edge to the terminals' connection: Birnbaum's I_e = dU/dq_e =
// U(e failed) - U(e working) (U is affine in each q_e), the probability that e is critical, and the
// criticality share q_e I_e / U, the probability that e has failed and is critical given that the
// terminals are apart. Exactly for every edge, or estimated for the edges of largest I_e.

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

// The edges an estimate lists when no count is given.
inline constexpr std::size_t kDefaultImportanceTop = 10;

struct ImportanceSettings {
    bool exact = false;
    // The edges listed, those of largest I_e first; none: every edge (exact) or kDefaultImportanceTop
    // (estimated).
    std::optional<std::size_t> top;
    // Exact: the live states allowed (as for exactUnreliability).
    std::size_t exactLimit = kDefaultExactStateLimit;
    // Estimated: the samples of each Turnip run (the screening run and the two runs of each listed
    // edge), each in blocks as estimate() draws them, so a seed gives the same numbers for any number
    // of threads.
    std::int64_t samples = kDefaultSamples;
    std::optional<std::uint64_t> seed;
    std::uint64_t replication = 0;
    // Threads to sample with; 0: every core this process may use.
    int threads = 1;
    Kernels kernels = defaultKernels();
    // Called from the calling thread at most every progressInterval seconds, with the tally of the run
    // going on.
    std::function<void(const RunProgress&)> progress;
    double progressInterval = 0.25;
    StopToken stop;
};

struct EdgeImportance {
    std::size_t edge = 0;  // index in the graph's edge list (0-based)
    double failureProbability = 0.0;
    double birnbaum = 0.0;
    double birnbaumError = 0.0;  // standard error; 0 when exact
    double criticality = 0.0;
    // With the errors of both I_e and U (a ratio's, by the delta method); 0 when exact.
    double criticalityError = 0.0;
    // Estimated: U(e failed) and U(e working) with their standard errors, whose difference is I_e.
    double whenFailed = 0.0, whenFailedError = 0.0;
    double whenWorking = 0.0, whenWorkingError = 0.0;
};

struct ImportanceResult {
    bool exact = false;
    // U of the network and its standard error (0 when exact); not-a-number when no sample was drawn.
    double unreliability = 0.0;
    double unreliabilityError = 0.0;
    // The listed edges, largest I_e first (ties in edge order).
    std::vector<EdgeImportance> edges;
    // Estimated: the samples of each run, and the checks of the screening run's tally.
    std::int64_t samples = 0;
    TallyChecks checks;
    bool stopped = false;
    // Exact: as ExactResult's.
    int frontierWidth = 0;
    std::size_t peakStates = 0;
    double cpuSeconds = 0.0;
    double elapsedSeconds = 0.0;
};

// Why these settings cannot run, in the command line's words (a list of no edges, negative threads, a
// state limit below 1); nothing when they can. edgeImportance throws std::invalid_argument with it.
std::optional<std::string> settingsRefusal(const ImportanceSettings& settings);

// The importances of graph's edges with these terminals (ids 1..n), probabilities as the graph gives
// them. Throws std::invalid_argument for settings out of range, and ExactLimitError and Interrupted as
// exactUnreliability does; an estimate stopped early returns what its runs drew.
ImportanceResult edgeImportance(const Graph& graph, const std::vector<int>& terminals,
                                const ImportanceSettings& settings);

}  // namespace tarnwick
