// The merge process on birth orders set by hand, where the stage rates are known: each expected stage
// is the total rate of the edges that still cross between components at that point.

#include "TurnipTestSupport.h"
#include "support/TestNetworks.h"
#include "tools/HypoexponentialTail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace tarnwick;

namespace {

struct StageCase {
    std::string name;
    int nodeCount;
    std::vector<std::pair<int, int>> edges;
    std::vector<double> probabilities;
    std::vector<int> terminals;
    std::vector<int> order;                          // edge indices in birth order
    std::vector<std::vector<int>> crossingPerStage;  // edges whose rates make up each stage rate
    double value;                                    // expected sample value; < 0: not checked
};

const std::vector<std::pair<int, int>> kBridge{{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}};
const std::vector<double> kBridgeP(5, 0.9);

std::vector<StageCase> stageCases() {
    return {
        // (1,2) then (2,4): rates (L, 0.8 L), value 5e-4 - 4e-5.
        {"BridgeTwoStages", 4, kBridge, kBridgeP, {1, 4}, {0, 3, 1, 2, 4}, {{0, 1, 2, 3, 4}, {1, 2, 3, 4}}, 0.00046},
        // (1,3) makes (2,3) internal, so (2,3) is skipped and (2,4) joins: (L, 0.8 L, 0.4 L).
        {"BridgeInternalSkipped",
         4,
         kBridge,
         kBridgeP,
         {1, 4},
         {0, 1, 2, 3, 4},
         {{0, 1, 2, 3, 4}, {1, 2, 3, 4}, {3, 4}},
         0.03286},
        // The first birth joins the terminals: (L) alone, value prod(1 - p) = 1e-5.
        {"JoinedByFirstBirth", 4, kBridge, kBridgeP, {1, 2}, {0, 1, 2, 3, 4}, {{0, 1, 2, 3, 4}}, 1e-5},
        {"SingleTerminal", 4, kBridge, kBridgeP, {3}, {2, 0, 1, 3, 4}, {{0, 1, 2, 3, 4}}, 1e-5},
        {"TerminalListNamesOneNode", 4, kBridge, kBridgeP, {2, 2}, {4, 0, 1, 2, 3}, {{0, 1, 2, 3, 4}}, 1e-5},
        // The second parallel edge leaves together with the first.
        {"ParallelEdges", 3, {{1, 2}, {2, 1}, {2, 3}}, {0.6, 0.5, 0.7}, {1, 3}, {0, 2, 1}, {{0, 1, 2}, {2}}, -1.0},
        {"ParallelEdgeBornInternal",
         3,
         {{1, 2}, {2, 1}, {2, 3}},
         {0.6, 0.5, 0.7},
         {1, 3},
         {0, 1, 2},
         {{0, 1, 2}, {2}},
         -1.0},
        // A self-loop born first has a stage of its own; every self-loop leaves then.
        {"SelfLoopBornFirst",
         3,
         {{1, 1}, {1, 2}, {3, 3}, {2, 3}},
         {0.5, 0.6, 0.7, 0.8},
         {1, 3},
         {0, 1, 2, 3},
         {{0, 1, 2, 3}, {1, 3}, {3}},
         -1.0},
        {"TwoSelfLoopsBornFirst",
         3,
         {{1, 1}, {1, 2}, {3, 3}, {2, 3}},
         {0.5, 0.6, 0.7, 0.8},
         {1, 3},
         {0, 2, 1, 3},
         {{0, 1, 2, 3}, {1, 3}, {3}},
         -1.0},
        // Born after the first merge, the self-loops are already gone.
        {"SelfLoopAfterMerge",
         3,
         {{1, 1}, {1, 2}, {3, 3}, {2, 3}},
         {0.5, 0.6, 0.7, 0.8},
         {1, 3},
         {1, 0, 2, 3},
         {{0, 1, 2, 3}, {3}},
         -1.0},
        // No edge joins the terminals: every edge is used and the last stage rate is 0, value 1.
        {"NeverJoined", 4, {{1, 2}, {3, 4}}, {0.5, 0.6}, {1, 3}, {1, 0}, {{0, 1}, {0}, {}}, 1.0},
        // Three terminals: the merge of 1 and 4 alone is not enough.
        {"ThreeTerminals",
         4,
         {{1, 4}, {4, 2}, {2, 3}, {1, 3}},
         {0.3, 0.4, 0.5, 0.6},
         {1, 4, 3},
         {0, 2, 3, 1},
         {{0, 1, 2, 3}, {1, 2, 3}, {1, 3}},
         -1.0},
    };
}

class StageRatesTest : public testing::TestWithParam<NamedKernel> {};

TEST_P(StageRatesTest, HandSetOrdersGiveTheCrossingTotals) {
    for (const StageCase& c : stageCases()) {
        SCOPED_TRACE(c.name);
        std::vector<int> nodes;
        for (int v = 1; v <= c.nodeCount; ++v) nodes.push_back(v);
        Graph graph(nodes, c.edges, c.probabilities);
        std::vector<int> terminals = c.terminals;
        double L = 0.0;
        std::vector<ReferenceTurnip::HelperStr> helper = recordsInOrder(graph, c.order, L);

        ReferenceTurnip turnip;
        const std::vector<double> nu = turnip.stageRates(L, helper, graph, terminals, GetParam().kernel);

        ASSERT_EQ(nu.size(), c.crossingPerStage.size());
        for (std::size_t i = 0; i < nu.size(); ++i) {
            double expected = 0.0;
            for (int e : c.crossingPerStage[i]) expected += -std::log1p(-c.probabilities[static_cast<std::size_t>(e)]);
            EXPECT_NEAR(nu[i], expected, 1e-12 * L) << "stage " << i;
        }
        if (c.value >= 0.0) {
            SimTools utils(RandomStream{true, 1, 0});
            EXPECT_NEAR(hypoexponentialTail(nu, TailKernel::Fast), c.value, 1e-9 * c.value);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothKernels, StageRatesTest, testing::ValuesIn(bothKernels()),
                         [](const testing::TestParamInfo<NamedKernel>& kernel) { return kernel.param.name; });

// A run keeps one merge process for all its samples: every sample must start from a reset process and
// leave the records as they were, or the next birth order would skip edges that cross.
TEST(SampleValueTest, ReusedProcessRepeatsAndLeavesRecordsAlone) {
    Graph graph({1, 2, 3, 4}, kBridge, kBridgeP);
    std::vector<int> terminals{1, 4};
    double L = 0.0;
    std::vector<ReferenceTurnip::HelperStr> helper = recordsInOrder(graph, {0, 1, 2, 3, 4}, L);
    ReferenceTurnip turnip;
    SimTools utils(RandomStream{true, 1, 0});

    const double first = turnip.sampleValue(L, helper, graph, terminals);
    EXPECT_NEAR(first, 0.03286, 1e-9);

    for (const NamedKernel& k : bothKernels()) {
        MergeProcess process(mergeNetworkOf(graph, terminals, k.kernel));
        std::vector<double> nu;
        EXPECT_NEAR(turnip.sampleValue(helper, process, nu), first, 1e-15) << k.name;
        EXPECT_NEAR(turnip.sampleValue(helper, process, nu), first, 1e-15) << k.name;
    }
}

}  // namespace
