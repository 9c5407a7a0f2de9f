/*
 * Computes exact terminal unreliability by enumerating every working/failed state of the edges.
 * Each state rebuilds a union-find of its working edges and adds its probability if the terminals
 * end up in more than one component. The two entry points share the enumeration and differ only in
 * the probability given to a failed edge: 1 - p from the list, or the Graph's own failure
 * probability. For example, one edge with p = 0.9 between two terminals gives 0.1.
 */
#include "support/ExactUnreliability.h"

#include <cstdint>
#include <numeric>
#include <stdexcept>

namespace tarnwick {

namespace {

// Path halving: each step points x at its grandparent before moving on.
int findRoot(std::vector<int>& parent, int x) {
    while (parent[static_cast<std::size_t>(x)] != x) {
        parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
        x = parent[static_cast<std::size_t>(x)];
    }
    return x;
}

// failure(e) is the probability that edge e fails.
template <class Failure>
double enumerateStates(int nodeCount, const std::vector<std::pair<int, int>>& edges,
                       const std::vector<double>& probabilities, Failure&& failure, const std::vector<int>& terminals) {
    const std::size_t m = edges.size();
    // At m = 24 there are 2^24 ≈ 16.8 million states, each costing m unions.
    if (m > 24) throw std::invalid_argument("exactUnreliability: too many edges to enumerate");
    // Index 0 is unused, since node ids run from 1 to nodeCount.
    std::vector<int> parent(static_cast<std::size_t>(nodeCount) + 1);
    // Summing the probabilities of the disconnected states directly (not 1 minus the connected ones)
    // keeps the relative accuracy of tiny unreliabilities.
    long double total = 0.0L;
    for (std::uint64_t state = 0; state < (std::uint64_t{1} << m); ++state) {
        // Every state starts from all nodes separate.
        std::iota(parent.begin(), parent.end(), 0);
        long double probability = 1.0L;
        for (std::size_t e = 0; e < m; ++e) {
            // A set bit e means that edge e works in this state.
            if (state & (std::uint64_t{1} << e)) {
                probability *= probabilities[e];
                int a = findRoot(parent, edges[e].first), b = findRoot(parent, edges[e].second);
                // The union links root a under b; a loop gives a == b and changes nothing.
                parent[static_cast<std::size_t>(a)] = b;
            } else {
                probability *= failure(e);
            }
        }
        // A state of zero probability, such as a failed edge with p = 1, cannot add anything.
        if (probability == 0.0L) continue;
        // At least one terminal is needed, since the first one is the reference.
        int root = findRoot(parent, terminals.front());
        for (int t : terminals) {
            if (findRoot(parent, t) != root) {
                // One terminal outside the first one's component is enough; the break makes sure
                // each state is added only once.
                total += probability;
                break;
            }
        }
    }
    return static_cast<double>(total);
}

}  // namespace

double exactUnreliability(int nodeCount, const std::vector<std::pair<int, int>>& edges,
                          const std::vector<double>& probabilities, const std::vector<int>& terminals) {
    return enumerateStates(
        nodeCount, edges, probabilities,
        [&probabilities](std::size_t e) { return 1.0L - static_cast<long double>(probabilities[e]); }, terminals);
}

// The node count comes from the Graph's node list and sizes the parent array.
double exactUnreliability(const Graph& graph, const std::vector<int>& terminals) {
    return enumerateStates(
        static_cast<int>(graph.getNodes().size()), graph.getEdges(), graph.getProbabilities(),
        [&graph](std::size_t e) { return static_cast<long double>(graph.failureProbability(e)); }, terminals);
}

}  // namespace tarnwick
