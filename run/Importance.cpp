// The public importances: the exact reverse-mode pass over the frontier program's layers, or the Turnip
// estimates of the edges of largest importance.

#include "tarnwick/Importance.h"

#include "exact/EdgeImportance.h"
#include "tools/Clock.h"
#include "turnip/ImportanceEstimate.h"

#include <algorithm>
#include <stdexcept>

namespace tarnwick {

ImportanceResult edgeImportance(const Graph& graph, const std::vector<int>& terminals,
                                const ImportanceSettings& settings) {
    if (settings.threads < 0) {
        throw std::invalid_argument("Threads must be 0 (every core) or a positive number, got " +
                                    std::to_string(settings.threads));
    }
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
        TurnipImportanceSettings run;
        run.top = settings.top.value_or(kDefaultImportanceTop);
        run.samples = settings.samples;
        run.screeningSamples = settings.samples;
        run.threads = settings.threads == 0 ? availableThreads() : settings.threads;
        run.stream.reproducible = settings.seed.has_value();
        run.stream.seed = settings.seed.value_or(0);
        run.stream.replication = settings.replication;
        run.kernels = settings.kernels;
        const TurnipImportance estimate = estimateImportance(graph, terminals, run);
        result.unreliability = estimate.unreliability;
        result.unreliabilityError = estimate.unreliabilityError;
        result.samples = settings.samples;
        for (const EdgeImportanceEstimate& e : estimate.edges) {
            EdgeImportance row;
            row.edge = e.edge;
            row.failureProbability = graph.failureProbability(e.edge);
            row.birnbaum = e.birnbaum;
            row.birnbaumError = e.birnbaumError;
            row.criticality = e.criticality;
            row.criticalityError = e.criticalityError;
            row.whenFailed = e.whenFailed;
            row.whenFailedError = e.whenFailedError;
            row.whenWorking = e.whenWorking;
            row.whenWorkingError = e.whenWorkingError;
            result.edges.push_back(row);
        }
    }
    result.cpuSeconds = timer.cpuSeconds();
    result.elapsedSeconds = timer.wallSeconds();
    return result;
}

}  // namespace tarnwick
