// The most likely minimal cuts against every minimal cut found by enumerating all edge subsets.

#include "tarnwick/DominantCuts.h"

#include "support/GridNetworks.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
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
