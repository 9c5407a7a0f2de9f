#include "turnip/ImportanceScreening.h"

#include "tools/HypoexponentialTail.h"

#include <algorithm>

namespace tarnwick {

ScreeningSampler::ScreeningSampler(const PreparedNetwork& network, Kernels kernels)
    : turnip(network, kernels),
      tail(kernels.tail),
      separable(network.status == TerminalStatus::Separable),
      edgeCount(network.graph.getEdges().size()) {}

double ScreeningSampler::sample(SimTools& random) {
    const double value = turnip.sample(random);
    lastStage = 0.0;
    if (!separable || value <= 0.0) return value;
    const std::vector<double>& nu = turnip.stageRates();
    prefix.assign(nu.begin(), nu.end() - 1);
    const double before = prefix.empty() ? 0.0 : hypoexponentialTail(prefix, tail);
    lastStage = std::max(0.0, value - before);
    return value;
}

void ScreeningSampler::observe(Observation& sums) const {
    if (lastStage <= 0.0) return;
    // The process keeps the last stage's state with the joining edge's two components already united,
    // so an edge still crossing whose ends now lie in one component ran between those two.
    const MergeProcess& process = turnip.mergeProcess();
    const MergeNetwork& merge = process.network();
    const UnionFind& sets = process.components();
    for (std::size_t k = 0; k < edgeCount; ++k) {
        const int e = static_cast<int>(k);
        if (process.isInternal(e)) continue;
        if (sets.rootOf(merge.firstEnd(e)) == sets.rootOf(merge.secondEnd(e))) sums[k] += lastStage;
    }
}

}  // namespace tarnwick
