// The public curve, polynomial and importance calls: estimated curves and importances against the exact
// evaluator (every row and every listed edge within 4 of its own standard errors, fixed seeds), the
// same numbers for any thread count, the stop token, the state limit of the passes whose states carry
// many numbers, and the choice and order of the listed edges.

#include "support/GridNetworks.h"

#include "tarnwick/Curve.h"
#include "tarnwick/Exact.h"
#include "tarnwick/Importance.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Polynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

// The side x side grid corner to corner, failure probabilities cycling through three orders of
// magnitude so that the curve scales the rates unequally and the importances differ from edge to edge.
Graph mixedGrid(int side, double q0) {
    return gridGraph(side, side, [q0](int e) { return q0 * std::pow(0.1, static_cast<double>(e % 3)); });
}

Graph withFailureProbabilities(int nodes, std::vector<std::pair<int, int>> edges, std::vector<double> q) {
    std::vector<int> ids(static_cast<std::size_t>(nodes));
    std::iota(ids.begin(), ids.end(), 1);
    Graph graph(ids, std::move(edges), std::vector<double>(q.size(), 0.0));
    graph.setFailureProbabilities(std::move(q));
    return graph;
}

TEST(CurveTest, EstimatedRowsWithinFourStandardErrorsOfTheExactCurve) {
    const std::vector<int> terminals = {1, 16};
    const std::vector<double> qs = {1e-6, 1e-4, 1e-3, 0.01, 0.1, 0.3, 0.6, 1.0};
    for (double q0 : {0.05, 0.3}) {
        SCOPED_TRACE("q0 = " + std::to_string(q0));
        const Graph graph = mixedGrid(4, q0);
        CurveSettings settings;
        settings.q = qs;
        settings.exact = true;
        const CurveResult exact = unreliabilityCurve(graph, terminals, settings);
        settings.exact = false;
        settings.samples = 20000;
        settings.seed = 12;
        const CurveResult estimate = unreliabilityCurve(graph, terminals, settings);
        ASSERT_EQ(estimate.points.size(), qs.size());
        EXPECT_EQ(estimate.samples, 20000);
        for (std::size_t t = 0; t < qs.size(); ++t) {
            const CurvePoint& row = estimate.points[t];
            const double truth = exact.points[t].estimate;
            EXPECT_EQ(row.q, qs[t]);
            EXPECT_LE(std::fabs(row.estimate - truth), std::max(4.0 * row.standardError, 1e-12 * truth))
                << "q " << qs[t] << " estimate " << row.estimate << " exact " << truth;
            EXPECT_LE(row.interval95.low, row.estimate);
            EXPECT_GE(row.interval95.high, row.estimate);
            // Rare-event regime: the relative error stays bounded as U falls (no crude Monte Carlo).
            if (qs[t] < 0.5) {
                EXPECT_LT(row.relativeError, 0.05);
            }
        }
    }
}

// The curve's q is the failure probability of the least reliable edge: at that q the edges fail as the
// graph says, whichever edge comes first.
TEST(CurveTest, ReferenceIsTheLargestFallibleFailureProbability) {
    // A path 1 - 2 - 3 whose first edge is the more reliable: U = 1 - 0.99 x 0.9.
    const Graph graph = withFailureProbabilities(3, {{1, 2}, {2, 3}}, {0.01, 0.1});
    const double truth = 1.0 - 0.99 * 0.9;
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "estimated");
        CurveSettings settings;
        settings.q = {0.01, 0.1};
        settings.exact = exact;
        settings.samples = 4000;
        settings.seed = 2;
        const CurveResult curve = unreliabilityCurve(graph, {1, 3}, settings);
        EXPECT_EQ(curve.referenceQ, 0.1);
        EXPECT_NEAR(curve.points[1].estimate, truth, exact ? 1e-15 : 4.0 * curve.points[1].standardError);
        // At q = 0.01 the second edge fails with 0.01 and the first with 0.01^(ln 0.01 / ln 0.1) = 1e-4.
        const double lower = 1.0 - (1.0 - 1e-4) * 0.99;
        EXPECT_NEAR(curve.points[0].estimate, lower, exact ? 1e-15 : 4.0 * curve.points[0].standardError + 1e-15);
    }
}

TEST(CurveTest, SameNumbersForOneAndTwoThreads) {
    const Graph graph = mixedGrid(4, 0.1);
    CurveSettings settings;
    settings.q = {1e-3, 0.05, 0.4};
    settings.samples = 3000;
    settings.seed = 9;
    settings.replication = 4;
    const CurveResult one = unreliabilityCurve(graph, {1, 16}, settings);
    settings.threads = 2;
    const CurveResult two = unreliabilityCurve(graph, {1, 16}, settings);
    ASSERT_EQ(one.points.size(), two.points.size());
    for (std::size_t t = 0; t < one.points.size(); ++t) {
        EXPECT_EQ(one.points[t].estimate, two.points[t].estimate) << t;
        EXPECT_EQ(one.points[t].standardError, two.points[t].standardError) << t;
    }
}

// Every row is judged by the tally's checks: near U = 1 a row whose complement the samples cannot
// resolve is flagged, and a single sample has no standard error.
TEST(CurveTest, RowsCarryTheTallysChecks) {
    // A path of five edges: U(q) = 1 - (1 - q)^5, 1 - 1e-5 at q = 0.9.
    std::vector<std::pair<int, int>> path;
    for (int v = 1; v <= 5; ++v) path.push_back({v, v + 1});
    const Graph graph = withFailureProbabilities(6, path, std::vector<double>(5, 0.1));
    CurveSettings settings;
    settings.q = {1e-3, 0.9};
    settings.samples = 1000;
    settings.seed = 1;
    const CurveResult curve = unreliabilityCurve(graph, {1, 6}, settings);
    EXPECT_TRUE(curve.points[0].checks.complementOk());
    EXPECT_FALSE(curve.points[1].checks.passed());
    EXPECT_FALSE(curve.points[1].checks.complementOk());

    settings.samples = 1;
    const CurveResult single = unreliabilityCurve(graph, {1, 6}, settings);
    for (const CurvePoint& row : single.points) {
        EXPECT_TRUE(std::isnan(row.standardError)) << row.q;
        EXPECT_TRUE(std::isnan(row.interval95.low)) << row.q;
    }
}

TEST(CurveTest, StopEndsTheEstimateWithWhatItDrew) {
    const Graph graph = mixedGrid(5, 0.1);
    CurveSettings settings;
    settings.q = {0.01, 0.1};
    settings.samples = 10'000'000;
    settings.seed = 3;
    settings.progressInterval = 1e-9;
    int calls = 0;
    settings.progress = [&](const RunProgress&) {
        if (++calls == 3) settings.stop.requestStop();
    };
    const CurveResult curve = unreliabilityCurve(graph, {1, 25}, settings);
    EXPECT_TRUE(curve.stopped);
    EXPECT_GT(curve.samples, 0);
    EXPECT_LT(curve.samples, 10'000'000);
    for (const CurvePoint& row : curve.points) EXPECT_TRUE(std::isfinite(row.estimate));
}

// An exact pass with no partial answer throws Interrupted once the token has fired.
TEST(ExactMeasuresTest, StopInterruptsEveryExactPass) {
    const Graph graph = mixedGrid(6, 0.1);
    const std::vector<int> terminals = {1, 36};
    StopToken stop;
    stop.requestStop();
    CurveSettings curve;
    curve.q = {0.1, 0.2};
    curve.exact = true;
    curve.stop = stop;
    EXPECT_THROW(unreliabilityCurve(graph, terminals, curve), Interrupted);
    PolynomialSettings polynomial;
    polynomial.stop = stop;
    EXPECT_THROW(reliabilityPolynomial(graph, terminals, polynomial), Interrupted);
    ImportanceSettings importance;
    importance.exact = true;
    importance.stop = stop;
    EXPECT_THROW(edgeImportance(graph, terminals, importance), Interrupted);
}

// The state limit bounds memory: a state that carries one number per q, or one count per number of
// failed edges, counts for as many plain states as its numbers are worth, and a pass that would need
// more is refused before it grows.
TEST(ExactMeasuresTest, StateLimitCountsTheNumbersEachStateCarries) {
    const Graph graph = mixedGrid(6, 0.1);
    const std::vector<int> terminals = {1, 36};
    const std::size_t peak = exactUnreliability(prepareNetwork(graph, terminals, false)).peakStates;
    ASSERT_GT(peak, 20U);
    const std::size_t limit = 2 * peak;

    CurveSettings curve;
    curve.exact = true;
    curve.exactLimit = limit;
    curve.q = {0.1};
    EXPECT_NO_THROW(unreliabilityCurve(graph, terminals, curve));
    curve.q.assign(64, 0.1);  // 1 + 64 / 8 = 9 states' worth each
    EXPECT_THROW(unreliabilityCurve(graph, terminals, curve), ExactLimitError);
    // Not even one state fits: refused before anything is built.
    curve.exactLimit = 100;
    curve.q.assign(1'000'000, 0.1);
    try {
        unreliabilityCurve(graph, terminals, curve);
        ADD_FAILURE() << "a million points in 100 states";
    } catch (const ExactLimitError& error) {
        EXPECT_EQ(error.stateLimit(), 100U);
    }

    PolynomialSettings polynomial;
    polynomial.exactLimit = limit;
    try {
        reliabilityPolynomial(graph, terminals, polynomial);
        ADD_FAILURE() << "the polynomial's counts fit in twice the plain states";
    } catch (const ExactLimitError& error) {
        EXPECT_EQ(error.stateLimit(), limit);
    }
    polynomial.exactLimit = kDefaultExactStateLimit;
    const PolynomialResult counts = reliabilityPolynomial(graph, terminals, polynomial);
    EXPECT_EQ(counts.edgeCount(), graph.getEdges().size());
}

TEST(PolynomialTest, CountsAndValueOfTheBridge) {
    // The bridge: U = 2 q^2 p^3 + 8 q^3 p^2 + 5 q^4 p + q^5.
    const Graph bridge = withFailureProbabilities(4, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}, std::vector<double>(5, 0.1));
    const PolynomialResult polynomial = reliabilityPolynomial(bridge, {1, 4}, PolynomialSettings());
    EXPECT_EQ(polynomial.failureSets, (std::vector<std::string>{"0", "0", "2", "8", "5", "1"}));
    for (double q : {0.0, 1e-9, 0.1, 0.5, 1.0}) {
        const double p = 1.0 - q;
        const double u = 2 * q * q * p * p * p + 8 * q * q * q * p * p + 5 * q * q * q * q * p + std::pow(q, 5);
        EXPECT_NEAR(polynomial.unreliability(q), u, 1e-14 * std::max(u, 1e-300)) << q;
    }
    EXPECT_EQ(commonFailureProbability(bridge), 0.1);
}

TEST(ImportanceTest, ListedEdgesWithinFourStandardErrorsOfExactImportances) {
    const std::vector<int> terminals = {1, 16};
    const Graph graph = mixedGrid(4, 0.02);
    ImportanceSettings settings;
    settings.exact = true;
    const ImportanceResult exact = edgeImportance(graph, terminals, settings);
    std::vector<double> birnbaum(graph.getEdges().size()), criticality(graph.getEdges().size());
    for (const EdgeImportance& e : exact.edges) {
        birnbaum[e.edge] = e.birnbaum;
        criticality[e.edge] = e.criticality;
    }

    settings.exact = false;
    settings.top = 6;
    settings.samples = 20000;
    settings.seed = 5;
    const ImportanceResult estimate = edgeImportance(graph, terminals, settings);
    EXPECT_NEAR(estimate.unreliability, exact.unreliability, 4.0 * estimate.unreliabilityError);
    ASSERT_EQ(estimate.edges.size(), 6U);
    for (const EdgeImportance& edge : estimate.edges) {
        SCOPED_TRACE("edge " + std::to_string(edge.edge));
        EXPECT_NEAR(edge.birnbaum, birnbaum[edge.edge], 4.0 * edge.birnbaumError);
        EXPECT_NEAR(edge.criticality, criticality[edge.edge], 4.0 * edge.criticalityError);
        // The share is a ratio of two estimates: its error holds both relative errors.
        const double relative = std::hypot(edge.birnbaumError / edge.birnbaum,
                                           estimate.unreliabilityError / estimate.unreliability);
        EXPECT_NEAR(edge.criticalityError, edge.criticality * relative, 1e-12 * edge.criticalityError);
    }
    // Most important first.
    for (std::size_t k = 1; k < estimate.edges.size(); ++k)
        EXPECT_GE(estimate.edges[k - 1].birnbaum, estimate.edges[k].birnbaum) << k;
    // The four edges at the two corner terminals carry the two-edge cuts and the largest importances:
    // the selection finds them, precisely (U(e failed) far above U(e working): no cancellation).
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t edge = exact.edges[k].edge;
        const auto found = std::find_if(estimate.edges.begin(), estimate.edges.end(),
                                        [&](const EdgeImportance& e) { return e.edge == edge; });
        ASSERT_NE(found, estimate.edges.end()) << "edge " << edge << " of exact rank " << k;
        EXPECT_LT(found->birnbaumError, 0.05 * found->birnbaum);
    }
}

// The listed edges are those of largest Birnbaum importance, whatever their failure probability: an
// edge that never fails can be the most important of all, and one with a large q is not preferred for
// its large criticality share.
TEST(ImportanceTest, ListsTheLargestBirnbaumImportancesEdgesThatNeverFailIncluded) {
    struct Case {
        std::string name;
        Graph graph;
        std::vector<int> terminals;
        std::size_t top;
    };
    const std::vector<Case> cases = {
        // 1 -(never fails)- 2, then two paths 2-3-5 and 2-4-5 (q = 0.1), and 1-5 that never works:
        // I = 1 - U = 0.9639 for the first edge, 0.171 for the four path edges, U = 0.0361 for 1-5.
        {"contracted edge first", withFailureProbabilities(5, {{1, 2}, {2, 3}, {3, 5}, {2, 4}, {4, 5}, {1, 5}},
                                                           {0.0, 0.1, 0.1, 0.1, 0.1, 1.0}),
         {1, 5}, 1},
        // A 3 x 3 grid whose edges fail with 0.3, 0.03, 0.003 in turn: the edges of largest share are
        // not those of largest importance.
        {"mixed grid", mixedGrid(3, 0.3), {1, 9}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportanceSettings settings;
        settings.exact = true;
        const ImportanceResult exact = edgeImportance(c.graph, c.terminals, settings);
        const double kthLargest = exact.edges[c.top - 1].birnbaum;
        std::vector<double> birnbaum(c.graph.getEdges().size());
        for (const EdgeImportance& e : exact.edges) birnbaum[e.edge] = e.birnbaum;

        settings.exact = false;
        settings.top = c.top;
        settings.samples = 4000;
        settings.seed = 11;
        const ImportanceResult estimate = edgeImportance(c.graph, c.terminals, settings);
        ASSERT_EQ(estimate.edges.size(), c.top);
        EXPECT_EQ(estimate.edges.front().edge, exact.edges.front().edge);
        for (const EdgeImportance& e : estimate.edges) {
            EXPECT_GE(birnbaum[e.edge], 0.9 * kthLargest) << "edge " << e.edge;
            // The reductions settle the first network exactly: an error of 0.
            EXPECT_NEAR(e.birnbaum, birnbaum[e.edge], std::max(4.0 * e.birnbaumError, 1e-12)) << "edge " << e.edge;
        }
    }
}

TEST(ImportanceTest, SameNumbersForOneAndTwoThreadsAndNoneWithoutSamples) {
    const Graph graph = mixedGrid(4, 0.05);
    ImportanceSettings settings;
    settings.top = 3;
    settings.samples = 2000;
    settings.seed = 21;
    const ImportanceResult one = edgeImportance(graph, {1, 16}, settings);
    settings.threads = 2;
    const ImportanceResult two = edgeImportance(graph, {1, 16}, settings);
    EXPECT_EQ(one.unreliability, two.unreliability);
    ASSERT_EQ(one.edges.size(), two.edges.size());
    for (std::size_t k = 0; k < one.edges.size(); ++k) {
        EXPECT_EQ(one.edges[k].edge, two.edges[k].edge);
        EXPECT_EQ(one.edges[k].birnbaum, two.edges[k].birnbaum);
        EXPECT_EQ(one.edges[k].criticalityError, two.edges[k].criticalityError);
    }

    settings.samples = 0;
    const ImportanceResult none = edgeImportance(graph, {1, 16}, settings);
    EXPECT_TRUE(std::isnan(none.unreliability));
    for (const EdgeImportance& e : none.edges) EXPECT_TRUE(std::isnan(e.birnbaum));
}

}  // namespace
