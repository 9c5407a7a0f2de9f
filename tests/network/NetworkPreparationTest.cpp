#include "network/NetworkPreparation.h"

#include "support/ExactUnreliability.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using Edges = std::vector<std::pair<int, int>>;

std::vector<int> oneTo(int n) {
    std::vector<int> nodes;
    for (int v = 1; v <= n; ++v) nodes.push_back(v);
    return nodes;
}

PreparedNetwork prepare(int n, Edges edges, std::vector<double> probabilities, std::vector<int> terminals) {
    return prepareNetwork(Graph(oneTo(n), std::move(edges), std::move(probabilities)), terminals);
}

TEST(NetworkPreparationTest, ContractsAlwaysWorkingEdgesAndRenumbers) {
    struct Case {
        std::string name;
        int n;
        Edges edges;
        std::vector<double> probabilities;
        std::vector<int> terminals;
        // Expected result.
        int preparedNodes;
        Edges preparedEdges;
        std::vector<double> preparedProbabilities;
        std::vector<int> preparedTerminals;
        TerminalStatus status;
    };
    const auto separable = TerminalStatus::Separable;
    const std::vector<Case> cases = {
        {"nothing to contract or drop: unchanged", 3, {{1, 2}, {2, 3}, {3, 3}, {2, 1}}, {0.5, 0.6, 0.7, 0.8}, {3, 1},
         3, {{1, 2}, {2, 3}, {3, 3}, {2, 1}}, {0.5, 0.6, 0.7, 0.8}, {3, 1}, separable},
        {"a chain of p = 1 edges becomes one node, numbered by its smallest id", 6,
         {{5, 4}, {4, 3}, {3, 2}, {1, 2}, {5, 6}, {2, 1}}, {1.0, 1.0, 1.0, 0.5, 0.25, 0.75}, {6, 1},
         // Classes {1}, {2,3,4,5}, {6} become 1, 2, 3.
         3, {{1, 2}, {2, 3}, {2, 1}}, {0.5, 0.25, 0.75}, {3, 1}, separable},
        {"a p = 1 cycle and a p = 1 self-loop", 5,
         {{2, 4}, {4, 5}, {5, 2}, {3, 3}, {1, 2}, {3, 5}, {1, 3}},
         {1.0, 1.0, 1.0, 1.0, 0.9, 0.8, 0.7}, {1, 3},
         // Classes {1}, {2,4,5}, {3} become 1, 2, 3.
         3, {{1, 2}, {3, 2}, {1, 3}}, {0.9, 0.8, 0.7}, {1, 3}, separable},
        {"edges made self-loops by contraction stay", 3, {{1, 2}, {2, 1}, {1, 1}, {2, 3}}, {1.0, 0.5, 0.4, 0.3},
         {1, 3}, 2, {{1, 1}, {1, 1}, {1, 2}}, {0.5, 0.4, 0.3}, {1, 2}, separable},
        {"renumbering follows smallest original id, not edge order", 4, {{3, 4}, {1, 2}, {2, 3}},
         {0.5, 1.0, 0.5}, {4, 2, 1},
         3, {{2, 3}, {1, 2}}, {0.5, 0.5}, {3, 1, 1}, separable},
        {"p = 0 edges are dropped without contraction", 3, {{1, 2}, {2, 3}, {1, 3}, {3, 3}},
         {0.0, 0.5, 0.0, 0.0}, {1, 3}, 3, {{2, 3}}, {0.5}, {1, 3}, TerminalStatus::NeverJoined},
        {"one terminal", 2, {{1, 2}}, {0.5}, {2}, 2, {{1, 2}}, {0.5}, {2}, TerminalStatus::AlwaysJoined},
        {"repeated terminal", 2, {{1, 2}}, {0.5}, {1, 1, 1}, 2, {{1, 2}}, {0.5}, {1, 1, 1},
         TerminalStatus::AlwaysJoined},
        {"terminals merged by contraction", 4, {{1, 2}, {2, 3}, {3, 4}, {1, 4}}, {1.0, 0.5, 1.0, 0.5}, {1, 2},
         2, {{1, 2}, {1, 2}}, {0.5, 0.5}, {1, 1}, TerminalStatus::AlwaysJoined},
        {"terminals in different components", 4, {{1, 2}, {3, 4}, {2, 2}}, {0.5, 0.5, 0.9}, {1, 2, 4},
         4, {{1, 2}, {3, 4}, {2, 2}}, {0.5, 0.5, 0.9}, {1, 2, 4}, TerminalStatus::NeverJoined},
        {"terminals joined only through a p = 0 edge", 3, {{1, 2}, {2, 3}}, {1.0, 0.0}, {1, 3},
         2, {}, {}, {1, 2}, TerminalStatus::NeverJoined},
        {"every edge p = 1: one node", 3, {{1, 2}, {2, 3}, {3, 1}}, {1.0, 1.0, 1.0}, {1, 2, 3},
         1, {}, {}, {1, 1, 1}, TerminalStatus::AlwaysJoined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedNetwork prepared = prepare(c.n, c.edges, c.probabilities, c.terminals);
        EXPECT_EQ(prepared.graph.getNodes(), oneTo(c.preparedNodes));
        EXPECT_EQ(prepared.graph.getEdges(), c.preparedEdges);
        EXPECT_EQ(prepared.graph.getProbabilities(), c.preparedProbabilities);
        EXPECT_EQ(prepared.terminals, c.preparedTerminals);
        EXPECT_EQ(prepared.status, c.status);
    }
}

// The unreliability of the prepared network must be the original one; the status must agree with it.
void expectSameUnreliability(const std::string& name, int n, const Edges& edges,
                             const std::vector<double>& probabilities, const std::vector<int>& terminals) {
    SCOPED_TRACE(name);
    PreparedNetwork prepared = prepareNetwork(Graph(oneTo(n), edges, probabilities), terminals);
    const Graph& g = prepared.graph;
    for (double p : g.getProbabilities()) {
        EXPECT_GT(p, 0.0);
        EXPECT_LT(p, 1.0);
    }
    for (const std::pair<int, int>& edge : g.getEdges()) {
        EXPECT_GE(std::min(edge.first, edge.second), 1);
        EXPECT_LE(std::max(edge.first, edge.second), static_cast<int>(g.getNodes().size()));
    }
    double original = exactUnreliability(n, edges, probabilities, terminals);
    double after = exactUnreliability(static_cast<int>(g.getNodes().size()), g.getEdges(), g.getProbabilities(),
                                      prepared.terminals);
    EXPECT_NEAR(after, original, 1e-12 * original + 1e-300);
    switch (prepared.status) {
        case TerminalStatus::AlwaysJoined: EXPECT_EQ(original, 0.0); break;
        case TerminalStatus::NeverJoined: EXPECT_NEAR(original, 1.0, 1e-12); break;
        case TerminalStatus::Separable:
            EXPECT_GT(original, 0.0);
            EXPECT_LT(original, 1.0);
            break;
    }
}

TEST(NetworkPreparationTest, KeepsTheExactUnreliabilityOfTheTestNetworks) {
    for (const TestNetwork& net : oracleNetworks()) {
        expectSameUnreliability(net.name, net.nodeCount, net.edges, net.probabilities, net.terminals);
    }
}

TEST(NetworkPreparationTest, KeepsTheExactUnreliabilityWithManyCertainEdges) {
    // Bridge and 3x3 grid variants in which chosen edges always or never work, so that contraction
    // merges terminals, builds chains and cycles, and p = 0 edges cut paths.
    const Edges bridge = {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}};
    expectSameUnreliability("bridge, middle p = 1", 4, bridge, {0.9, 0.8, 1.0, 0.7, 0.6}, {1, 4});
    expectSameUnreliability("bridge, path p = 1", 4, bridge, {1.0, 0.8, 0.5, 1.0, 0.6}, {1, 4});
    expectSameUnreliability("bridge, cut p = 0", 4, bridge, {0.9, 0.0, 0.5, 0.7, 0.0}, {1, 4});
    expectSameUnreliability("bridge, cut edges p = 0", 4, bridge, {0.0, 0.0, 0.5, 0.7, 0.6}, {1, 4});
    expectSameUnreliability("bridge, mixed", 4, bridge, {1.0, 0.0, 0.5, 0.0, 0.6}, {1, 4, 3});

    const Edges grid = {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {7, 8}, {8, 9}, {1, 4}, {4, 7},
                        {2, 5}, {5, 8}, {3, 6}, {6, 9}, {5, 5}, {9, 1}};
    expectSameUnreliability("grid, p = 1 cross and loop", 9, grid,
                            {0.9, 0.8, 1.0, 1.0, 0.7, 0.9, 0.6, 0.95, 1.0, 1.0, 0.85, 0.75, 1.0, 0.3}, {1, 9, 3});
    expectSameUnreliability("grid, p = 1 and p = 0", 9, grid,
                            {1.0, 1.0, 0.0, 0.5, 0.7, 0.0, 1.0, 0.95, 0.0, 0.4, 0.85, 0.75, 0.2, 0.0}, {1, 9, 5});
    expectSameUnreliability("grid, terminals merged", 9, grid,
                            {1.0, 1.0, 0.5, 0.5, 0.7, 0.9, 0.6, 0.95, 0.4, 0.4, 1.0, 1.0, 0.2, 0.3}, {1, 9, 3});
}

}  // namespace
