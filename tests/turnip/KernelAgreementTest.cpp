// The fast merge kernel against the reference on random multigraphs: self-loops, parallel edges,
// isolated nodes, repeated terminals, rates of very different sizes, birth orders both drawn as a run
// draws them and shuffled uniformly.

#include "TurnipTestSupport.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace tarnwick;

namespace {

TEST(KernelAgreementTest, FastMatchesReferenceOnRandomMultigraphs) {
    std::mt19937_64 gen(20240611);
    auto uniformInt = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SimTools utils(RandomStream{true, 99, 0});
    ReferenceTurnip turnip;
    int multiStage = 0;

    for (int trial = 0; trial < 3000; ++trial) {
        const int n = uniformInt(1, 12);
        const int m = uniformInt(1, 30);
        std::vector<int> nodes;
        for (int v = 1; v <= n; ++v) nodes.push_back(v);
        std::vector<std::pair<int, int>> edges;
        std::vector<double> p;
        for (int e = 0; e < m; ++e) {
            edges.push_back({uniformInt(1, n), uniformInt(1, n)});
            const int kind = uniformInt(0, 9);
            p.push_back(kind == 0 ? 1e-9 * unit(gen) : kind == 1 ? 1.0 - 1e-9 : 0.01 + 0.98 * unit(gen));
        }
        std::vector<int> terminals;
        const int T = uniformInt(1, n + 1);
        for (int t = 0; t < T; ++t) terminals.push_back(uniformInt(1, n));
        Graph graph(nodes, edges, p);

        std::vector<ReferenceTurnip::HelperStr> helper;
        double L = 0.0;
        turnip.buildEdgeRecords(graph, helper, L);
        // One process per kernel serves all orders of a graph, so that resets are exercised as well.
        MergeProcess fullScan(mergeNetworkOf(graph, terminals, MergeKernel::FullScan));
        MergeProcess lists(mergeNetworkOf(graph, terminals, MergeKernel::IncidenceLists));
        std::vector<double> reference, fast;

        for (int order = 0; order < 4; ++order) {
            if (order % 2 == 0)
                turnip.drawBirthTimes(helper, utils);
            else
                std::shuffle(helper.begin(), helper.end(), gen);
            turnip.stageRates(helper, fullScan, reference);
            turnip.stageRates(helper, lists, fast);

            ASSERT_EQ(fast.size(), reference.size()) << "trial " << trial << " order " << order;
            for (std::size_t i = 0; i < fast.size(); ++i) {
                ASSERT_NEAR(fast[i], reference[i], 1e-12 * L)
                    << "trial " << trial << " order " << order << " stage " << i;
            }
            if (fast.size() > 2) ++multiStage;
        }
    }
    // The comparison means little if most processes stop at the first birth.
    EXPECT_GT(multiStage, 3000);
}

}  // namespace
