// The Turnip curve (one set of birth orders for every q) and the importance estimates against the exact
// evaluator: every row and every selected edge within 4 of its own standard errors. Fixed seeds.

#include "exact/EdgeImportance.h"
#include "exact/ReliabilityCurve.h"
#include "tarnwick/NetworkPreparation.h"
#include "turnip/ImportanceEstimate.h"
#include "turnip/TurnipCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

// The 4 x 4 grid corner to corner, failure probabilities cycling through three orders of magnitude so
// that the curve scales the rates unequally and the importances differ from edge to edge.
Graph mixedGrid(int side, double q0) {
    std::vector<std::pair<int, int>> edges;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const int v = r * side + c + 1;
            if (c + 1 < side) edges.push_back({v, v + 1});
            if (r + 1 < side) edges.push_back({v, v + side});
        }
    }
    std::vector<int> nodes(static_cast<std::size_t>(side * side));
    std::iota(nodes.begin(), nodes.end(), 1);
    std::vector<double> q(edges.size());
    for (std::size_t e = 0; e < q.size(); ++e) q[e] = q0 * std::pow(0.1, static_cast<double>(e % 3));
    Graph graph(nodes, edges, std::vector<double>(edges.size(), 0.0));
    graph.setFailureProbabilities(q);
    return graph;
}

RandomStream seeded(std::uint64_t seed) {
    RandomStream stream;
    stream.reproducible = true;
    stream.seed = seed;
    return stream;
}

TEST(TurnipCurveTest, EveryRowWithinFourStandardErrorsOfTheExactCurve) {
    const std::vector<int> terminals = {1, 16};
    for (double q0 : {0.05, 0.3}) {
        SCOPED_TRACE("q0 = " + std::to_string(q0));
        const Graph graph = mixedGrid(4, q0);
        const PreparedNetwork network = prepareNetwork(graph, terminals, false);
        const CurveEdges edges = curveEdgesOf(network.graph);
        const std::vector<double> qs = {1e-6, 1e-4, 1e-3, 0.01, 0.1, 0.3, 0.6, 1.0};
        const ExactCurve exact = exactCurve(network, qs, edges);
        SimTools random(seeded(12));
        const CurveEstimate estimate = estimateCurve(network, qs, edges, 20000, random);
        ASSERT_EQ(estimate.points.size(), qs.size());
        for (std::size_t t = 0; t < qs.size(); ++t) {
            const CurvePointEstimate& row = estimate.points[t];
            EXPECT_EQ(row.q, qs[t]);
            EXPECT_LE(std::fabs(row.mean - exact.unreliability[t]),
                      std::max(4.0 * row.standardError, 1e-12 * exact.unreliability[t]))
                << "q " << qs[t] << " mean " << row.mean << " exact " << exact.unreliability[t];
            EXPECT_LE(row.low, row.mean);
            EXPECT_GE(row.high, row.mean);
            // Rare-event regime: the relative error must stay bounded as U falls (no crude Monte Carlo).
            if (qs[t] < 0.5) {
                EXPECT_LT(row.relativeError(), 0.05);
            }
        }
    }
}

TEST(ImportanceEstimateTest, SelectedEdgesWithinFourStandardErrorsOfExactImportances) {
    const std::vector<int> terminals = {1, 16};
    const Graph graph = mixedGrid(4, 0.02);
    PreparedNetwork raw;
    raw.graph = graph;
    raw.terminals = terminals;
    const ExactImportance exact = exactImportance(raw);

    TurnipImportanceSettings settings;
    settings.top = 6;
    settings.screeningSamples = 20000;
    settings.samples = 20000;
    settings.stream = seeded(5);
    const TurnipImportance estimate = estimateImportance(graph, terminals, settings);
    EXPECT_NEAR(estimate.unreliability, exact.unreliability, 4.0 * estimate.unreliabilityError);
    ASSERT_EQ(estimate.edges.size(), 6U);
    for (const EdgeImportanceEstimate& edge : estimate.edges) {
        SCOPED_TRACE("edge " + std::to_string(edge.edge));
        EXPECT_NEAR(edge.birnbaum, exact.birnbaum[edge.edge], 4.0 * edge.birnbaumError);
        EXPECT_NEAR(edge.criticality, exact.criticality[edge.edge], 4.0 * edge.criticalityError);
    }
    // The four edges at the two corner terminals carry the two-edge cuts: the selection must find them,
    // and their estimates are precise (U(e failed) far above U(e working): no cancellation).
    std::vector<std::size_t> byExact(graph.getEdges().size());
    std::iota(byExact.begin(), byExact.end(), 0);
    std::sort(byExact.begin(), byExact.end(),
              [&](std::size_t a, std::size_t b) { return exact.criticality[a] > exact.criticality[b]; });
    for (std::size_t k = 0; k < 4; ++k) {
        const auto found = std::find_if(estimate.edges.begin(), estimate.edges.end(),
                                        [&](const EdgeImportanceEstimate& e) { return e.edge == byExact[k]; });
        ASSERT_NE(found, estimate.edges.end()) << "edge " << byExact[k] << " of exact rank " << k;
        EXPECT_LT(found->birnbaumError, 0.05 * found->birnbaum);
    }
}

}  // namespace
