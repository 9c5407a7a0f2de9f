/*
 * Estimates the Birnbaum importance of the edges most likely to matter, in two phases. A screening
 * pass runs the Turnip sampler on the unreduced network and gives two results: the unreliability
 * estimate, and a score for each candidate edge. The edges are ranked by score, and only the top
 * `settings.top` are kept. Each kept edge then gets two conditional Turnip runs, one with its
 * failure probability set to 1 and one with it set to 0, each on its own replication. Their
 * difference, errors and criticality fill the result, which is finally sorted by importance.
 */
#include "turnip/ImportanceEstimate.h"

#include "parallel/SampleRun.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Tally.h"
#include "tools/HypoexponentialTail.h"
#include "turnip/Turnip.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarnwick {

namespace {

// Shifts the replication and restarts at block 0. With offset 0 for screening and offsets 1+2j and
// 2+2j for the j-th kept edge, no two runs draw from the same replication.
RandomStream replicationOf(const RandomStream& stream, std::uint64_t offset) {
    RandomStream derived = stream;
    derived.replication += offset;
    derived.block = 0;
    return derived;
}

// U of graph with edge e given failure probability q (1: removed, 0: contracted), by a Turnip run.
EstimateTally conditionalRun(const Graph& graph, const std::vector<int>& terminals, std::size_t e, double q,
                             const TurnipImportanceSettings& settings, std::uint64_t offset) {
    std::vector<double> failures(graph.getEdges().size());
    for (std::size_t f = 0; f < failures.size(); ++f) failures[f] = graph.failureProbability(f);
    failures[e] = q;
    // The graph is copied, so the caller's graph keeps its own probabilities.
    Graph conditioned = graph;
    conditioned.setFailureProbabilities(std::move(failures));
    const PreparedNetwork network = prepareNetwork(conditioned, terminals);
    RunSettings run;
    run.N = settings.samples;
    run.threads = settings.threads;
    run.stream = replicationOf(settings.stream, offset);
    // The block size follows the sample count and is capped at Turnip::kMaxBlock.
    run.blockSize = blockSizeFor(settings.samples, Turnip::kMaxBlock);
    run.tail = settings.kernels.tail;
    return poolBlocks(runSamples(Turnip::Sampler(network, settings.kernels), run).blocks);
}

}  // namespace

TurnipImportance estimateImportance(const Graph& graph, const std::vector<int>& terminals,
                                      const TurnipImportanceSettings& settings) {
    TurnipImportance result;
    // Without reduction the prepared edges are the graph's edges that can both fail and work, in order.
    const PreparedNetwork network = prepareNetwork(graph, terminals, false);
    // Maps prepared edge index k back to the graph's edge index. This relies on the unreduced
    // preparation keeping exactly these edges, in this order.
    std::vector<std::size_t> original;
    for (std::size_t e = 0; e < graph.getEdges().size(); ++e) {
        if (!graph.alwaysWorks(e) && !graph.neverWorks(e)) original.push_back(e);
    }

    // Screening. In the last stage the state is the one before the joining birth; the process keeps
    // it, with the joining edge's two components already united, so an edge still crossing whose ends
    // lie in one component now ran between those two: failed and critical. The chance of being in that
    // stage at time 1 is tail(all stages) - tail(all but the last).
    Turnip::Sampler sampler(network, settings.kernels);
    SimTools random(replicationOf(settings.stream, 0));
    EstimateTally total;
    std::vector<double> score(original.size(), 0.0);
    std::vector<double> prefix;
    for (std::int64_t i = 0; i < settings.screeningSamples; ++i) {
        const double value = sampler.sample(random);
        total.add(value);
        // Samples from a network whose answer is already known, and samples of zero, still count
        // toward the unreliability but add no score.
        if (network.status != TerminalStatus::Separable || value <= 0.0) continue;
        const std::vector<double>& nu = sampler.stageRates();
        prefix.assign(nu.begin(), nu.end() - 1);
        const double before = prefix.empty() ? 0.0 : hypoexponentialTail(prefix, settings.kernels.tail);
        // The tail of all stages minus the tail of all but the last. For example, value 0.30 with
        // before 0.25 gives 0.05, which is added to each edge found critical.
        const double last = std::max(0.0, value - before);
        if (last <= 0.0) continue;
        const MergeProcess& process = sampler.mergeProcess();
        const MergeNetwork& merge = process.network();
        const std::vector<int>& parent = process.components().getParent();
        // Follows parent links without compressing them, so the components the process left are
        // only read, never changed.
        auto root = [&parent](int x) {
            while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)];
            return x;
        };
        for (std::size_t k = 0; k < original.size(); ++k) {
            // k is both the prepared edge index and the slot in score.
            const int e = static_cast<int>(k);
            if (process.isInternal(e)) continue;
            if (root(merge.firstEnd(e)) == root(merge.secondEnd(e)))
                score[k] += last;
        }
    }
    result.unreliability = total.count() > 0 ? total.mean() : 0.0;
    result.unreliabilityError = standardErrorOf(total);

    std::vector<std::size_t> rank(original.size());
    std::iota(rank.begin(), rank.end(), 0);
    std::stable_sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
    rank.resize(std::min(rank.size(), settings.top));

    // Clamped to at least 1, so that with no screening samples the scores divide to 0 instead of
    // failing.
    const double count = static_cast<double>(std::max<std::int64_t>(1, settings.screeningSamples));
    for (std::size_t j = 0; j < rank.size(); ++j) {
        EdgeImportanceEstimate estimate;
        estimate.edge = original[rank[j]];
        estimate.screening = score[rank[j]] / count;
        const EstimateTally failed = conditionalRun(graph, terminals, estimate.edge, 1.0, settings, 1 + 2 * j);
        const EstimateTally working = conditionalRun(graph, terminals, estimate.edge, 0.0, settings, 2 + 2 * j);
        estimate.whenFailed = failed.mean();
        estimate.whenFailedError = standardErrorOf(failed);
        estimate.whenWorking = working.mean();
        estimate.whenWorkingError = standardErrorOf(working);
        estimate.birnbaum = estimate.whenFailed - estimate.whenWorking;
        // The two runs use separate replications, so their variances add.
        estimate.birnbaumError = std::hypot(estimate.whenFailedError, estimate.whenWorkingError);
        // Criticality stays 0 when the screening unreliability is 0.
        if (result.unreliability > 0.0) {
            const double q = graph.failureProbability(estimate.edge);
            estimate.criticality = q * estimate.birnbaum / result.unreliability;
            // A zero importance drops its relative-error term, which avoids dividing by zero.
            const double relative = std::hypot(estimate.birnbaum != 0.0 ? estimate.birnbaumError / estimate.birnbaum : 0.0,
                                               result.unreliabilityError / result.unreliability);
            estimate.criticalityError = std::fabs(estimate.criticality) * relative;
        }
        result.edges.push_back(estimate);
    }
    // The stable sort keeps the screening order among edges with equal importance.
    std::stable_sort(result.edges.begin(), result.edges.end(),
                     [](const EdgeImportanceEstimate& a, const EdgeImportanceEstimate& b) { return a.birnbaum > b.birnbaum; });
    return result;
}

}  // namespace tarnwick
