// Why edges with p = 1 and p = 0 are taken out before sampling: the estimators give every edge the rate
// -ln(1 - p), which is infinite at p = 1 and zero at p = 0. An edge that always works is equivalent to
// merging its endpoints (every cut that separates the terminals must avoid it, so contracting it changes
// no event "terminals separated"); an edge that never works is equivalent to no edge at all. Both
// operations keep the unreliability exactly.
//
// After them every remaining edge has 0 < p < 1, so every subset of the remaining edges is the working
// set with positive probability. Hence the terminals (now at least two distinct nodes) are separated with
// probability 1 if no path of remaining edges joins them, and otherwise both joined (all edges up) and
// separated (all edges down) have positive probability: the three statuses are exactly the cases
// unreliability 0, unreliability 1 and 0 < unreliability < 1.

#include "network/NetworkPreparation.h"

#include <numeric>

namespace {

// Disjoint sets over node ids 0..n (0 unused), path halving and union by size.
class NodeSets {
public:
    explicit NodeSets(int n) : parent(static_cast<std::size_t>(n) + 1), size(static_cast<std::size_t>(n) + 1, 1) {
        std::iota(parent.begin(), parent.end(), 0);
    }

    int find(int x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            int& p = parent[static_cast<std::size_t>(x)];
            p = parent[static_cast<std::size_t>(p)];
            x = p;
        }
        return x;
    }

    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (size[static_cast<std::size_t>(a)] < size[static_cast<std::size_t>(b)]) std::swap(a, b);
        parent[static_cast<std::size_t>(b)] = a;
        size[static_cast<std::size_t>(a)] += size[static_cast<std::size_t>(b)];
    }

private:
    std::vector<int> parent;
    std::vector<int> size;
};

}  // namespace

PreparedNetwork prepareNetwork(const Graph& graph, const std::vector<int>& terminals) {
    const int n = static_cast<int>(graph.getNodes().size());
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    const std::vector<double>& probabilities = graph.getProbabilities();
    const bool byFailure = !graph.getFailureProbabilities().empty();

    NodeSets contracted(n);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (graph.alwaysWorks(e)) contracted.unite(edges[e].first, edges[e].second);
    }

    // Scanning the old ids upwards, the first member of a class met is its smallest id, so numbering
    // classes at first meeting orders the new ids by smallest original id.
    std::vector<int> newId(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> classId(static_cast<std::size_t>(n) + 1, 0);
    int newCount = 0;
    for (int v = 1; v <= n; ++v) {
        int root = contracted.find(v);
        if (classId[static_cast<std::size_t>(root)] == 0) classId[static_cast<std::size_t>(root)] = ++newCount;
        newId[static_cast<std::size_t>(v)] = classId[static_cast<std::size_t>(root)];
    }

    std::vector<int> nodes(static_cast<std::size_t>(newCount));
    std::iota(nodes.begin(), nodes.end(), 1);
    std::vector<std::pair<int, int>> keptEdges;
    std::vector<double> keptProbabilities;
    std::vector<double> keptFailures;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (graph.alwaysWorks(e) || graph.neverWorks(e)) continue;
        keptEdges.emplace_back(newId[static_cast<std::size_t>(edges[e].first)],
                               newId[static_cast<std::size_t>(edges[e].second)]);
        keptProbabilities.push_back(probabilities[e]);
        if (byFailure) keptFailures.push_back(graph.getFailureProbabilities()[e]);
    }

    PreparedNetwork result;
    for (int t : terminals) result.terminals.push_back(newId[static_cast<std::size_t>(t)]);

    bool oneNode = true;
    for (int t : result.terminals) oneNode = oneNode && t == result.terminals.front();
    if (oneNode) {
        result.status = TerminalStatus::AlwaysJoined;
    } else {
        NodeSets joined(newCount);
        for (const std::pair<int, int>& edge : keptEdges) joined.unite(edge.first, edge.second);
        int root = joined.find(result.terminals.front());
        bool reachable = true;
        for (int t : result.terminals) reachable = reachable && joined.find(t) == root;
        result.status = reachable ? TerminalStatus::Separable : TerminalStatus::NeverJoined;
    }

    result.graph = Graph(std::move(nodes), std::move(keptEdges), std::move(keptProbabilities));
    if (byFailure) result.graph.setFailureProbabilities(std::move(keptFailures));
    return result;
}
