#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/NetworkFormats.h"

#include "support/ExactUnreliability.h"
#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

using Edges = std::vector<std::pair<int, int>>;

std::vector<int> oneTo(int n) {
    std::vector<int> nodes;
    for (int v = 1; v <= n; ++v) nodes.push_back(v);
    return nodes;
}

PreparedNetwork prepare(int n, Edges edges, std::vector<double> probabilities, std::vector<int> terminals,
                        bool reduce) {
    return prepareNetwork(Graph(oneTo(n), std::move(edges), std::move(probabilities)), terminals, reduce);
}

// The graph given by failure probabilities: the form in which tiny q are exact.
Graph byFailure(int n, Edges edges, std::vector<double> q) {
    Graph graph(oneTo(n), std::move(edges), std::vector<double>(q.size(), 0.0));
    graph.setFailureProbabilities(std::move(q));
    return graph;
}

bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// The enumeration oracle on the Graph itself, so that a failed edge is weighted by the q the Graph
// keeps: 1 - p loses the relative accuracy of a tiny q that the reduction keeps. Agrees with the
// p-form wherever 1 - p is exact (checked below).
double exactUnreliabilityOf(const Graph& graph, const std::vector<int>& terminals) {
    return exactUnreliability(graph, terminals);
}

void expectStatusMatches(const PreparedNetwork& prepared, double unreliability) {
    switch (prepared.status) {
        case TerminalStatus::AlwaysJoined:
            EXPECT_EQ(unreliability, 0.0);
            break;
        case TerminalStatus::NeverJoined:
            EXPECT_NEAR(unreliability, 1.0, 1e-12);
            break;
        case TerminalStatus::Separable:
            EXPECT_GT(unreliability, 0.0);
            EXPECT_LT(unreliability, 1.0);
            break;
    }
}

// What a reduced network must look like, whatever it came from: nodes 1..n without gaps, only edges
// that may fail and may work, no self-loop, no two edges between the same nodes, every non-terminal
// node of degree 3 or more, a terminal in every component, the recorded sizes.
void expectFixedPointShape(const PreparedNetwork& prepared) {
    const Graph& g = prepared.graph;
    const int n = static_cast<int>(g.getNodes().size());
    EXPECT_EQ(g.getNodes(), oneTo(n));
    EXPECT_EQ(prepared.nodeCount, g.getNodes().size());
    EXPECT_EQ(prepared.edgeCount, g.getEdges().size());
    std::vector<int> distinct = prepared.terminals;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(prepared.terminalCount, distinct.size());

    std::vector<int> degree(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> component(static_cast<std::size_t>(n) + 1);
    std::iota(component.begin(), component.end(), 0);
    auto root = [&component](int x) {
        while (component[static_cast<std::size_t>(x)] != x) x = component[static_cast<std::size_t>(x)];
        return x;
    };
    Edges pairs;
    for (std::size_t e = 0; e < g.getEdges().size(); ++e) {
        const auto [a, b] = g.getEdges()[e];
        ASSERT_TRUE(a >= 1 && a <= n && b >= 1 && b <= n) << a << "-" << b;
        EXPECT_NE(a, b) << "self-loop left";
        EXPECT_FALSE(g.alwaysWorks(e) || g.neverWorks(e)) << "edge " << e;
        EXPECT_GT(g.rate(e), 0.0);
        ++degree[static_cast<std::size_t>(a)];
        ++degree[static_cast<std::size_t>(b)];
        component[static_cast<std::size_t>(root(a))] = root(b);
        pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_TRUE(std::adjacent_find(pairs.begin(), pairs.end()) == pairs.end()) << "parallel edges left";

    std::vector<bool> terminal(static_cast<std::size_t>(n) + 1, false);
    std::vector<bool> componentHasTerminal(static_cast<std::size_t>(n) + 1, false);
    for (int t : prepared.terminals) {
        ASSERT_TRUE(t >= 1 && t <= n) << t;
        terminal[static_cast<std::size_t>(t)] = true;
        componentHasTerminal[static_cast<std::size_t>(root(t))] = true;
    }
    for (int v = 1; v <= n; ++v) {
        EXPECT_TRUE(terminal[static_cast<std::size_t>(v)] || degree[static_cast<std::size_t>(v)] >= 3)
            << "non-terminal node " << v << " of degree " << degree[static_cast<std::size_t>(v)];
        EXPECT_TRUE(componentHasTerminal[static_cast<std::size_t>(root(v))]) << "node " << v;
    }
}

// Preparing a prepared network again must change nothing: it is a fixed point of every reduction.
void expectIdempotent(const PreparedNetwork& prepared) {
    PreparedNetwork again = prepareNetwork(prepared.graph, prepared.terminals);
    EXPECT_EQ(again.graph.getNodes(), prepared.graph.getNodes());
    EXPECT_EQ(again.graph.getEdges(), prepared.graph.getEdges());
    EXPECT_EQ(again.graph.getProbabilities(), prepared.graph.getProbabilities());
    EXPECT_EQ(again.graph.getFailureProbabilities(), prepared.graph.getFailureProbabilities());
    EXPECT_EQ(again.terminals, prepared.terminals);
    EXPECT_EQ(again.status, prepared.status);
    EXPECT_EQ(again.droppedComponents + again.removedSelfLoops + again.prunedNodes + again.parallelMerges +
                  again.seriesReductions + again.contractedEdges + again.removedEdges,
              0u);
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
        {"nothing to contract or drop: unchanged",
         3,
         {{1, 2}, {2, 3}, {3, 3}, {2, 1}},
         {0.5, 0.6, 0.7, 0.8},
         {3, 1},
         3,
         {{1, 2}, {2, 3}, {3, 3}, {2, 1}},
         {0.5, 0.6, 0.7, 0.8},
         {3, 1},
         separable},
        {"a chain of p = 1 edges becomes one node, numbered by its smallest id",
         6,
         {{5, 4}, {4, 3}, {3, 2}, {1, 2}, {5, 6}, {2, 1}},
         {1.0, 1.0, 1.0, 0.5, 0.25, 0.75},
         {6, 1},
         // Classes {1}, {2,3,4,5}, {6} become 1, 2, 3.
         3,
         {{1, 2}, {2, 3}, {2, 1}},
         {0.5, 0.25, 0.75},
         {3, 1},
         separable},
        {"a p = 1 cycle and a p = 1 self-loop",
         5,
         {{2, 4}, {4, 5}, {5, 2}, {3, 3}, {1, 2}, {3, 5}, {1, 3}},
         {1.0, 1.0, 1.0, 1.0, 0.9, 0.8, 0.7},
         {1, 3},
         // Classes {1}, {2,4,5}, {3} become 1, 2, 3.
         3,
         {{1, 2}, {3, 2}, {1, 3}},
         {0.9, 0.8, 0.7},
         {1, 3},
         separable},
        {"edges made self-loops by contraction stay",
         3,
         {{1, 2}, {2, 1}, {1, 1}, {2, 3}},
         {1.0, 0.5, 0.4, 0.3},
         {1, 3},
         2,
         {{1, 1}, {1, 1}, {1, 2}},
         {0.5, 0.4, 0.3},
         {1, 2},
         separable},
        {"renumbering follows smallest original id, not edge order",
         4,
         {{3, 4}, {1, 2}, {2, 3}},
         {0.5, 1.0, 0.5},
         {4, 2, 1},
         3,
         {{2, 3}, {1, 2}},
         {0.5, 0.5},
         {3, 1, 1},
         separable},
        {"p = 0 edges are dropped without contraction",
         3,
         {{1, 2}, {2, 3}, {1, 3}, {3, 3}},
         {0.0, 0.5, 0.0, 0.0},
         {1, 3},
         3,
         {{2, 3}},
         {0.5},
         {1, 3},
         TerminalStatus::NeverJoined},
        {"one terminal", 2, {{1, 2}}, {0.5}, {2}, 2, {{1, 2}}, {0.5}, {2}, TerminalStatus::AlwaysJoined},
        {"repeated terminal",
         2,
         {{1, 2}},
         {0.5},
         {1, 1, 1},
         2,
         {{1, 2}},
         {0.5},
         {1, 1, 1},
         TerminalStatus::AlwaysJoined},
        {"terminals merged by contraction",
         4,
         {{1, 2}, {2, 3}, {3, 4}, {1, 4}},
         {1.0, 0.5, 1.0, 0.5},
         {1, 2},
         2,
         {{1, 2}, {1, 2}},
         {0.5, 0.5},
         {1, 1},
         TerminalStatus::AlwaysJoined},
        {"terminals in different components",
         4,
         {{1, 2}, {3, 4}, {2, 2}},
         {0.5, 0.5, 0.9},
         {1, 2, 4},
         4,
         {{1, 2}, {3, 4}, {2, 2}},
         {0.5, 0.5, 0.9},
         {1, 2, 4},
         TerminalStatus::NeverJoined},
        {"terminals joined only through a p = 0 edge",
         3,
         {{1, 2}, {2, 3}},
         {1.0, 0.0},
         {1, 3},
         2,
         {},
         {},
         {1, 2},
         TerminalStatus::NeverJoined},
        {"every edge p = 1: one node",
         3,
         {{1, 2}, {2, 3}, {3, 1}},
         {1.0, 1.0, 1.0},
         {1, 2, 3},
         1,
         {},
         {},
         {1, 1, 1},
         TerminalStatus::AlwaysJoined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedNetwork prepared = prepare(c.n, c.edges, c.probabilities, c.terminals, false);
        EXPECT_EQ(prepared.graph.getNodes(), oneTo(c.preparedNodes));
        EXPECT_EQ(prepared.graph.getEdges(), c.preparedEdges);
        EXPECT_EQ(prepared.graph.getProbabilities(), c.preparedProbabilities);
        EXPECT_EQ(prepared.terminals, c.preparedTerminals);
        EXPECT_EQ(prepared.status, c.status);
        EXPECT_EQ(prepared.nodeCount, static_cast<std::size_t>(c.preparedNodes));
        EXPECT_EQ(prepared.edgeCount, c.preparedEdges.size());
        EXPECT_EQ(prepared.seriesReductions + prepared.parallelMerges + prepared.prunedNodes +
                      prepared.removedSelfLoops + prepared.droppedComponents,
                  0u);
    }
}

// The unreliability of the prepared network must be the original one, with and without the reductions;
// the status must agree with it.
void expectSameUnreliability(const std::string& name, int n, const Edges& edges,
                             const std::vector<double>& probabilities, const std::vector<int>& terminals) {
    SCOPED_TRACE(name);
    const double original = exactUnreliability(n, edges, probabilities, terminals);
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced" : "not reduced");
        PreparedNetwork prepared = prepareNetwork(Graph(oneTo(n), edges, probabilities), terminals, reduce);
        const Graph& g = prepared.graph;
        for (double p : g.getProbabilities()) {
            EXPECT_GT(p, 0.0);
            EXPECT_LT(p, 1.0);
        }
        for (const std::pair<int, int>& edge : g.getEdges()) {
            EXPECT_GE(std::min(edge.first, edge.second), 1);
            EXPECT_LE(std::max(edge.first, edge.second), static_cast<int>(g.getNodes().size()));
        }
        const double after = exactUnreliabilityOf(g, prepared.terminals);
        EXPECT_NEAR(after, original, 1e-12 * original + 1e-300);
        expectStatusMatches(prepared, original);
        if (reduce) expectFixedPointShape(prepared);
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

    const Edges grid = {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {7, 8}, {8, 9}, {1, 4},
                        {4, 7}, {2, 5}, {5, 8}, {3, 6}, {6, 9}, {5, 5}, {9, 1}};
    expectSameUnreliability("grid, p = 1 cross and loop", 9, grid,
                            {0.9, 0.8, 1.0, 1.0, 0.7, 0.9, 0.6, 0.95, 1.0, 1.0, 0.85, 0.75, 1.0, 0.3}, {1, 9, 3});
    expectSameUnreliability("grid, p = 1 and p = 0", 9, grid,
                            {1.0, 1.0, 0.0, 0.5, 0.7, 0.0, 1.0, 0.95, 0.0, 0.4, 0.85, 0.75, 0.2, 0.0}, {1, 9, 5});
    expectSameUnreliability("grid, terminals merged", 9, grid,
                            {1.0, 1.0, 0.5, 0.5, 0.7, 0.9, 0.6, 0.95, 0.4, 0.4, 1.0, 1.0, 0.2, 0.3}, {1, 9, 3});
}

struct Counts {
    std::size_t droppedComponents, removedSelfLoops, prunedNodes, parallelMerges, seriesReductions;
};

Counts countsOf(const PreparedNetwork& prepared) {
    return {prepared.droppedComponents, prepared.removedSelfLoops, prepared.prunedNodes, prepared.parallelMerges,
            prepared.seriesReductions};
}

bool operator==(const Counts& x, const Counts& y) {
    return x.droppedComponents == y.droppedComponents && x.removedSelfLoops == y.removedSelfLoops &&
           x.prunedNodes == y.prunedNodes && x.parallelMerges == y.parallelMerges &&
           x.seriesReductions == y.seriesReductions;
}

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "components " << c.droppedComponents << ", loops " << c.removedSelfLoops << ", pruned "
               << c.prunedNodes << ", parallel " << c.parallelMerges << ", series " << c.seriesReductions;
}

Edges unordered(Edges edges) {
    for (auto& edge : edges) edge = {std::min(edge.first, edge.second), std::max(edge.first, edge.second)};
    return edges;
}

TEST(NetworkPreparationTest, ReducesToTheExpectedNetwork) {
    // Probabilities in eighths: every q the reductions form is then exact, so it is compared exactly.
    struct Case {
        std::string name;
        int n;
        Edges edges;
        std::vector<double> probabilities;
        std::vector<int> terminals;
        // Expected result; edges as unordered pairs in result order, and q of each.
        int preparedNodes;
        Edges preparedEdges;
        std::vector<double> preparedQ;
        std::vector<int> preparedTerminals;
        TerminalStatus status;
        Counts counts;
    };
    const auto separable = TerminalStatus::Separable;
    const Edges bridge = {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}};
    const std::vector<double> bridgeP = {0.5, 0.625, 0.75, 0.875, 0.25};
    const std::vector<double> bridgeQ = {0.5, 0.375, 0.25, 0.125, 0.75};
    auto bridgeWith = [&](Edges more, std::vector<double> moreP) {
        Edges edges = bridge;
        edges.insert(edges.end(), more.begin(), more.end());
        std::vector<double> p = bridgeP;
        p.insert(p.end(), moreP.begin(), moreP.end());
        return std::make_pair(edges, p);
    };
    const auto dangling = bridgeWith({{2, 5}, {5, 6}, {7, 5}, {7, 8}}, {0.5, 0.5, 0.5, 0.5});
    const auto island = bridgeWith({{5, 6}, {6, 7}, {7, 5}, {5, 5}}, {0.5, 0.5, 0.5, 0.5});
    const std::vector<Case> cases = {
        {"the bridge is a fixed point: every non-terminal node has degree 3",
         4,
         bridge,
         bridgeP,
         {1, 4},
         4,
         bridge,
         bridgeQ,
         {1, 4},
         separable,
         {0, 0, 0, 0, 0}},
        {"a series chain becomes one edge",
         4,
         {{1, 2}, {3, 2}, {3, 4}},
         {0.5, 0.5, 0.5},
         {1, 4},
         2,
         {{1, 2}},
         {0.875},
         {1, 2},
         separable,
         {0, 0, 0, 0, 2}},
        {"three parallel edges become one",
         2,
         {{1, 2}, {2, 1}, {1, 2}},
         {0.5, 0.75, 0.5},
         {2, 1},
         2,
         {{1, 2}},
         {0.0625},
         {2, 1},
         separable,
         {0, 0, 0, 2, 0}},
        {"a series node whose new edge is parallel to one present",
         3,
         {{1, 2}, {2, 3}, {1, 3}},
         {0.5, 0.5, 0.5},
         {1, 3},
         2,
         {{1, 2}},
         {0.375},
         {1, 2},
         separable,
         {0, 0, 0, 1, 1}},
        {"a merged edge takes the earliest position of the edges it stands for",
         4,
         {{1, 2}, {2, 3}, {3, 4}, {1, 3}},
         {0.5, 0.5, 0.5, 0.5},
         {1, 3, 4},
         3,
         {{1, 2}, {2, 3}},
         {0.375, 0.5},
         {1, 2, 3},
         separable,
         {0, 0, 0, 1, 1}},
        {"a degree-2 node with both edges to one neighbour is dangling",
         3,
         {{1, 3}, {1, 2}, {2, 1}},
         {0.5, 0.5, 0.5},
         {1, 3},
         2,
         {{1, 2}},
         {0.5},
         {1, 2},
         separable,
         {0, 0, 1, 1, 0}},
        {"a dangling tree vanishes",
         8,
         dangling.first,
         dangling.second,
         {1, 4},
         4,
         bridge,
         bridgeQ,
         {1, 4},
         separable,
         {0, 0, 4, 0, 0}},
        {"a component without terminals and an isolated node vanish",
         8,
         island.first,
         island.second,
         {1, 4},
         4,
         bridge,
         bridgeQ,
         {1, 4},
         separable,
         {2, 0, 0, 0, 0}},
        {"self-loops go, including those made by contraction",
         3,
         {{1, 1}, {1, 2}, {2, 3}, {3, 2}, {2, 3}},
         {0.5, 0.5, 1.0, 0.25, 0.5},
         {1, 2},
         2,
         {{1, 2}},
         {0.5},
         {1, 2},
         separable,
         {0, 3, 0, 0, 0}},
        {"a single edge between two terminals stays",
         2,
         {{2, 1}},
         {0.75},
         {1, 2},
         2,
         {{1, 2}},
         {0.25},
         {1, 2},
         separable,
         {0, 0, 0, 0, 0}},
        {"terminals of a cycle joined by contraction: one node left",
         3,
         {{1, 2}, {1, 3}, {3, 2}},
         {1.0, 0.5, 0.5},
         {1, 2},
         1,
         {},
         {},
         {1, 1},
         TerminalStatus::AlwaysJoined,
         {0, 0, 1, 1, 0}},
        {"terminals in separate trees: two bare nodes",
         5,
         {{1, 2}, {2, 3}, {5, 4}},
         {0.5, 0.5, 0.5},
         {4, 1},
         2,
         {},
         {},
         {2, 1},
         TerminalStatus::NeverJoined,
         {0, 0, 3, 0, 0}},
        {"terminals are renumbered with the nodes; leaf terminals stay",
         6,
         {{6, 1}, {1, 2}, {2, 4}, {4, 1}, {4, 3}, {3, 5}},
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
         {6, 4, 6, 1},
         // Node 2 is a series node (edge 1-4 becomes a parallel pair), 3 and 5 a dangling path.
         3,
         {{1, 3}, {1, 2}},
         {0.5, 0.375},
         {3, 2, 3, 1},
         separable,
         {0, 0, 2, 1, 1}},
        {"a series node left by a merge is reduced in turn",
         6,
         {{6, 1}, {1, 2}, {2, 4}, {4, 1}, {4, 3}, {3, 5}},
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
         {6, 4, 6},
         // As above, but 1 is no terminal: after the merge it has degree 2 and joins 6 to 4 in series.
         2,
         {{1, 2}},
         {0.6875},
         {2, 1, 2},
         separable,
         {0, 0, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedNetwork prepared = prepare(c.n, c.edges, c.probabilities, c.terminals, true);
        const Graph& g = prepared.graph;
        EXPECT_EQ(g.getNodes(), oneTo(c.preparedNodes));
        EXPECT_EQ(unordered(g.getEdges()), c.preparedEdges);
        std::vector<double> q;
        for (std::size_t e = 0; e < g.getEdges().size(); ++e) q.push_back(g.failureProbability(e));
        EXPECT_EQ(q, c.preparedQ);
        EXPECT_EQ(prepared.terminals, c.preparedTerminals);
        EXPECT_EQ(prepared.status, c.status);
        EXPECT_EQ(countsOf(prepared), c.counts);
        expectFixedPointShape(prepared);
        expectIdempotent(prepared);
    }
}

TEST(NetworkPreparationTest, KeepsTheInputProbabilitiesWhenNoEdgeIsCombined) {
    // Only removals (self-loops, a dangling tree, an island with a parallel pair, p = 0 edges, a p = 1
    // edge) and renumbering: every edge left is an input edge and must keep its p, its q and its rate bit
    // for bit, in the form the input gave them, so that seeded runs on such networks do not move.
    const Edges edges = {{1, 1}, {1, 2}, {9, 10}, {1, 3}, {2, 3},  {3, 5},  {2, 4},  {4, 5}, {3, 3},
                         {5, 6}, {6, 7}, {6, 8},  {3, 4}, {4, 11}, {11, 2}, {10, 9}, {1, 5}};
    const std::vector<double> p = {0.3, 0.9, 0.4, 0.7, 0.11, 0.1, 0.13, 0.999, 0.2,
                                   0.5, 0.5, 0.5, 0.6, 1.0,  0.0, 0.6,  0.0};
    const std::vector<int> terminals = {1, 5};
    // Node 11 is contracted into 4 (so 11-2 would parallel 2-4, but it never works).
    const std::vector<std::size_t> kept = {1, 3, 4, 5, 6, 7, 12};

    const Graph byP(oneTo(11), edges, p);
    std::vector<double> q(p.size());
    for (std::size_t e = 0; e < q.size(); ++e) {
        q[e] = p[e] == 0.0 ? 1.0 : p[e] == 1.0 ? 0.0 : 1e-3 * static_cast<double>(e + 1);
    }
    const Graph byQ = byFailure(11, edges, q);

    for (const Graph* input : {&byP, &byQ}) {
        const bool givenQ = input == &byQ;
        SCOPED_TRACE(givenQ ? "given by q" : "given by p");
        PreparedNetwork prepared = prepareNetwork(*input, terminals);
        const Graph& g = prepared.graph;
        EXPECT_EQ(g.getEdges(), Edges({{1, 2}, {1, 3}, {2, 3}, {3, 5}, {2, 4}, {4, 5}, {3, 4}}));
        EXPECT_EQ(g.getFailureProbabilities().empty(), !givenQ);
        ASSERT_EQ(g.getEdges().size(), kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(sameBits(g.getProbabilities()[i], input->getProbabilities()[kept[i]])) << i;
            EXPECT_TRUE(sameBits(g.failureProbability(i), input->failureProbability(kept[i]))) << i;
            EXPECT_TRUE(sameBits(g.rate(i), input->rate(kept[i]))) << i;
        }
        const Counts expected{1, 2, 3, 0, 0};
        EXPECT_EQ(countsOf(prepared), expected);
        EXPECT_EQ(prepared.contractedEdges, 1u);
        EXPECT_EQ(prepared.removedEdges, 2u);
        expectFixedPointShape(prepared);
    }
}

TEST(NetworkPreparationTest, CombinedEdgesKeepTinyFailureProbabilities) {
    {
        SCOPED_TRACE("two parallel edges with q = 1e-10: q = 1e-20, not 1 - (1 - 1e-20) = 0");
        PreparedNetwork prepared = prepareNetwork(byFailure(2, {{1, 2}, {1, 2}}, {1e-10, 1e-10}), {1, 2});
        ASSERT_EQ(prepared.graph.getEdges().size(), 1u);
        const double q = prepared.graph.failureProbability(0);
        EXPECT_TRUE(sameBits(q, 1e-10 * 1e-10));
        EXPECT_NEAR(q, 1e-20, 1e-20 * 0x1p-52);
        EXPECT_TRUE(sameBits(prepared.graph.rate(0), -std::log(1e-10 * 1e-10)));
    }
    {
        SCOPED_TRACE("powers of two multiply exactly");
        PreparedNetwork prepared =
            prepareNetwork(byFailure(2, {{1, 2}, {2, 1}, {1, 2}}, {0x1p-40, 0x1p-30, 0x1p-3}), {1, 2});
        ASSERT_EQ(prepared.graph.getEdges().size(), 1u);
        EXPECT_EQ(prepared.graph.failureProbability(0), 0x1p-73);
    }
    {
        SCOPED_TRACE("a chain of q = 1e-17 edges: q = 3e-17 where p = 1 - q rounds to 1");
        PreparedNetwork prepared =
            prepareNetwork(byFailure(4, {{1, 2}, {2, 3}, {3, 4}}, {1e-17, 1e-17, 1e-17}), {1, 4});
        ASSERT_EQ(prepared.graph.getEdges().size(), 1u);
        EXPECT_NEAR(prepared.graph.failureProbability(0), 3e-17, 3e-17 * 1e-15);
        EXPECT_EQ(prepared.status, TerminalStatus::Separable);
    }
    {
        SCOPED_TRACE("series from p: q = q1 + q2 p1 = 1 - p1 p2");
        PreparedNetwork prepared = prepare(3, {{1, 2}, {2, 3}}, {0.9, 0.8}, {1, 3}, true);
        ASSERT_EQ(prepared.graph.getEdges().size(), 1u);
        EXPECT_NEAR(prepared.graph.failureProbability(0), 0.28, 0.28 * 0x1p-51);
        EXPECT_EQ(prepared.graph.getFailureProbabilities().size(), 1u);
    }
    {
        SCOPED_TRACE("a path of 100000 edges with q = 1e-9");
        const int m = 100000;
        Edges edges;
        for (int v = 1; v <= m; ++v) edges.emplace_back(v, v + 1);
        PreparedNetwork prepared = prepareNetwork(byFailure(m + 1, edges, std::vector<double>(m, 1e-9)), {m + 1, 1});
        ASSERT_EQ(prepared.graph.getEdges().size(), 1u);
        EXPECT_EQ(prepared.terminals, std::vector<int>({2, 1}));
        EXPECT_EQ(prepared.seriesReductions, static_cast<std::size_t>(m - 1));
        const double exact = -std::expm1(m * std::log1p(-1e-9));
        EXPECT_NEAR(prepared.graph.failureProbability(0), exact, exact * 1e-10);
    }
}

// The mirror of the tiny q above: a series of edges with p = 3e-18 works with p = 9e-36, whose q = 1 - p
// rounds to 1. Formed in q alone, such an edge never worked and a network with R = 9e-36 came out as
// U = 1 exactly. Every case has R = 1 - U in closed form, and the edge left must carry it.
TEST(NetworkPreparationTest, TinyWorkingProbabilitiesSurviveTheReductions) {
    const double p = 3e-18;
    struct Case {
        std::string name;
        int n;
        Edges edges;
        std::vector<double> p;
        std::vector<int> terminals;
        double reliability;  // of the one edge left
    };
    const std::vector<Case> cases = {
        {"a chain of two", 3, {{1, 2}, {2, 3}}, {p, p}, {1, 3}, p * p},
        {"two such chains in parallel: p = p1 + p2 q1", 4, {{1, 2}, {2, 3}, {1, 4}, {4, 3}}, {p, p, p, p}, {1, 3},
         2.0 * p * p},
        {"a chain beside a parallel pair, which gives every edge its q", 3, {{1, 2}, {1, 2}, {2, 3}}, {0.5, 0.5, 1e-20},
         {1, 3}, 0.75e-20},
        {"a chain of three, one of them reliable", 4, {{1, 2}, {2, 3}, {3, 4}}, {p, 0.5, 1e-300}, {1, 4}, 1.5e-318},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedNetwork prepared = prepare(c.n, c.edges, c.p, c.terminals, true);
        EXPECT_EQ(prepared.status, TerminalStatus::Separable);
        EXPECT_EQ(prepared.removedEdges, 0u);
        ASSERT_EQ(prepared.graph.getEdges().size(), 1u);
        const Graph& g = prepared.graph;
        EXPECT_FALSE(g.neverWorks(0));
        // A subnormal p keeps only its absolute accuracy of 2^-1074.
        const double tolerance = std::max(c.reliability * 1e-14, 0x1p-1070);
        EXPECT_NEAR(g.getProbabilities()[0], c.reliability, tolerance);
        EXPECT_EQ(g.failureProbability(0), 1.0);
        // lambda = -ln(1 - p) = p to first order: an edge born before time 1 with probability p.
        EXPECT_NEAR(g.rate(0), c.reliability, tolerance);
    }
}

// Where a combined p or q leaves the range of a double altogether, the edge is settled: it never works
// (p underflowed to 0) or never fails (q did), which moves R or U by less than the smallest double.
TEST(NetworkPreparationTest, CombinedEdgesBeyondTheRangeOfADoubleAreSettled) {
    {
        SCOPED_TRACE("a series of p = 1e-200 edges has p = 1e-400, which is 0: it never works");
        PreparedNetwork prepared = prepare(3, {{1, 2}, {2, 3}}, {1e-200, 1e-200}, {1, 3}, true);
        EXPECT_EQ(prepared.status, TerminalStatus::NeverJoined);
        EXPECT_TRUE(prepared.graph.getEdges().empty());
        EXPECT_EQ(prepared.removedEdges, 1u);
        expectFixedPointShape(prepared);
    }
    {
        SCOPED_TRACE("parallel edges with q = 1e-200: q underflows to 0, the terminals are one node");
        PreparedNetwork prepared = prepareNetwork(byFailure(2, {{1, 2}, {1, 2}}, {1e-200, 1e-200}), {1, 2});
        EXPECT_EQ(prepared.status, TerminalStatus::AlwaysJoined);
        EXPECT_EQ(prepared.contractedEdges, 1u);
        EXPECT_EQ(prepared.terminals, std::vector<int>({1, 1}));
    }
}

// Conditioning gives every edge its q, and q = 1 - p of an edge with p = 1e-30 is 1: the edge must keep
// its p, or the network with 1-3 failed would never join its terminals.
TEST(NetworkPreparationTest, ConditioningKeepsTinyWorkingProbabilities) {
    const Graph graph(oneTo(3), {{1, 2}, {2, 3}, {1, 3}}, {1e-30, 0.5, 0.5});
    const Graph conditioned = conditionedGraph(graph, {2}, {});
    EXPECT_FALSE(conditioned.neverWorks(0));
    EXPECT_EQ(conditioned.getProbabilities()[0], 1e-30);
    EXPECT_TRUE(conditioned.neverWorks(2));
    const PreparedNetwork prepared = prepareNetwork(conditioned, {1, 3});
    EXPECT_EQ(prepared.status, TerminalStatus::Separable);
    ASSERT_EQ(prepared.graph.getEdges().size(), 1u);
    EXPECT_NEAR(prepared.graph.getProbabilities()[0], 0.5e-30, 1e-44);
}

TEST(NetworkPreparationTest, ReducesATopologyZooLikeNetwork) {
    // A national research network: a core ring 1..5 with a chord, a two-hop detour 2-6-7-4, a customer
    // tree 8, 9, 10 on node 3, terminal sites 11 (single-homed) and 12 (doubly linked to 4), and a
    // separate lab triangle 13..15. Failure probabilities of real links, given as q.
    const Edges edges = {{1, 2}, {2, 3}, {3, 4},  {4, 5},  {5, 1},  {1, 3},  {2, 6},   {6, 7},   {7, 4},
                         {3, 8}, {8, 9}, {8, 10}, {5, 11}, {4, 12}, {12, 4}, {13, 14}, {14, 15}, {15, 13}};
    const std::vector<double> q = {1e-3, 2e-3, 5e-4, 1e-3, 3e-3, 2e-4, 4e-3, 1e-2, 5e-3,
                                   1e-2, 2e-2, 2e-2, 1e-4, 2e-3, 7e-3, 1e-2, 1e-2, 1e-2};
    const std::vector<int> terminals = {1, 11, 12};
    const Graph graph = byFailure(15, edges, q);
    PreparedNetwork prepared = prepareNetwork(graph, terminals);

    EXPECT_EQ(prepared.nodeCount, 7u);
    EXPECT_EQ(prepared.edgeCount, 9u);
    EXPECT_EQ(prepared.terminalCount, 3u);
    EXPECT_EQ(prepared.terminals, std::vector<int>({1, 6, 7}));
    EXPECT_EQ(unordered(prepared.graph.getEdges()),
              Edges({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 5}, {1, 3}, {2, 4}, {5, 6}, {4, 7}}));
    Counts expected{1, 0, 3, 1, 2};
    EXPECT_EQ(countsOf(prepared), expected);
    expectFixedPointShape(prepared);
    expectIdempotent(prepared);

    const double original = exactUnreliabilityOf(graph, terminals);
    EXPECT_NEAR(exactUnreliabilityOf(prepared.graph, prepared.terminals), original, original * 1e-12);
}

// 1 - (1 - q1)(1 - q2)... by logarithms: a route to the series q independent of the one under test.
double seriesQ(const std::vector<double>& q) {
    double logP = 0.0;
    for (double x : q) logP += std::log1p(-x);
    return -std::expm1(logP);
}

// The q of each edge of a graph, by its unordered pair of ends (which must be distinct pairs).
std::map<std::pair<int, int>, double> qByPair(const Graph& g) {
    std::map<std::pair<int, int>, double> q;
    for (std::size_t e = 0; e < g.getEdges().size(); ++e) {
        const auto [a, b] = g.getEdges()[e];
        EXPECT_TRUE(q.emplace(std::make_pair(std::min(a, b), std::max(a, b)), g.failureProbability(e)).second);
    }
    return q;
}

TEST(NetworkPreparationTest, ChainsBetweenNodesWithManyEdges) {
    // Chains whose two ends both have more than a few dozen incidences are checked for a parallel edge
    // through a table of node pairs rather than by scanning a list; these networks take that route.
    auto qOf = [](int i) { return 1e-3 * (1 + i % 7) + 1e-5 * i; };
    {
        SCOPED_TRACE("terminals 1 and 2 joined directly, by 40 two-edge and 10 three-edge chains");
        Edges edges = {{1, 2}};
        std::vector<double> q = {qOf(0)};
        double expected = q[0];
        int next = 3;
        for (int i = 0; i < 50; ++i) {
            const int hops = i < 40 ? 2 : 3;
            std::vector<double> chainQ;
            int at = 1;
            for (int h = 0; h < hops; ++h) {
                const int to = h + 1 == hops ? 2 : next++;
                edges.emplace_back(at, to);
                q.push_back(qOf(static_cast<int>(q.size())));
                chainQ.push_back(q.back());
                at = to;
            }
            expected *= seriesQ(chainQ);
        }
        PreparedNetwork prepared = prepareNetwork(byFailure(next - 1, edges, q), {1, 2});
        ASSERT_EQ(prepared.edgeCount, 1u);
        EXPECT_NEAR(prepared.graph.failureProbability(0), expected, expected * 1e-13);
        EXPECT_EQ(prepared.seriesReductions, 60u);
        EXPECT_EQ(prepared.parallelMerges, 50u);
    }
    {
        SCOPED_TRACE("hubs 1 and 2 joined by 40 chains, terminals 3 and 4 hanging from them");
        Edges edges = {{3, 1}, {2, 4}};
        std::vector<double> q = {0.01, 0.02};
        double bundle = 1.0;
        for (int i = 0; i < 40; ++i) {
            edges.emplace_back(1, 5 + i);
            edges.emplace_back(5 + i, 2);
            q.push_back(qOf(2 * i));
            q.push_back(qOf(2 * i + 1));
            bundle *= seriesQ({q[q.size() - 2], q.back()});
        }
        PreparedNetwork prepared = prepareNetwork(byFailure(44, edges, q), {3, 4});
        ASSERT_EQ(prepared.edgeCount, 1u);
        const double expected = seriesQ({0.01, bundle, 0.02});
        EXPECT_NEAR(prepared.graph.failureProbability(0), expected, expected * 1e-13);
        EXPECT_EQ(prepared.terminals, std::vector<int>({1, 2}));
    }
    {
        SCOPED_TRACE("K9 with every edge doubled and subdivided, after a chain between two hubs");
        // Hubs 1 and 2 (terminals) with 33 leaves each and the chain 1-3-2; corners 70..78 (terminals)
        // with two subdivided edges per pair, the second ones numbered after all the first ones; a link
        // 2-70. The hub chain comes first and the corner chains then all go through the table.
        Edges edges = {{1, 3}, {3, 2}, {2, 70}};
        std::vector<double> q = {0.05, 0.04, 0.03};
        int leaf = 4;
        for (int hub : {1, 2}) {
            for (int i = 0; i < 33; ++i) {
                edges.emplace_back(hub, leaf++);
                q.push_back(0.5);
            }
        }
        std::map<std::pair<int, int>, double> expected;
        expected[{1, 2}] = seriesQ({0.05, 0.04});
        expected[{2, 70}] = 0.03;
        int middle = 79;
        for (int copy = 0; copy < 2; ++copy) {
            for (int i = 70; i <= 78; ++i) {
                for (int j = i + 1; j <= 78; ++j) {
                    edges.emplace_back(i, middle);
                    edges.emplace_back(middle++, j);
                    q.push_back(qOf(i * j + copy));
                    q.push_back(qOf(i + j + copy));
                    const double path = seriesQ({q[q.size() - 2], q.back()});
                    expected[{i, j}] = copy == 0 ? path : expected[{i, j}] * path;
                }
            }
        }
        std::vector<int> terminals = {1, 2};
        for (int corner = 70; corner <= 78; ++corner) terminals.push_back(corner);
        PreparedNetwork prepared = prepareNetwork(byFailure(middle - 1, edges, q), terminals);
        expectFixedPointShape(prepared);
        EXPECT_EQ(prepared.nodeCount, 11u);
        EXPECT_EQ(prepared.seriesReductions, 1u + 72u);
        EXPECT_EQ(prepared.parallelMerges, 36u);
        // Nodes 1, 2, 70..78 are renumbered 1, 2, 3..11.
        std::map<std::pair<int, int>, double> renumbered;
        for (const auto& [pair, value] : expected) {
            auto id = [](int v) { return v <= 2 ? v : v - 67; };
            renumbered[{id(pair.first), id(pair.second)}] = value;
        }
        const std::map<std::pair<int, int>, double> got = qByPair(prepared.graph);
        ASSERT_EQ(got.size(), renumbered.size());
        for (const auto& [pair, value] : renumbered) {
            ASSERT_EQ(got.count(pair), 1u) << pair.first << "-" << pair.second;
            EXPECT_NEAR(got.at(pair), value, value * 1e-13) << pair.first << "-" << pair.second;
        }
    }
}

TEST(NetworkPreparationTest, LargeNetworksReduce) {
    const NetworkInput grid = readNetwork(examplePath("../bench/networks/grid100x100-q1e-3.txt"), InputOptions());
    PreparedNetwork prepared = prepareNetwork(grid.graph, grid.terminals);
    // The two corners without a terminal are series nodes; then every non-terminal has degree 3 or 4.
    EXPECT_EQ(prepared.seriesReductions, 2u);
    EXPECT_EQ(prepared.nodeCount, 9998u);
    EXPECT_EQ(prepared.edgeCount, 19798u);
    EXPECT_EQ(prepared.status, TerminalStatus::Separable);
    expectFixedPointShape(prepared);
}

// A random multigraph: few nodes, so that parallel edges, self-loops, chains and dangling trees are
// common; some nodes without edges; p in eighths with p = 0 and p = 1 among them.
struct RandomNetwork {
    int n;
    Edges edges;
    std::vector<double> p;
    std::vector<int> terminals;
};

RandomNetwork randomNetwork(std::mt19937_64& rng, int maxEdges) {
    auto uniform = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    RandomNetwork net;
    net.n = uniform(2, 8);
    const int m = uniform(1, maxEdges);
    for (int e = 0; e < m; ++e) {
        net.edges.emplace_back(uniform(1, net.n), uniform(1, net.n));
        const int eighths = uniform(-1, 9);
        net.p.push_back(std::clamp(eighths, 0, 8) / 8.0);
    }
    if (uniform(0, 5) == 0) {
        net.terminals = oneTo(net.n);
        std::shuffle(net.terminals.begin(), net.terminals.end(), rng);
    } else {
        const int k = uniform(1, net.n);
        for (int i = 0; i < k; ++i) net.terminals.push_back(uniform(1, net.n));
    }
    return net;
}

TEST(NetworkPreparationTest, RandomMultigraphsKeepTheirUnreliability) {
    // With probabilities in eighths and at most 14 edges every p and q the reductions form is a
    // multiple of 2^-39, exact in a double, so the two enumerations must agree to their own rounding.
    std::mt19937_64 rng(20240611);
    std::size_t separable = 0, shrunk = 0;
    Counts total{0, 0, 0, 0, 0};
    for (int trial = 0; trial < 3000; ++trial) {
        const RandomNetwork net = randomNetwork(rng, 13);
        SCOPED_TRACE("trial " + std::to_string(trial));
        const bool givenQ = trial % 2 == 1;
        Graph graph(oneTo(net.n), net.edges, net.p);
        if (givenQ) {
            std::vector<double> q;
            for (double p : net.p) q.push_back(1.0 - p);
            graph.setFailureProbabilities(q);
        }
        const double original = exactUnreliability(net.n, net.edges, net.p, net.terminals);
        ASSERT_NEAR(exactUnreliabilityOf(graph, net.terminals), original, 1e-15 * original);

        const PreparedNetwork plain = prepareNetwork(graph, net.terminals, false);
        const PreparedNetwork prepared = prepareNetwork(graph, net.terminals);
        const double after = exactUnreliability(static_cast<int>(prepared.nodeCount), prepared.graph.getEdges(),
                                                prepared.graph.getProbabilities(), prepared.terminals);
        ASSERT_NEAR(after, original, 1e-12 * original);
        expectStatusMatches(prepared, original);
        EXPECT_EQ(prepared.status, plain.status);
        // Terminals that are one node after contraction stay one node, and no others become one.
        ASSERT_EQ(prepared.terminals.size(), net.terminals.size());
        for (std::size_t i = 0; i < net.terminals.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_EQ(prepared.terminals[i] == prepared.terminals[j], plain.terminals[i] == plain.terminals[j]);
            }
        }
        expectFixedPointShape(prepared);
        expectIdempotent(prepared);
        if (::testing::Test::HasFailure()) return;

        separable += prepared.status == TerminalStatus::Separable;
        shrunk += prepared.edgeCount < plain.edgeCount;
        total.droppedComponents += prepared.droppedComponents;
        total.removedSelfLoops += prepared.removedSelfLoops;
        total.prunedNodes += prepared.prunedNodes;
        total.parallelMerges += prepared.parallelMerges;
        total.seriesReductions += prepared.seriesReductions;
    }
    // The draw exercises every reduction, and on networks that need sampling.
    EXPECT_GT(separable, 600u);
    EXPECT_GT(shrunk, 1000u) << shrunk;
    EXPECT_GT(total.droppedComponents, 500u) << total;
    EXPECT_GT(total.removedSelfLoops, 500u) << total;
    EXPECT_GT(total.prunedNodes, 500u) << total;
    EXPECT_GT(total.parallelMerges, 500u) << total;
    EXPECT_GT(total.seriesReductions, 500u) << total;
    std::cout << separable << " separable, " << shrunk << " smaller after reduction; " << total << "\n";
}

TEST(NetworkPreparationTest, RandomReliableMultigraphsKeepTheirUnreliabilityToFullRelativeAccuracy) {
    // q spread over 1e-12..0.5: sums of products of tiny q, which only failure-probability arithmetic
    // with positive terms keeps to a relative 1e-12.
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> exponent(-12.0, std::log10(0.5));
    for (int trial = 0; trial < 1500; ++trial) {
        RandomNetwork net = randomNetwork(rng, 12);
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<double> q;
        for (double p : net.p) q.push_back(p == 0.0 ? 1.0 : p == 1.0 ? 0.0 : std::pow(10.0, exponent(rng)));
        const Graph graph = byFailure(net.n, net.edges, q);
        const double original = exactUnreliabilityOf(graph, net.terminals);
        const PreparedNetwork prepared = prepareNetwork(graph, net.terminals);
        ASSERT_NEAR(exactUnreliabilityOf(prepared.graph, prepared.terminals), original, 1e-12 * original);
        expectStatusMatches(prepared, original);
        expectFixedPointShape(prepared);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
