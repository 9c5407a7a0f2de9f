// The records of a run and the drawing of one birth order.

#include "turnip/Turnip.h"
#include "TurnipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tarnwick;

namespace {

TEST(BuildEdgeRecordsTest, RatesAreMinusLogOfFailureProbability) {
    // p = 1e-20 is where log(1.0 - p) would give rate 0 (an edge never born); p = 0.5 has exact 1 - p.
    const std::vector<double> p{0.9, 1e-20, 0.5, 0.0, 0.999999};
    const std::vector<double> rate{std::log(10.0), 1e-20, std::log(2.0), 0.0, 6.0 * std::log(10.0)};
    Graph graph({1, 2, 3}, {{1, 2}, {2, 3}, {3, 3}, {3, 1}, {2, 1}}, p);

    ReferenceTurnip turnip;
    std::vector<ReferenceTurnip::HelperStr> helper;
    double L = -1.0;
    turnip.buildEdgeRecords(graph, helper, L);

    ASSERT_EQ(helper.size(), p.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(helper[i].edge, graph.getEdges()[i]);
        EXPECT_EQ(helper[i].edgeIndex, static_cast<int>(i));
        EXPECT_NEAR(helper[i].rate, rate[i], 1e-9 * rate[i]) << "p = " << p[i];
        sum += helper[i].rate;
    }
    EXPECT_DOUBLE_EQ(L, sum);
}

// One uniform per record, taken in the vector's current order (not edge order), then sorted: replayed
// against a twin stream seeded the same way.
TEST(DrawBirthTimesTest, OneUniformPerRecordInCurrentOrderThenSorted) {
    Graph graph({1, 2, 3, 4}, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {1, 4}}, {0.9, 0.1, 0.5, 0.99, 0.3, 0.7});
    ReferenceTurnip turnip;
    std::vector<ReferenceTurnip::HelperStr> helper;
    double L = 0.0;
    turnip.buildEdgeRecords(graph, helper, L);

    SimTools utils(RandomStream{true, 42, 3});
    SimTools twin(RandomStream{true, 42, 3});
    for (int draw = 0; draw < 3; ++draw) {
        SCOPED_TRACE(draw);
        std::vector<int> orderBefore;
        for (const ReferenceTurnip::HelperStr& record : helper) orderBefore.push_back(record.edgeIndex);
        std::vector<double> expected(helper.size());
        for (std::size_t i = 0; i < helper.size(); ++i) {
            const std::size_t e = static_cast<std::size_t>(orderBefore[i]);
            expected[e] = -std::log(twin.uniform()) / helper[i].rate;
        }

        turnip.drawBirthTimes(helper, utils);

        for (std::size_t i = 0; i < helper.size(); ++i) {
            EXPECT_EQ(helper[i].birthTime, expected[static_cast<std::size_t>(helper[i].edgeIndex)]);
            if (i > 0) {
                EXPECT_LE(helper[i - 1].birthTime, helper[i].birthTime);
            }
        }
    }
    // Both streams must be at the same place: exactly one draw per record per sample.
    EXPECT_EQ(utils.uniform(), twin.uniform());
}

}  // namespace
