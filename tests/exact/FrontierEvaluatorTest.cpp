// The frontier evaluator against independent truth: enumeration of all 2^m edge states on random small
// multigraphs (before and after preparation), closed forms, and values near 1e-300 whose relative accuracy
// a "1 - reliability" computation could never reach. Also its refusal at the state limit, and its packed
// and unpacked state encodings on frontiers from 10 to 120 nodes wide.

#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"

#include "tarnwick/NetworkPreparation.h"
#include "support/ExactUnreliability.h"
#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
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

// A network handed to the evaluator as it is, without preparation: p = 0 and p = 1 edges, self-loops,
// isolated terminals and all.
PreparedNetwork unprepared(int n, Edges edges, std::vector<double> probabilities, std::vector<int> terminals) {
    PreparedNetwork network;
    network.graph = Graph(oneTo(n), std::move(edges), std::move(probabilities));
    network.terminals = std::move(terminals);
    return network;
}

// Every edge given by its failure probability q (p = 1 - q rounds to 1 for q below 1e-16).
PreparedNetwork byFailure(int n, Edges edges, std::vector<double> q, std::vector<int> terminals) {
    PreparedNetwork network;
    network.graph = Graph(oneTo(n), std::move(edges), std::vector<double>(q.size(), 0.0));
    network.graph.setFailureProbabilities(std::move(q));
    network.terminals = std::move(terminals);
    return network;
}

PreparedNetwork grid(int side, double q) {
    Edges edges;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const int v = r * side + c + 1;
            if (c + 1 < side) edges.push_back({v, v + 1});
            if (r + 1 < side) edges.push_back({v, v + side});
        }
    }
    const std::size_t m = edges.size();
    return byFailure(side * side, std::move(edges), std::vector<double>(m, q), {1, side * side});
}

void expectRelativelyClose(double value, double exact, double tolerance) {
    if (exact == 0.0) {
        EXPECT_EQ(value, 0.0);
    } else {
        EXPECT_LE(std::fabs(value - exact), tolerance * exact) << "value " << value << " exact " << exact;
    }
}

struct RandomCase {
    int n = 0;
    Edges edges;
    std::vector<double> probabilities;
    std::vector<int> terminals;
};

// Up to 7 nodes and 14 edges; self-loops and parallel edges on purpose; edge probabilities drawn from a
// mix of ordinary values, exact 0 and 1, and values within 1e-6 of either; one terminal up to every node,
// repetitions allowed.
RandomCase randomCase(std::mt19937_64& rng) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RandomCase c;
    c.n = uniform(2, 7);
    const int m = uniform(c.n - 1, 14);
    for (int e = 0; e < m; ++e) {
        if (!c.edges.empty() && uniform(0, 4) == 0) {
            c.edges.push_back(c.edges[static_cast<std::size_t>(uniform(0, e - 1))]);
        } else {
            c.edges.push_back({uniform(1, c.n), uniform(1, c.n)});
        }
        const int kind = uniform(0, 19);
        double p = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
        if (kind == 0) p = 0.0;
        if (kind == 1) p = 1.0;
        if (kind == 2) p = 1e-6;
        if (kind == 3) p = 1.0 - 1e-6;
        c.probabilities.push_back(p);
    }
    if (uniform(0, 5) == 0) {
        c.terminals = oneTo(c.n);
    } else {
        const int k = uniform(2, c.n + 1);
        for (int i = 0; i < k; ++i) c.terminals.push_back(uniform(1, c.n));
    }
    return c;
}

TEST(FrontierEvaluatorTest, MatchesEnumerationOnRandomMultigraphs) {
    std::mt19937_64 rng(20240611);
    int separable = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const RandomCase c = randomCase(rng);
        SCOPED_TRACE("trial " + std::to_string(trial));
        const double exact = exactUnreliability(c.n, c.edges, c.probabilities, c.terminals);

        const PreparedNetwork prepared = prepareNetwork(Graph(oneTo(c.n), c.edges, c.probabilities), c.terminals);
        separable += prepared.status == TerminalStatus::Separable;
        expectRelativelyClose(exactUnreliability(prepared).unreliability, exact, 1e-12);
        expectRelativelyClose(exactUnreliability(unprepared(c.n, c.edges, c.probabilities, c.terminals)).unreliability,
                              exact, 1e-12);
    }
    // The mix must mostly produce networks that need the evaluator, not the trivial statuses.
    EXPECT_GT(separable, 150);
}

TEST(FrontierEvaluatorTest, MatchesEnumerationOnTheOracleTable) {
    for (const TestNetwork& network : oracleNetworks()) {
        SCOPED_TRACE(network.name);
        const PreparedNetwork prepared = prepareNetwork(network.graph(), network.terminals);
        expectRelativelyClose(exactUnreliability(prepared).unreliability, network.exact(), 1e-12);
    }
}

TEST(FrontierEvaluatorTest, ClosedForms) {
    const double p = 0.9, q = 0.1;
    struct Case {
        std::string name;
        PreparedNetwork network;
        double exact;
    };
    const std::vector<Case> cases = {
        {"single edge", unprepared(2, {{1, 2}}, {0.7}, {1, 2}), 0.3},
        {"series of four, terminals at the ends: 1 - p^4",
         unprepared(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {p, p, p, p}, {5, 1}), 1.0 - std::pow(p, 4)},
        {"series, heterogeneous: 1 - p1 p2 p3", unprepared(4, {{2, 1}, {3, 2}, {4, 3}}, {0.5, 0.25, 0.8}, {1, 4}),
         1.0 - 0.5 * 0.25 * 0.8},
        {"three parallel edges: q1 q2 q3", unprepared(2, {{1, 2}, {2, 1}, {1, 2}}, {0.5, 0.75, 0.9}, {1, 2}),
         0.5 * 0.25 * 0.1},
        {"6-cycle, terminals 2 apart: (1 - p^2)(1 - p^4)",
         unprepared(6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}}, std::vector<double>(6, p), {1, 3}),
         (1.0 - p * p) * (1.0 - std::pow(p, 4))},
        {"6-cycle, all terminals: 1 - p^6 - 6 q p^5",
         unprepared(6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}}, std::vector<double>(6, p), oneTo(6)),
         1.0 - std::pow(p, 6) - 6.0 * q * std::pow(p, 5)},
        {"star, all terminals: 1 - p^4",
         unprepared(5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, std::vector<double>(4, p), oneTo(5)), 1.0 - std::pow(p, 4)},
        {"bridge", unprepared(4, bridgeNetwork().edges, bridgeNetwork().probabilities, {1, 4}), 0.02152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRelativelyClose(exactUnreliability(c.network).unreliability, c.exact, 1e-13);
    }
}

TEST(FrontierEvaluatorTest, BridgeExampleFile) {
    const NetworkInput bridge = readNetwork(examplePath("bridge.txt"), InputOptions());
    expectRelativelyClose(exactUnreliability(prepareNetwork(bridge.graph, bridge.terminals)).unreliability, 0.02152,
                          1e-13);
}

TEST(FrontierEvaluatorTest, TrivialAnswersAreExact) {
    struct Case {
        std::string name;
        PreparedNetwork network;
        double exact;
    };
    PreparedNetwork joined = unprepared(2, {{1, 2}}, {0.5}, {1, 2});
    joined.status = TerminalStatus::AlwaysJoined;
    PreparedNetwork never = unprepared(2, {{1, 2}}, {0.5}, {1, 2});
    never.status = TerminalStatus::NeverJoined;
    const std::vector<Case> cases = {
        {"one terminal", unprepared(3, {{1, 2}, {2, 3}}, {0.5, 0.5}, {2}), 0.0},
        {"one terminal repeated", unprepared(3, {{1, 2}, {2, 3}}, {0.5, 0.5}, {3, 3, 3}), 0.0},
        {"a terminal without edges", unprepared(3, {{1, 2}}, {0.5}, {1, 2, 3}), 1.0},
        {"a terminal reached only by a self-loop", unprepared(3, {{1, 2}, {3, 3}}, {0.5, 0.9}, {1, 3}), 1.0},
        {"terminals joined only through a p = 0 edge", unprepared(3, {{1, 2}, {2, 3}}, {0.5, 0.0}, {1, 3}), 1.0},
        {"terminals joined by a p = 1 edge", unprepared(3, {{1, 2}, {2, 3}}, {1.0, 0.5}, {1, 2}), 0.0},
        {"status AlwaysJoined", joined, 0.0},
        {"status NeverJoined", never, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exactUnreliability(c.network).unreliability, c.exact);
    }
}

// Values near 1e-300 with full relative accuracy. For parallel edges U = q^k exactly; for a series,
// U = 1 - prod(1 - q_i) = sum q_i - O(q^2), and with q ~ 1e-300 the second order is below 1e-590.
TEST(FrontierEvaluatorTest, TinyUnreliabilitiesKeepFullRelativeAccuracy) {
    {
        SCOPED_TRACE("20 parallel edges, q = 1e-15");
        const double q = 1e-15;
        long double exact = 1.0L;
        for (int i = 0; i < 20; ++i) exact *= q;
        Edges edges(20, {1, 2});
        const PreparedNetwork network = byFailure(2, edges, std::vector<double>(20, q), {1, 2});
        expectRelativelyClose(exactUnreliability(network).unreliability, static_cast<double>(exact), 1e-14);
        // After preparation, which may fold the bundle into one edge.
        Graph graph = network.graph;
        expectRelativelyClose(exactUnreliability(prepareNetwork(graph, {1, 2})).unreliability,
                              static_cast<double>(exact), 1e-14);
    }
    {
        SCOPED_TRACE("series of three, q = 1e-300, 2e-300, 3e-300");
        const PreparedNetwork network = byFailure(4, {{1, 2}, {2, 3}, {3, 4}}, {1e-300, 2e-300, 3e-300}, {1, 4});
        const double exact = static_cast<double>(1e-300L + 2e-300L + 3e-300L);
        expectRelativelyClose(exactUnreliability(network).unreliability, exact, 1e-15);
    }
    {
        // Cuts of two edges: {1-2, 1-3} and {2-4, 3-4}; every other cut has three or more, 1e-100 times less.
        SCOPED_TRACE("bridge, every q = 1e-100: U = 2 q^2");
        const PreparedNetwork network = byFailure(4, bridgeNetwork().edges, std::vector<double>(5, 1e-100), {1, 4});
        const double exact = static_cast<double>(2.0L * 1e-100L * 1e-100L);
        expectRelativelyClose(exactUnreliability(network).unreliability, exact, 1e-15);
    }
}

TEST(FrontierEvaluatorTest, RefusesBeyondTheStateLimit) {
    const PreparedNetwork network = grid(7, 1e-3);
    const ExactResult full = exactUnreliability(network);
    EXPECT_EQ(full.frontierWidth, 8);
    ASSERT_GT(full.peakStates, 100u);

    // The limit is on the peak itself: exactly enough states pass, one fewer does not.
    const ExactResult atLimit = exactUnreliability(network, full.peakStates);
    EXPECT_EQ(atLimit.unreliability, full.unreliability);
    EXPECT_EQ(atLimit.peakStates, full.peakStates);
    for (std::size_t limit : {full.peakStates - 1, std::size_t{50}, std::size_t{0}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        try {
            exactUnreliability(network, limit);
            ADD_FAILURE() << "no ExactLimitError";
        } catch (const ExactLimitError& error) {
            EXPECT_EQ(error.stateLimit(), limit);
            EXPECT_EQ(error.maxFrontierWidth(), 8);
            EXPECT_GE(error.frontierWidth(), 0);
            EXPECT_LE(error.frontierWidth(), 8);
            EXPECT_NE(std::string(error.what()).find(std::to_string(limit)), std::string::npos);
        }
    }
}

TEST(FrontierEvaluatorTest, OrderDoesNotChangeTheAnswer) {
    const PreparedNetwork network = grid(4, 0.05);
    const double reference = exactUnreliability(network).unreliability;
    std::vector<std::size_t> order(network.graph.getEdges().size());
    for (std::size_t e = 0; e < order.size(); ++e) order[e] = e;
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 5; ++trial) {
        std::shuffle(order.begin(), order.end(), rng);
        expectRelativelyClose(exactUnreliabilityInOrder(network, order).unreliability, reference, 1e-13);
    }
}

TEST(FrontierEvaluatorTest, RejectsAnOrderThatIsNoPermutation) {
    const PreparedNetwork network = unprepared(3, {{1, 2}, {2, 3}}, {0.5, 0.5}, {1, 3});
    for (const std::vector<std::size_t>& order : {std::vector<std::size_t>{0}, std::vector<std::size_t>{0, 0},
                                                  std::vector<std::size_t>{0, 2}, std::vector<std::size_t>{1, 0, 2}}) {
        EXPECT_THROW(exactUnreliabilityInOrder(network, order), std::invalid_argument);
    }
}

// A path decided in a poor order -- every other edge first, then the rest -- keeps about all its nodes on
// the frontier at once: widths from 10 to 120 reach every key encoding (one, two, three, four and eight
// packed words, and the unpacked one). Only the first ten edges of the first pass may fail, so that the
// state count stays at most 2^10 however wide the frontier. For terminals at the ends, or all nodes,
// U = 1 - prod p_i in any order.
TEST(FrontierEvaluatorTest, WideFrontiersInEveryEncoding) {
    for (int n : {12, 24, 32, 40, 60, 122}) {
        SCOPED_TRACE("path of " + std::to_string(n) + " nodes");
        Edges edges;
        std::vector<double> q;
        std::vector<std::size_t> order;
        for (int v = 1; v < n; ++v) edges.push_back({v, v + 1});
        for (std::size_t e = 0; e < edges.size(); e += 2) order.push_back(e);
        for (std::size_t e = 1; e < edges.size(); e += 2) order.push_back(e);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const bool firstPass = e % 2 == 0;
            q.push_back(firstPass ? (e < 20 ? 0.01 + 0.001 * static_cast<double>(e) : 0.0) : 0.002);
        }
        long double reliability = 1.0L;
        for (double qe : q) reliability *= 1.0L - qe;
        const double exact = static_cast<double>(1.0L - reliability);
        for (const std::vector<int>& terminals : {std::vector<int>{1, n}, oneTo(n)}) {
            const ExactResult result = exactUnreliabilityInOrder(byFailure(n, edges, q, terminals), order);
            expectRelativelyClose(result.unreliability, exact, 1e-13);
            EXPECT_GE(result.frontierWidth, n - 2);
            EXPECT_LE(result.peakStates, 1024u);
        }
    }
}

TEST(FrontierEvaluatorTest, ChosenOrderKeepsGridFrontiersNarrow) {
    for (int side : {3, 5, 8}) {
        SCOPED_TRACE("grid " + std::to_string(side));
        EXPECT_LE(exactUnreliability(grid(side, 1e-3)).frontierWidth, side + 1);
    }
}

}  // namespace

// The progress report walks the edge order forward: every report decides more edges, its lower bound on U
// only grows and never passes the answer, and the last report has decided every edge and holds the
// answer itself. Reporting changes nothing in the answer, to the last bit.
TEST(FrontierEvaluatorTest, ProgressWalksTheOrderAndLeavesTheAnswerAlone) {
    for (const PreparedNetwork& network : {grid(6, 0.1), grid(5, 1e-3)}) {
        std::vector<ExactProgress> seen;
        ExactProgressReport report;
        report.interval = 0.0;
        report.progress = [&seen](const ExactProgress& p) { seen.push_back(p); };
        const ExactResult reported = exactUnreliability(network, kDefaultExactStateLimit, StopToken(), report);
        const ExactResult silent = exactUnreliability(network);
        EXPECT_EQ(reported.unreliability, silent.unreliability);
        ASSERT_FALSE(seen.empty());
        // With no interval, one report per edge of the order.
        EXPECT_EQ(seen.size(), seen.back().edges);
        for (std::size_t k = 0; k < seen.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(seen[k].edgesDecided, k + 1);
            EXPECT_EQ(seen[k].maxFrontierWidth, silent.frontierWidth);
            EXPECT_LE(seen[k].frontierWidth, seen[k].maxFrontierWidth);
            EXPECT_LE(seen[k].states, silent.peakStates);
            EXPECT_LE(seen[k].unreliabilityBelow, silent.unreliability * (1 + 1e-15));
            if (k == 0) continue;
            EXPECT_GE(seen[k].unreliabilityBelow, seen[k - 1].unreliabilityBelow);
            EXPECT_GT(seen[k].fractionDone, seen[k - 1].fractionDone);
            EXPECT_GE(seen[k].elapsedSeconds, seen[k - 1].elapsedSeconds);
        }
        EXPECT_EQ(seen.back().fractionDone, 1.0);
        EXPECT_NEAR(seen.back().unreliabilityBelow, silent.unreliability, 1e-15 * silent.unreliability);
        EXPECT_EQ(exactFrontierWidth(network), silent.frontierWidth);
    }
    // An answer that needs no edge decided is never reported on, and has width 0.
    PreparedNetwork joined = grid(3, 0.1);
    joined.terminals = {1, 1};
    std::size_t calls = 0;
    ExactProgressReport report;
    report.interval = 0.0;
    report.progress = [&calls](const ExactProgress&) { ++calls; };
    EXPECT_EQ(exactUnreliability(joined, kDefaultExactStateLimit, StopToken(), report).unreliability, 0.0);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(exactFrontierWidth(joined), 0);
}
