// The public importances: the exact reverse-mode pass over the frontier program's layers, or the Turnip
// estimates of the edges of largest importance.

#include "tarnwick/Importance.h"

#include "exact/EdgeImportance.h"
#include "parallel/SampleRun.h"
#include "run/AlgorithmRun.h"
#include "run/Refusals.h"
#include "tools/Clock.h"
#include "turnip/ImportanceScreening.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>

namespace tarnwick {

namespace {

// The estimator of a listed edge: U is affine in q_e, so I_e is exactly the difference of the
// unreliabilities of two networks, G with e removed and G with e contracted. Each is estimated by its
// own Turnip run (with the exact reductions, so both are as cheap as a run on G) on a stream of its
// own; each run is unbiased, so their difference is, with variance the sum of the two. For an edge
// that matters, U(e failed) is far above U(e working) (e lies on a small cut, and failing it leaves a
// smaller one), so the relative error of I_e is close to that of the first run: no cancellation, unlike
// a derivative estimator whose score term is large exactly where U is small. The selection uses
// streams of its own, so the estimates of the selected edges stay unbiased.
//
// Streams: the screening run takes replication r, the runs of the j-th listed edge r + 1 + 2j (e
// failed) and r + 2 + 2j (e working), and the screening runs of the edges that never fail or never
// work r + 1 + 2K + i.


struct Run {
    PooledStatistics statistics;
    double cpuSeconds = 0.0;
    double mean() const {
        return statistics.tally.count() > 0 ? statistics.tally.mean() : std::numeric_limits<double>::quiet_NaN();
    }
};

// U of graph with edge e failed (q = 1: removed) or working (q = 0: contracted), by a Turnip run. The
// other edges keep both their p and q (conditionedGraph): one with p = 1e-30 stays one that can work.
Run conditionalRun(const Graph& graph, const std::vector<int>& terminals, std::size_t e, double q,
                   const ImportanceSettings& settings, std::uint64_t offset) {
    const std::vector<std::size_t> edge = {e};
    const Graph conditioned = q == 1.0 ? conditionedGraph(graph, edge, {}) : conditionedGraph(graph, {}, edge);
    const PreparedNetwork network = prepareNetwork(conditioned, terminals);
    const RunOutcome outcome = runSamples(Turnip::Sampler(network, settings.kernels), turnipRunOf(settings, offset));
    std::vector<EstimateTally> tallies;
    for (const BlockTally& b : outcome.blocks) tallies.push_back(b.tally);
    return {poolInOrder(tallies, network.status != TerminalStatus::Separable), outcome.cpuSeconds};
}

void estimateImportances(const Graph& graph, const std::vector<int>& terminals, const ImportanceSettings& settings,
                         ImportanceResult& result) {
    const std::size_t m = graph.getEdges().size();
    const std::size_t top = settings.top.value_or(kDefaultImportanceTop);
    result.samples = settings.samples;
    double cpuSeconds = 0.0;

    // Screening on the network as given: without reduction its edges are the graph's edges that can
    // both fail and work, in order.
    const PreparedNetwork network = prepareNetwork(graph, terminals, false);
    std::vector<std::size_t> fallible;
    for (std::size_t e = 0; e < m; ++e) {
        if (!graph.alwaysWorks(e) && !graph.neverWorks(e)) fallible.push_back(e);
    }
    std::vector<ScreeningSampler::Observation> observed;
    const RunOutcome screening = runSamples(ScreeningSampler(network, settings.kernels), turnipRunOf(settings, 0), &observed);
    cpuSeconds += screening.cpuSeconds;
    std::vector<EstimateTally> tallies;
    for (const BlockTally& b : screening.blocks) tallies.push_back(b.tally);
    const Run total{poolInOrder(tallies, network.status != TerminalStatus::Separable), screening.cpuSeconds};
    result.unreliability = total.mean();
    result.unreliabilityError = total.statistics.standardError;
    result.checks = total.statistics.checks;

    // The score of each edge, an estimate of (a lower bound of) I_e. A fallible edge's is its screening
    // sum, in block order, over q_e times the count; an edge that never fails or never works has none,
    // and gets a run of its own: I_e = U(e failed) - U for one that never fails, U - U(e working) for
    // one that never works. Self-loops have I_e = 0 and are listed last.
    std::vector<double> score(m, -std::numeric_limits<double>::infinity());
    const double count = static_cast<double>(std::max<std::int64_t>(1, total.statistics.tally.count()));
    for (std::size_t k = 0; k < fallible.size(); ++k) {
        double sum = 0.0;
        for (const ScreeningSampler::Observation& block : observed) sum += block[k];
        score[fallible[k]] = sum / count / graph.failureProbability(fallible[k]);
    }
    std::uint64_t fixedOffset = 1 + 2 * static_cast<std::uint64_t>(top);
    for (std::size_t e = 0; e < m; ++e) {
        const std::pair<int, int>& ends = graph.getEdges()[e];
        if (ends.first == ends.second) continue;
        if (!graph.alwaysWorks(e) && !graph.neverWorks(e)) continue;
        const bool neverFails = graph.alwaysWorks(e);
        const Run other = conditionalRun(graph, terminals, e, neverFails ? 1.0 : 0.0, settings, fixedOffset++);
        cpuSeconds += other.cpuSeconds;
        score[e] = neverFails ? other.mean() - result.unreliability : result.unreliability - other.mean();
        if (std::isnan(score[e])) score[e] = 0.0;
    }
    std::vector<std::size_t> rank(m);
    std::iota(rank.begin(), rank.end(), 0);
    std::stable_sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
    rank.resize(std::min(rank.size(), top));

    for (std::size_t j = 0; j < rank.size(); ++j) {
        EdgeImportance row;
        row.edge = rank[j];
        row.failureProbability = graph.failureProbability(row.edge);
        const Run failed = conditionalRun(graph, terminals, row.edge, 1.0, settings, 1 + 2 * j);
        const Run working = conditionalRun(graph, terminals, row.edge, 0.0, settings, 2 + 2 * j);
        cpuSeconds += failed.cpuSeconds + working.cpuSeconds;
        row.whenFailed = failed.mean();
        row.whenFailedError = failed.statistics.standardError;
        row.whenWorking = working.mean();
        row.whenWorkingError = working.statistics.standardError;
        row.birnbaum = row.whenFailed - row.whenWorking;
        row.birnbaumError = std::hypot(row.whenFailedError, row.whenWorkingError);
        // q_e I_e / U with U from the screening run: a ratio of estimates (consistent, not unbiased),
        // its relative error by the delta method from those of both, sqrt(rel(I)^2 + rel(U)^2).
        if (std::isnan(result.unreliability)) {
            row.criticality = row.criticalityError = std::numeric_limits<double>::quiet_NaN();
        } else if (result.unreliability > 0.0) {
            row.criticality = row.failureProbability * row.birnbaum / result.unreliability;
            const double relative =
                std::hypot(row.birnbaum != 0.0 ? row.birnbaumError / row.birnbaum : 0.0,
                           result.unreliabilityError / result.unreliability);
            row.criticalityError = std::fabs(row.criticality) * relative;
        }
        result.edges.push_back(row);
    }
    // Most important first, by the estimates themselves.
    std::stable_sort(result.edges.begin(), result.edges.end(),
                     [](const EdgeImportance& a, const EdgeImportance& b) { return a.birnbaum > b.birnbaum; });
    result.stopped = settings.stop.stopRequested();
    result.cpuSeconds = cpuSeconds;
}

}  // namespace

std::optional<std::string> settingsRefusal(const ImportanceSettings& settings) {
    if (settings.top && *settings.top == 0) return std::string("An importance list of no edges lists nothing: give a positive count, or none for every edge");
    if (std::optional<std::string> refusal = threadsRefusal(settings.threads)) return refusal;
    return exactLimitRefusal(static_cast<long long>(std::min<std::size_t>(settings.exactLimit, LLONG_MAX)));
}

ImportanceResult edgeImportance(const Graph& graph, const std::vector<int>& terminals,
                                const ImportanceSettings& settings) {
    if (const std::optional<std::string> refusal = settingsRefusal(settings)) throw std::invalid_argument(*refusal);
    const RunTimer timer;
    ImportanceResult result;
    result.exact = settings.exact;
    if (settings.exact) {
        // Every edge is decided on the graph as given, those that never work included.
        PreparedNetwork network;
        network.graph = graph;
        network.terminals = terminals;
        const ExactImportance importance = exactImportance(network, settings.exactLimit, settings.stop);
        result.unreliability = importance.unreliability;
        result.frontierWidth = importance.frontierWidth;
        result.peakStates = importance.peakStates;
        for (std::size_t e = 0; e < importance.birnbaum.size(); ++e) {
            EdgeImportance row;
            row.edge = e;
            row.failureProbability = graph.failureProbability(e);
            row.birnbaum = importance.birnbaum[e];
            row.criticality = importance.criticality[e];
            result.edges.push_back(row);
        }
        std::stable_sort(result.edges.begin(), result.edges.end(),
                         [](const EdgeImportance& a, const EdgeImportance& b) { return a.birnbaum > b.birnbaum; });
        if (settings.top && result.edges.size() > *settings.top) result.edges.resize(*settings.top);
    } else {
        estimateImportances(graph, terminals, settings, result);
    }
    if (settings.exact) result.cpuSeconds = timer.cpuSeconds();
    result.elapsedSeconds = timer.wallSeconds();
    return result;
}

}  // namespace tarnwick
