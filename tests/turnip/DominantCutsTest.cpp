// The most likely minimal cuts against every minimal cut found by enumerating all edge subsets, and their
// report's U and shares against U by enumerating all edge states.

#include "tarnwick/DominantCuts.h"

#include "support/ExactUnreliability.h"
#include "support/GridNetworks.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

bool separated(const Graph& g, const std::vector<int>& terminals, unsigned mask) {
    // Components of the edges not in mask by repeated relabelling (m is small).
    std::vector<int> label(g.getNodes().size() + 1);
    for (std::size_t v = 0; v < label.size(); ++v) label[v] = static_cast<int>(v);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t e = 0; e < g.getEdges().size(); ++e) {
            if (mask >> e & 1u) continue;
            int& a = label[static_cast<std::size_t>(g.getEdges()[e].first)];
            int& b = label[static_cast<std::size_t>(g.getEdges()[e].second)];
            if (a != b) {
                a = b = std::min(a, b);
                changed = true;
            }
        }
    }
    for (int t : terminals)
        if (label[static_cast<std::size_t>(t)] != label[static_cast<std::size_t>(terminals.front())]) return true;
    return false;
}

// Every minimal terminal-separating set of fallible edges with its probability, by enumeration. An edge
// that never works (q = 1) is down in every state and in no cut.
std::vector<DominantCut> allMinimalCuts(const Graph& g, const std::vector<int>& terminals) {
    const std::size_t m = g.getEdges().size();
    unsigned down = 0;
    for (std::size_t e = 0; e < m; ++e)
        if (g.neverWorks(e)) down |= 1u << e;
    std::vector<DominantCut> cuts;
    for (unsigned mask = 1; mask < (1u << m); ++mask) {
        if ((mask & down) || !separated(g, terminals, mask | down)) continue;
        bool minimal = true;
        for (std::size_t e = 0; e < m && minimal; ++e)
            if ((mask >> e & 1u) && separated(g, terminals, (mask & ~(1u << e)) | down)) minimal = false;
        if (!minimal) continue;
        DominantCut cut;
        cut.probability = 1.0;
        for (std::size_t e = 0; e < m; ++e) {
            if (!(mask >> e & 1u)) continue;
            cut.edges.push_back(e);
            cut.probability *= g.failureProbability(e);
        }
        cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end(), [](const DominantCut& a, const DominantCut& b) {
        return a.probability != b.probability ? a.probability > b.probability : a.edges < b.edges;
    });
    return cuts;
}

}  // namespace

TEST(DominantCuts, TheMostLikelyMinimalCutsOfSmallNetworks) {
    struct Case {
        std::string name;
        Graph graph;
        std::vector<int> terminals;
        std::size_t count;
    };
    const TestNetwork bridge = bridgeNetwork();
    std::vector<Case> cases = {
        {"bridge", bridge.graph(), bridge.terminals, 10},
        {"3x3 grid, corners, q varying", gridGraph(3, 3, [](int e) { return 0.01 * (1 + e % 3); }), {1, 9}, 6},
        {"3x4 grid, three terminals", gridGraph(3, 4, [](int e) { return 1e-3 * (1 + e % 4); }), {1, 4, 12}, 8},
        // An edge conditioned down (--fail): the cuts around it lose it, and are no less likely.
        {"3x3 grid, corners, one edge down", gridGraph(3, 3, [](int e) { return e == 0 ? 1.0 : 0.01 * (1 + e % 3); }),
         {1, 9}, 6},
    };
    for (const TestNetwork& net : oracleNetworks()) {
        if (net.name == "K4 all terminals, heterogeneous" || net.name == "wheel W5, rim and hub terminals" ||
            net.name == "triangle with loops and parallels")
            cases.push_back({net.name, net.graph(), net.terminals, 7});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DominantCut> truth = allMinimalCuts(c.graph, c.terminals);
        const std::vector<DominantCut> found = dominantCuts(c.graph, c.terminals, c.count);
        ASSERT_EQ(found.size(), std::min(c.count, truth.size()));
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].edges, truth[k].edges) << k;
            EXPECT_DOUBLE_EQ(found[k].probability, truth[k].probability) << k;
        }
    }
}

TEST(DominantCuts, NoneWhereTheTerminalsAreOneNodeOrNoneAsked) {
    const TestNetwork bridge = bridgeNetwork();
    EXPECT_TRUE(dominantCuts(bridge.graph(), {2, 2}, 5).empty());
    EXPECT_TRUE(dominantCuts(bridge.graph(), {1, 4}, 0).empty());
}

// The report lists dominantCuts' cuts, with U as enumeration gives it and each share p_k / U. A cut's
// failure separates the terminals, so no share exceeds 1; and U is at most the sum over all minimal
// cuts, so a list that holds them all has a cumulative share of at least 1.
TEST(DominantCutsReport, SharesOfTheExactUnreliability) {
    struct Case {
        std::string name;
        Graph graph;
        std::vector<int> terminals;
        std::size_t count;
        bool everyMinimalCut;
    };
    const TestNetwork bridge = bridgeNetwork();
    const std::vector<Case> cases = {
        {"bridge", bridge.graph(), bridge.terminals, 10, true},
        {"3x3 grid, corners, q varying", gridGraph(3, 3, [](int e) { return 0.01 * (1 + e % 3); }), {1, 9}, 6, false},
        {"3x4 grid, three terminals", gridGraph(3, 4, [](int e) { return 0.05 * (1 + e % 4); }), {1, 4, 12}, 200, true},
        {"3x3 grid, corners, one edge down", gridGraph(3, 3, [](int e) { return e == 0 ? 1.0 : 0.1 * (1 + e % 3); }),
         {1, 9}, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double truth = exactUnreliability(c.graph, c.terminals);
        const DominantCutsReport report = dominantCutsReport(c.graph, c.terminals, c.count, 1000);
        ASSERT_TRUE(report.unreliability.has_value());
        EXPECT_NEAR(*report.unreliability, truth, 1e-12 * truth);
        const std::vector<DominantCut> cuts = dominantCuts(c.graph, c.terminals, c.count);
        ASSERT_EQ(report.cuts.size(), cuts.size());
        ASSERT_FALSE(cuts.empty());
        double sum = 0.0;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            const RankedCut& row = report.cuts[k];
            sum += cuts[k].probability;
            EXPECT_EQ(row.cut.edges, cuts[k].edges) << k;
            EXPECT_EQ(row.cut.probability, cuts[k].probability) << k;
            ASSERT_TRUE(row.share && row.cumulativeShare) << k;
            EXPECT_NEAR(*row.share, cuts[k].probability / truth, 1e-12) << k;
            EXPECT_LE(*row.share, 1.0 + 1e-12) << k;
            EXPECT_NEAR(*row.cumulativeShare, sum / truth, 1e-12) << k;
            if (k > 0) {
                EXPECT_GE(*row.cumulativeShare, *report.cuts[k - 1].cumulativeShare) << k;
            }
        }
        EXPECT_NEAR(report.probabilitySum, sum, 1e-15);
        ASSERT_TRUE(report.probabilitySumShare.has_value());
        EXPECT_EQ(*report.probabilitySumShare, *report.cuts.back().cumulativeShare);
        if (c.everyMinimalCut) {
            EXPECT_EQ(cuts.size(), allMinimalCuts(c.graph, c.terminals).size());
            EXPECT_GE(*report.probabilitySumShare, 1.0 - 1e-12);
        }
    }
}

// Where U is unknown (beyond the state limit) or 0, the cuts are listed all the same, without shares.
TEST(DominantCutsReport, NoSharesWhereUIsUnknownOrZero) {
    struct Case {
        std::string name;
        Graph graph;
        std::vector<int> terminals;
        std::size_t exactLimit;
        std::optional<double> unreliability;
        std::size_t cuts;
    };
    const std::vector<Case> cases = {
        {"4x4 grid, one state allowed", gridGraph(4, 4, [](int e) { return 1e-3 * (1 + e % 2); }), {1, 16}, 1,
         std::nullopt, 5},
        // 1 and 2 joined by an edge that always works beside one that may fail, 2 and 3 by one that always
        // works: every cut holds a perfect edge and has probability 0.
        {"joined by perfect edges", Graph({1, 2, 3}, {{1, 2}, {1, 2}, {2, 3}, {1, 3}}, {1.0, 0.9, 1.0, 0.5}), {1, 3},
         1000, 0.0, 2},
        {"one terminal", bridgeNetwork().graph(), {2, 2}, 1000, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DominantCutsReport report = dominantCutsReport(c.graph, c.terminals, 5, c.exactLimit);
        EXPECT_EQ(report.unreliability, c.unreliability);
        const std::vector<DominantCut> cuts = dominantCuts(c.graph, c.terminals, 5);
        ASSERT_EQ(report.cuts.size(), c.cuts);
        ASSERT_EQ(cuts.size(), c.cuts);
        double sum = 0.0;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            sum += cuts[k].probability;
            EXPECT_EQ(report.cuts[k].cut.edges, cuts[k].edges) << k;
            EXPECT_FALSE(report.cuts[k].share.has_value()) << k;
            EXPECT_FALSE(report.cuts[k].cumulativeShare.has_value()) << k;
        }
        EXPECT_EQ(report.probabilitySum, sum);
        EXPECT_FALSE(report.probabilitySumShare.has_value());
    }
}

// U has no partial answer: a stop while it is evaluated leaves it out, and the cuts, found before, are
// listed without their shares.
TEST(DominantCutsReport, AStopLeavesUOutAndKeepsTheCuts) {
    StopToken stop;
    stop.requestStop();
    const Graph grid = gridGraph(5, 5, [](int) { return 0.1; });
    const DominantCutsReport report = dominantCutsReport(grid, {1, 25}, 5, 1000000, stop);
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.unreliability.has_value());
    const std::vector<DominantCut> cuts = dominantCuts(grid, {1, 25}, 5);
    ASSERT_EQ(report.cuts.size(), cuts.size());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        EXPECT_EQ(report.cuts[k].cut.edges, cuts[k].edges) << k;
        EXPECT_FALSE(report.cuts[k].share.has_value()) << k;
    }
}
