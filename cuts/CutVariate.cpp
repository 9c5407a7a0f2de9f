#include "cuts/CutVariate.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

CutVariate::CutVariate(const PreparedNetwork& network, const CutVariateSettings& settings) {
    if (settings.enabled && network.status == TerminalStatus::Separable) {
        CutFamilySettings familySettings;
        familySettings.margin = settings.margin;
        familySettings.maxCuts = settings.maxCuts;
        cutFamily = smallTerminalCuts(network.graph, network.terminals, familySettings);
    }
    index(network, settings.unionBudget);
}

CutVariate::CutVariate(const PreparedNetwork& network, std::vector<Cut> cuts, std::size_t unionBudget) {
    given = true;
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.weight < b.weight; });
    cutFamily.cuts = std::move(cuts);
    if (!cutFamily.cuts.empty()) {
        cutFamily.minimumWeight = cutFamily.cuts.front().weight;
        cutFamily.margin = cutFamily.cuts.back().weight - cutFamily.minimumWeight;
    }
    index(network, unionBudget);
}

// The exact union over the family (cut back if need be), and per edge the cuts in use that hold it.
void CutVariate::index(const PreparedNetwork& network, std::size_t unionBudget) {
    const std::size_t m = network.graph.getEdges().size();
    offsets.assign(m + 1, 0);
    if (network.status != TerminalStatus::Separable || cutFamily.cuts.empty()) return;
    const CutUnion u = cutUnionWithinBudget(network.graph, cutFamily.cuts, unionBudget);
    used = u.cutsUsed;
    unionValue = u.probability;
    remainder = cutFamily.beyondProbability;
    for (std::size_t c = used; c < cutFamily.cuts.size(); ++c) remainder += std::exp(-cutFamily.cuts[c].weight);
    // Where the search found nothing beyond, one cut at the family's weight limit (every cut outside
    // the family weighs more): an overstatement, never a 0.
    if (!(remainder > 0.0)) remainder = std::exp(-(cutFamily.minimumWeight + cutFamily.margin));
    for (std::size_t c = 0; c < used; ++c)
        for (int e : cutFamily.cuts[c].edges) ++offsets[static_cast<std::size_t>(e) + 1];
    for (std::size_t e = 0; e < m; ++e) offsets[e + 1] += offsets[e];
    cutIds.resize(offsets[m]);
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t c = 0; c < used; ++c)
        for (int e : cutFamily.cuts[c].edges) cutIds[fill[static_cast<std::size_t>(e)]++] = static_cast<int>(c);
}

// The tally keeps its largest values, which is enough to count up to kResolvingWindows samples that
// carry a window.
VariateStandardError variateStandardError(const EstimateTally& tally, double standardError,
                                          const CutVariateSummary& variate) {
    VariateStandardError out;
    out.standardError = standardError;
    if (variate.familySize == 0 || variate.fallback) {
        out.resolved = true;
        return out;
    }
    int carrying = 0;
    for (double x : tally.state().largest) carrying += x > variate.unionProbability ? 1 : 0;
    out.resolved = carrying >= CutVariateSummary::kResolvingWindows;
    if (!out.resolved) out.standardError = std::hypot(standardError, variate.remainderScale);
    return out;
}

}  // namespace tarnwick
