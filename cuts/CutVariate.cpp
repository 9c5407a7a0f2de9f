#include "cuts/CutVariate.h"

namespace tarnwick {

CutVariate::CutVariate(const PreparedNetwork& network, const CutVariateSettings& settings) {
    const std::size_t m = network.graph.getEdges().size();
    offsets.assign(m + 1, 0);
    if (!settings.enabled || network.status != TerminalStatus::Separable) return;
    CutFamilySettings familySettings;
    familySettings.margin = settings.margin;
    familySettings.maxCuts = settings.maxCuts;
    cutFamily = smallTerminalCuts(network.graph, network.terminals, familySettings);
    const CutUnion u = cutUnionWithinBudget(network.graph, cutFamily.cuts, settings.unionBudget);
    used = u.cutsUsed;
    unionValue = u.probability;
    for (std::size_t c = 0; c < used; ++c)
        for (int e : cutFamily.cuts[c].edges) ++offsets[static_cast<std::size_t>(e) + 1];
    for (std::size_t e = 0; e < m; ++e) offsets[e + 1] += offsets[e];
    cutIds.resize(offsets[m]);
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t c = 0; c < used; ++c)
        for (int e : cutFamily.cuts[c].edges) cutIds[fill[static_cast<std::size_t>(e)]++] = static_cast<int>(c);
}

}  // namespace tarnwick
