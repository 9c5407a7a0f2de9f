// The evaluations that share the frontier program's structure -- curves over q, the reliability
// polynomial's counts, every edge's importance -- against independent truth: enumeration of all 2^m edge
// states on random small multigraphs, separate single-q evaluations, and U(e failed) - U(e working).

#include "exact/EdgeImportance.h"
#include "tarnwick/Exact.h"
#include "exact/ReliabilityCurve.h"
#include "exact/ReliabilityPolynomial.h"

#include "tarnwick/NetworkPreparation.h"
#include "support/ExactUnreliability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

using Edges = std::vector<std::pair<int, int>>;
using boost::multiprecision::mpz_int;

std::vector<int> oneTo(int n) {
    std::vector<int> nodes(static_cast<std::size_t>(n));
    std::iota(nodes.begin(), nodes.end(), 1);
    return nodes;
}

struct Case {
    int n = 0;
    Edges edges;
    std::vector<double> q;
    std::vector<int> terminals;

    Graph graph() const {
        Graph g(oneTo(n), edges, std::vector<double>(q.size(), 0.0));
        g.setFailureProbabilities(q);
        return g;
    }
    PreparedNetwork network() const {
        PreparedNetwork network;
        network.graph = graph();
        network.terminals = terminals;
        return network;
    }
};

// Up to 7 nodes and 13 edges, self-loops and parallel edges on purpose, failure probabilities spread
// over several orders of magnitude with some exact 0 and 1, terminals repeated at times.
Case randomCase(std::mt19937_64& rng) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Case c;
    c.n = uniform(2, 7);
    const int m = uniform(c.n - 1, 13);
    for (int e = 0; e < m; ++e) {
        if (!c.edges.empty() && uniform(0, 4) == 0)
            c.edges.push_back(c.edges[static_cast<std::size_t>(uniform(0, e - 1))]);
        else
            c.edges.push_back({uniform(1, c.n), uniform(1, c.n)});
        const int kind = uniform(0, 19);
        double q = std::pow(10.0, std::uniform_real_distribution<double>(-4.0, -0.1)(rng));
        if (kind == 0) q = 0.0;
        if (kind == 1) q = 1.0;
        c.q.push_back(q);
    }
    const int k = uniform(2, std::min(c.n, 4) + 1);
    for (int i = 0; i < k; ++i) c.terminals.push_back(uniform(1, c.n));
    return c;
}

Case grid(int side, double q) {
    Case c;
    c.n = side * side;
    for (int r = 0; r < side; ++r) {
        for (int col = 0; col < side; ++col) {
            const int v = r * side + col + 1;
            if (col + 1 < side) c.edges.push_back({v, v + 1});
            if (r + 1 < side) c.edges.push_back({v, v + side});
        }
    }
    c.q.assign(c.edges.size(), q);
    c.terminals = {1, c.n};
    return c;
}

void expectRelativelyClose(double value, double exact, double tolerance) {
    if (exact == 0.0)
        EXPECT_EQ(value, 0.0);
    else
        EXPECT_LE(std::fabs(value - exact), tolerance * exact) << "value " << value << " exact " << exact;
}

// The number of i-edge failure sets that leave the terminals apart, by enumeration.
std::vector<mpz_int> enumeratedCounts(const Case& c) {
    const std::size_t m = c.edges.size();
    std::vector<mpz_int> counts(m + 1, mpz_int(0));
    for (std::uint32_t failed = 0; failed < (1U << m); ++failed) {
        std::vector<int> root(static_cast<std::size_t>(c.n) + 1);
        std::iota(root.begin(), root.end(), 0);
        auto find = [&](int x) {
            while (root[static_cast<std::size_t>(x)] != x) x = root[static_cast<std::size_t>(x)];
            return x;
        };
        for (std::size_t e = 0; e < m; ++e) {
            if (!((failed >> e) & 1U)) root[static_cast<std::size_t>(find(c.edges[e].first))] = find(c.edges[e].second);
        }
        bool apart = false;
        for (int t : c.terminals) apart = apart || find(t) != find(c.terminals.front());
        if (apart) counts[static_cast<std::size_t>(__builtin_popcount(failed))] += 1;
    }
    return counts;
}

TEST(ReliabilityCurveTest, EveryPointMatchesEnumerationOfTheScaledNetwork) {
    std::mt19937_64 rng(20261217);
    const std::vector<double> qs = {1e-9, 1e-4, 0.01, 0.2, 0.5, 0.9, 1.0};
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Case c = randomCase(rng);
        const Graph graph = c.graph();
        const CurveEdges curveEdges = curveEdgesOf(graph);
        const ExactCurve curve = exactCurve(c.network(), qs, curveEdges);
        ASSERT_EQ(curve.unreliability.size(), qs.size());
        for (std::size_t t = 0; t < qs.size(); ++t) {
            std::vector<double> q(c.q.size());
            for (std::size_t e = 0; e < q.size(); ++e) {
                double p = 0.0;
                curvePoint(qs[t], curveEdges.exponents.empty() ? 1.0 : curveEdges.exponents[e], q[e], p);
            }
            Case scaled = c;
            scaled.q = q;
            expectRelativelyClose(curve.unreliability[t], exactUnreliability(scaled.graph(), c.terminals), 1e-11);
        }
    }
}

// The graph as given is the point q = the largest failure probability below 1.
TEST(ReliabilityCurveTest, ReferencePointIsTheGraphItself) {
    Case c = grid(4, 0.0);
    for (std::size_t e = 0; e < c.q.size(); ++e) c.q[e] = e % 3 == 0 ? 0.02 : (e % 3 == 1 ? 1e-3 : 1e-5);
    const CurveEdges curveEdges = curveEdgesOf(c.graph());
    ASSERT_EQ(curveEdges.exponents.size(), c.q.size());
    const ExactCurve curve = exactCurve(c.network(), {0.02}, curveEdges);
    expectRelativelyClose(curve.unreliability[0], exactUnreliability(c.network()).unreliability, 1e-12);
    EXPECT_TRUE(curveEdgesOf(grid(4, 0.3).graph()).exponents.empty());
}

// The least reliable edge may have p = 1e-20, whose q rounds to 1: the curve's reference is then taken
// from its rate -ln q = 1e-20 (from q itself, ln q_ref = 0 made every exponent and every point NaN).
TEST(ReliabilityCurveTest, ReferenceAndExponentsKeepTinyWorkingProbabilities) {
    const Graph referenceTiny({1, 2}, {{1, 2}, {1, 2}}, {1e-20, 0.5});
    const CurveEdges a = curveEdgesOf(referenceTiny);
    EXPECT_EQ(a.referenceRate, 1e-20);
    ASSERT_EQ(a.exponents.size(), 2u);
    EXPECT_EQ(a.exponents[0], 1.0);
    EXPECT_NEAR(a.exponents[1], std::log(2.0) / 1e-20, 1e-12 * a.exponents[1]);

    // Two such edges share q = 1 in double, yet one is born twice as fast: not a uniform curve.
    const Graph twoTiny({1, 2}, {{1, 2}, {1, 2}}, {2e-20, 1e-20});
    const CurveEdges b = curveEdgesOf(twoTiny);
    ASSERT_EQ(b.exponents.size(), 2u);
    EXPECT_NEAR(b.exponents[0], 2.0, 1e-15);
    EXPECT_EQ(b.exponents[1], 1.0);
    double failure = 0.0, working = 0.0;
    curvePoint(0.25, b.exponents[0], failure, working);
    EXPECT_NEAR(working, 15.0 / 16.0, 1e-15);
}

// Twenty log-spaced q on the 7 x 7 grid against twenty separate evaluations, down to U near 1e-200.
TEST(ReliabilityCurveTest, GridCurveMatchesSeparateEvaluations) {
    std::vector<double> qs;
    for (int t = 0; t < 20; ++t) qs.push_back(std::pow(10.0, -100.0 + t * 99.0 / 19.0));
    const ExactCurve curve = exactCurve(grid(7, 0.5).network(), qs, CurveEdges{});
    for (std::size_t t = 0; t < qs.size(); ++t) {
        SCOPED_TRACE("q = " + std::to_string(qs[t]));
        expectRelativelyClose(curve.unreliability[t], exactUnreliability(grid(7, qs[t]).network()).unreliability,
                              1e-12);
    }
}

TEST(ReliabilityPolynomialTest, CountsMatchEnumerationOnRandomMultigraphs) {
    std::mt19937_64 rng(7151);
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Case c = randomCase(rng);
        const ReliabilityPolynomial polynomial = failureSetCounts(c.graph(), c.terminals);
        const std::vector<mpz_int> expected = enumeratedCounts(c);
        ASSERT_EQ(polynomial.failureSets.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(polynomial.failureSets[i], expected[i]) << i;
    }
}

TEST(ReliabilityPolynomialTest, GridPolynomialGivesTheEvaluatorsU) {
    const ReliabilityPolynomial polynomial = failureSetCounts(grid(6, 0.5).graph(), {1, 36});
    ASSERT_EQ(polynomial.edgeCount(), 60U);
    // Two edge failures at a corner separate it; nothing smaller does.
    EXPECT_EQ(polynomial.failureSets[0], 0);
    EXPECT_EQ(polynomial.failureSets[1], 0);
    EXPECT_EQ(polynomial.failureSets[2], 2);
    EXPECT_EQ(polynomial.failureSets[60], 1);
    for (double q : {1e-200, 1e-3, 0.1, 0.5, 0.99}) {
        expectRelativelyClose(polynomial.unreliability(q), exactUnreliability(grid(6, q).network()).unreliability,
                              1e-12);
    }
}

TEST(ReliabilityPolynomialTest, RefusedAtTheStateLimitLikeTheEvaluator) {
    EXPECT_THROW(failureSetCounts(grid(8, 0.5).graph(), {1, 64}, 50), ExactLimitError);
    EXPECT_THROW(exactImportance(grid(8, 0.1).network(), 50), ExactLimitError);
    EXPECT_THROW(exactCurve(grid(8, 0.1).network(), {0.1}, CurveEdges{}, 50), ExactLimitError);
}

// I_e = U(e failed) - U(e working), both by enumeration; edges that never work and never fail included.
TEST(EdgeImportanceTest, MatchesEnumerationOfBothConditionalNetworks) {
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Case c = randomCase(rng);
        const ExactImportance importance = exactImportance(c.network());
        const double u = exactUnreliability(c.graph(), c.terminals);
        expectRelativelyClose(importance.unreliability, u, 1e-12);
        for (std::size_t e = 0; e < c.q.size(); ++e) {
            Case failed = c, working = c;
            failed.q[e] = 1.0;
            working.q[e] = 0.0;
            const double expected =
                exactUnreliability(failed.graph(), c.terminals) - exactUnreliability(working.graph(), c.terminals);
            EXPECT_NEAR(importance.birnbaum[e], expected, 1e-13 + 1e-10 * std::fabs(expected)) << "edge " << e;
            if (u > 0.0) {
                EXPECT_NEAR(importance.criticality[e], c.q[e] * expected / u, 1e-9) << "edge " << e;
            }
        }
    }
}

// Rare failures, U near 2e-12. An importance is a difference of conditional unreliabilities, computed
// as such on both sides, so the two agree to roundings of U(e failed), not of I_e itself.
TEST(EdgeImportanceTest, GridImportancesAgreeWithConditionalEvaluations) {
    const Case c = grid(5, 1e-6);
    const ExactImportance importance = exactImportance(c.network());
    double shares = 0.0;
    for (std::size_t e = 0; e < c.q.size(); ++e) {
        Case failed = c, working = c;
        failed.q[e] = 1.0;
        working.q[e] = 0.0;
        const double whenFailed = exactUnreliability(failed.network()).unreliability;
        const double expected = whenFailed - exactUnreliability(working.network()).unreliability;
        EXPECT_NEAR(importance.birnbaum[e], expected, 1e-9 * expected + 1e-12 * whenFailed) << "edge " << e;
        shares += importance.criticality[e];
    }
    // At small q, U is carried by the two-edge corner cuts: each of their four edges has share near 1/2.
    EXPECT_NEAR(importance.criticality[0], 0.5, 1e-3);
    EXPECT_GT(shares, 1.9);
}

}  // namespace
