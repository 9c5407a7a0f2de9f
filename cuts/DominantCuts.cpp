#include "tarnwick/DominantCuts.h"

#include "cuts/CutFamily.h"
#include "merge/UnionFind.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/Clock.h"

#include <algorithm>
#include <set>

namespace tarnwick {

namespace {

// Whether the terminals stay joined when the edges marked down are removed.
bool joined(const Graph& graph, const std::vector<int>& terminals, const std::vector<char>& down) {
    const auto& edges = graph.getEdges();
    UnionFind components;
    components.init(static_cast<int>(graph.getNodes().size()) + 1);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (down[e] || graph.neverWorks(e)) continue;
        components.unite(edges[e].first, edges[e].second);
    }
    for (int t : terminals)
        if (components.find(t) != components.find(terminals.front())) return false;
    return true;
}

// A cut is minimal when every one of its edges is needed: with that edge back the terminals join.
bool minimal(const Graph& graph, const std::vector<int>& terminals, const std::vector<int>& cut,
             std::vector<char>& down) {
    for (int e : cut) down[static_cast<std::size_t>(e)] = 1;
    bool result = !joined(graph, terminals, down);
    for (int e : cut) {
        if (!result) break;
        down[static_cast<std::size_t>(e)] = 0;
        result = joined(graph, terminals, down);
        down[static_cast<std::size_t>(e)] = 1;
    }
    for (int e : cut) down[static_cast<std::size_t>(e)] = 0;
    return result;
}

}  // namespace

std::vector<DominantCut> dominantCuts(const Graph& graph, const std::vector<int>& terminals, std::size_t count) {
    std::vector<DominantCut> cuts;
    if (count == 0 || std::set<int>(terminals.begin(), terminals.end()).size() < 2) return cuts;
    const CutFamily family = smallTerminalCuts(graph, terminals);
    std::vector<char> down(graph.getEdges().size(), 0);
    std::set<std::vector<int>> listed;
    for (const Cut& found : family.cuts) {
        // An edge that never works (q = 1, e.g. conditioned down) has failed already: it belongs to no
        // minimal cut, and the cut without it is the event (the search sees it as weightless and keeps
        // it in every cut around it).
        std::vector<int> edges;
        for (int e : found.edges)
            if (!graph.neverWorks(static_cast<std::size_t>(e))) edges.push_back(e);
        if (edges.empty() || !listed.insert(edges).second || !minimal(graph, terminals, edges, down)) continue;
        DominantCut dominant;
        dominant.probability = 1.0;
        // The product of the q as given, not exp(-weight): a q of 1e-17 keeps its digits.
        for (int e : edges) {
            dominant.edges.push_back(static_cast<std::size_t>(e));
            dominant.probability *= graph.failureProbability(static_cast<std::size_t>(e));
        }
        cuts.push_back(std::move(dominant));
    }
    std::stable_sort(cuts.begin(), cuts.end(), [](const DominantCut& a, const DominantCut& b) {
        return a.probability != b.probability ? a.probability > b.probability : a.edges < b.edges;
    });
    if (cuts.size() > count) cuts.resize(count);
    return cuts;
}

DominantCutsReport dominantCutsReport(const Graph& graph, const std::vector<int>& terminals, std::size_t count,
                                      std::size_t exactLimit, const StopToken& stop) {
    const RunTimer timer;
    DominantCutsReport report;
    const std::vector<DominantCut> cuts = dominantCuts(graph, terminals, count);
    // U of the network as read but prepared: the preparation's reductions keep U, and only the frontier
    // evaluator's state limit can leave it unknown (the cuts are then listed without their shares).
    try {
        report.unreliability = exactUnreliability(prepareNetwork(graph, terminals), exactLimit, stop).unreliability;
    } catch (const ExactLimitError&) {
    } catch (const Interrupted&) {
        report.stopped = true;
    }
    const std::optional<double> u = report.unreliability;
    const auto share = [&u](double p) { return u && *u > 0.0 ? std::optional<double>(p / *u) : std::nullopt; };
    for (const DominantCut& cut : cuts) {
        report.probabilitySum += cut.probability;
        report.cuts.push_back({cut, share(cut.probability), share(report.probabilitySum)});
    }
    report.probabilitySumShare = share(report.probabilitySum);
    report.cpuSeconds = timer.cpuSeconds();
    return report;
}

}  // namespace tarnwick
