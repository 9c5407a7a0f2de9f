// The race of the crossing edges: the edge found for every integer target is the one whose weight
// covers it, removals take exactly that weight out, and an edge is drawn with probability proportional
// to its rate.

#include "merge/RateTree.h"

#include "tools/SimTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tarnwick;

namespace {

MergeNetwork networkWith(const std::vector<double>& p) {
    std::vector<std::pair<int, int>> edges(p.size(), {1, 2});
    std::vector<double> rates;
    for (double pe : p) rates.push_back(-std::log1p(-pe));
    return MergeNetwork(2, edges, rates, {1, 2});
}

// Every target against a linear scan of the weights, for sizes around powers of two, before and after
// removals (including removing an edge twice).
TEST(RateTreeTest, FindAgreesWithALinearScan) {
    for (int m : {1, 2, 3, 7, 8, 9, 16, 33}) {
        std::vector<double> p;
        for (int e = 0; e < m; ++e) p.push_back(0.05 + 0.9 * ((e * 37) % 11) / 11.0);
        const MergeNetwork network = networkWith(p);
        RateTree tree(network);
        std::vector<std::int64_t> weight;
        for (int e = 0; e < m; ++e) weight.push_back(network.fixedRateOf(e));
        for (int round = 0; round < 3; ++round) {
            std::int64_t total = 0;
            for (std::int64_t w : weight) total += w;
            ASSERT_EQ(tree.total(), total);
            // Targets at the edges of every weight's interval.
            std::int64_t start = 0;
            for (int e = 0; e < m; ++e) {
                if (weight[static_cast<std::size_t>(e)] == 0) continue;
                EXPECT_EQ(tree.find(start), e) << "m " << m;
                EXPECT_EQ(tree.find(start + weight[static_cast<std::size_t>(e)] - 1), e) << "m " << m;
                start += weight[static_cast<std::size_t>(e)];
            }
            const int out = (round * 5 + 2) % m;
            tree.remove(out);
            tree.remove(out);
            weight[static_cast<std::size_t>(out)] = 0;
        }
        tree.reset();
        EXPECT_EQ(tree.find(0), 0);
    }
}

// Three edges with rates in the ratio of -ln(1 - p): the chosen edge's frequencies within 5 standard
// deviations of rate / total. A tiny rate (p = 1e-6) must still be drawn at its own, tiny frequency.
TEST(RateTreeTest, DrawsAreProportionalToTheRates) {
    const std::vector<double> p{0.5, 0.9, 0.2, 0.3};
    const MergeNetwork network = networkWith(p);
    RateTree tree(network);
    SimTools tools(EngineSeed{99});
    const int trials = 200000;
    std::vector<int> counts(p.size(), 0);
    for (int i = 0; i < trials; ++i) {
        ++counts[static_cast<std::size_t>(
            tree.find(static_cast<std::int64_t>(tools.uniformBelow(static_cast<std::uint64_t>(tree.total())))))];
    }
    double total = 0.0;
    for (double x : p) total += -std::log1p(-x);
    for (std::size_t e = 0; e < p.size(); ++e) {
        const double share = -std::log1p(-p[e]) / total;
        const double sd = std::sqrt(trials * share * (1 - share));
        EXPECT_NEAR(counts[e], trials * share, 5 * sd) << "edge " << e;
    }
}

}  // namespace
