// The frontier width of an edge order, and the heuristic order on networks whose best width is known.

#include "exact/EdgeOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

using Edges = std::vector<std::pair<int, int>>;

TEST(EdgeOrderTest, ProfileCountsNodesBetweenTheirFirstAndLastEdge) {
    struct Case {
        std::string name;
        int n;
        Edges edges;
        std::vector<std::size_t> order;
        int maxWidth;
        double cost;  // sum of 4^width
    };
    const std::vector<Case> cases = {
        // Widths 2, 2, 2: each inner node leaves with its second edge.
        {"path in order", 4, {{1, 2}, {2, 3}, {3, 4}}, {0, 1, 2}, 2, 48.0},
        // (1,2): {1,2}, 1 leaves; (3,4): {2,3,4}, 4 leaves; (2,3): {2,3}.
        {"path, ends first", 4, {{1, 2}, {2, 3}, {3, 4}}, {0, 2, 1}, 3, 16.0 + 64.0 + 16.0},
        // Two parallel edges: the nodes stay until the second one.
        {"parallel pair", 2, {{1, 2}, {2, 1}}, {0, 1}, 2, 32.0},
        // The hub stays throughout, each leaf leaves at once.
        {"star", 4, {{1, 2}, {1, 3}, {1, 4}}, {0, 1, 2}, 2, 48.0},
        // Triangle: (1,2) {1,2}; (2,3) {1,2,3}, 2 leaves; (3,1) {1,3}.
        {"triangle", 3, {{1, 2}, {2, 3}, {3, 1}}, {0, 1, 2}, 3, 16.0 + 64.0 + 16.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrontierProfile profile = frontierProfile(c.n, c.edges, c.order);
        EXPECT_EQ(profile.maxWidth, c.maxWidth);
        EXPECT_DOUBLE_EQ(profile.cost, c.cost);
    }
}

// A side x side grid with node ids and edge order scrambled, so that neither the identity order nor the
// file order can help: the heuristic must find a sweep. A row-by-row sweep has width side + 1.
Edges scrambledGrid(int side, std::mt19937_64& rng) {
    std::vector<int> id(static_cast<std::size_t>(side * side));
    std::iota(id.begin(), id.end(), 1);
    std::shuffle(id.begin(), id.end(), rng);
    Edges edges;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const std::size_t v = static_cast<std::size_t>(r * side + c);
            if (c + 1 < side) edges.push_back({id[v], id[v + 1]});
            if (r + 1 < side) edges.push_back({id[v], id[v + static_cast<std::size_t>(side)]});
        }
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    return edges;
}

TEST(EdgeOrderTest, HeuristicOrderIsAPermutationWithKnownWidths) {
    std::mt19937_64 rng(3);
    struct Case {
        std::string name;
        int n;
        Edges edges;
        int widthAtMost;
    };
    std::vector<Case> cases = {
        {"path backwards", 5, {{5, 4}, {3, 2}, {4, 3}, {2, 1}}, 2},
        {"star with parallel edges", 5, {{1, 2}, {3, 1}, {1, 4}, {5, 1}, {2, 1}}, 2},
        {"cycle", 6, {{1, 4}, {4, 2}, {2, 6}, {6, 3}, {3, 5}, {5, 1}}, 3},
        {"two components", 6, {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 4}}, 3},
    };
    for (int side : {4, 6, 9})
        cases.push_back({"scrambled grid " + std::to_string(side), side * side, scrambledGrid(side, rng), side + 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> order = frontierEdgeOrder(c.n, c.edges);
        std::vector<std::size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::size_t> all(c.edges.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        EXPECT_EQ(sorted, all);
        EXPECT_LE(frontierProfile(c.n, c.edges, order).maxWidth, c.widthAtMost);
    }
}

}  // namespace
