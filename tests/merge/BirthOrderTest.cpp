// Birth orders drawn from birth times, against the merge process that replays them: the births end at
// the join (or run out where it never comes), the stages number as the process's, every stage's lower
// bound lies below the process's exact stage rate, and the order's tail bound lies above the exact
// tail of those rates. Networks with parallel edges, self-loops, heterogeneous and zero rates, a part
// the terminals cannot reach, and several terminals.

#include "merge/BirthOrder.h"
#include "merge/MergeProcess.h"
#include "support/GridNetworks.h"
#include "tools/HypoexponentialTail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

struct Case {
    std::string name;
    int nodes;
    std::vector<std::pair<int, int>> edges;
    std::vector<double> q;  // per edge; lambda = -ln q
    std::vector<int> terminals;
    bool joins;  // the terminals join in every order
    bool hasLoops = false;
};

Case grid(const std::string& name, int side, double q, std::vector<int> terminals) {
    const Graph g = gridGraph(side, side, [q](int) { return q; });
    Case c{name, side * side, g.getEdges(), {}, std::move(terminals), true};
    c.q.assign(c.edges.size(), q);
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> list = {
        grid("12 x 12 grid, corners, q = 1e-3", 12, 1e-3, {1, 144}),
        grid("30 x 30 grid, corners, q = 1e-2", 30, 1e-2, {1, 900}),
        grid("8 x 8 grid, all terminals, q = 0.1", 8, 0.1, {}),
        // Parallel edges, a self-loop and rates over six decades.
        {"multigraph, heterogeneous q",
         5,
         {{1, 2}, {1, 2}, {2, 3}, {3, 3}, {3, 4}, {2, 4}, {4, 5}, {1, 5}, {3, 5}, {5, 5}},
         {0.5, 0.9, 1e-3, 0.2, 1e-6, 0.3, 0.05, 0.7, 1e-4, 0.5},
         {1, 4},
         true,
         true},
        // Node 6-7 is a part of the graph without terminals, and edge 3-4 never works (q = 1, rate 0):
        // the positive-rate graph has three components, and the terminals never join through 3-4.
        {"unreachable part and a zero-rate edge",
         7,
         {{1, 2}, {2, 3}, {1, 3}, {3, 4}, {4, 5}, {6, 7}},
         {0.1, 0.2, 0.3, 1.0, 0.1, 0.4},
         {1, 5},
         false},
    };
    for (int v = 1; v <= 64; ++v) list[2].terminals.push_back(v);
    return list;
}

TEST(BirthOrder, BoundsHoldAgainstTheReplayedMergeProcess) {
    int settledSomewhere = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<double> rates;
        for (double q : c.q) rates.push_back(-std::log(q));
        auto net = std::make_shared<const MergeNetwork>(c.nodes, c.edges, rates, c.terminals);
        BirthOrder order(net);
        MergeProcess process(net);
        SimTools random(RandomStream{true, 17, 0, 0});
        for (int draw = 0; draw < 200; ++draw) {
            order.draw(random);
            EXPECT_EQ(order.joined(), c.joins);
            process.reset();
            std::vector<double> nu{process.currentRate()};
            Birth last = Birth::Skipped;
            for (std::size_t i = 0; i < order.births().size(); ++i) {
                last = process.birth(order.births()[i]);
                // Nothing is taken after the joining birth.
                if (last == Birth::Joined) {
                    EXPECT_EQ(i + 1, order.births().size());
                    break;
                }
                if (last == Birth::Merged) nu.push_back(process.currentRate());
            }
            EXPECT_EQ(last == Birth::Joined, order.joined());
            if (!order.joined()) {
                EXPECT_EQ(order.logTailBound(), 0.0);
                continue;
            }
            ASSERT_EQ(order.stageCount(), nu.size());
            const std::vector<double>& lower = order.stageLowerBounds();
            for (std::size_t i = 0; i < nu.size(); ++i) ASSERT_LE(lower[i], nu[i]) << "stage " << i;
            // Without self-loops the first stage's bound is exact: every node a singleton, every edge
            // counted twice.
            if (!c.hasLoops) {
                EXPECT_NEAR(lower[0], nu[0], 1e-9 * nu[0]);
            }
            const double logBound = order.logTailBound();
            EXPECT_LE(logBound, 0.0);
            const double tail = hypoexponentialTail(nu, TailKernel::Fast);
            if (tail > 0.0) {
                EXPECT_GE(logBound, std::log(tail) - 1e-9);
            }
            if (logBound < std::log(1e-30)) ++settledSomewhere;
        }
    }
    // The bound is not vacuous: on the larger grids it settles orders far below any window of interest.
    EXPECT_GT(settledSomewhere, 60);
}

// The full-scan kernel's stage rates are running differences that may drift below the exact sums, so
// no bound is claimed for it.
TEST(BirthOrder, NoBoundWhereStageRatesAreRunningDifferences) {
    const Graph g = gridGraph(12, 12, [](int) { return 1e-3; });
    std::vector<double> rates(g.getEdges().size(), -std::log(1e-3));
    auto net = std::make_shared<const MergeNetwork>(144, g.getEdges(), rates, std::vector<int>{1, 144},
                                                    MergeKernel::FullScan);
    BirthOrder order(net);
    SimTools random(RandomStream{true, 3, 0, 0});
    order.draw(random);
    ASSERT_TRUE(order.joined());
    EXPECT_EQ(order.logTailBound(), 0.0);
}

}  // namespace
