#include "tarnwick/Graph.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

using Edges = std::vector<std::pair<int, int>>;
using Strings = std::vector<std::string>;

TEST(GraphTest, FailureProbabilitiesDecideWhereTheyWereGiven) {
    Graph byP({1, 2, 3}, {{1, 2}, {2, 3}, {1, 3}}, {0.5, 1.0, 0.0});
    EXPECT_TRUE(byP.getFailureProbabilities().empty());
    EXPECT_EQ(byP.failureProbability(0), 0.5);
    EXPECT_TRUE(byP.alwaysWorks(1));
    EXPECT_TRUE(byP.neverWorks(2));
    EXPECT_EQ(byP.rate(0), -std::log1p(-0.5));
    EXPECT_EQ(byP.rate(2), 0.0);

    // q = 1e-17 has no complement in double (1 - q rounds to 1), so only q can say that the edge fails.
    Graph byQ({1, 2, 3}, {{1, 2}, {2, 3}, {1, 3}}, {});
    byQ.setFailureProbabilities({1e-17, 0.0, 0.75});
    EXPECT_EQ(byQ.getProbabilities(), (std::vector<double>{1.0, 1.0, 0.25}));
    EXPECT_EQ(byQ.failureProbability(0), 1e-17);
    EXPECT_FALSE(byQ.alwaysWorks(0));
    EXPECT_TRUE(byQ.alwaysWorks(1));
    EXPECT_FALSE(byQ.neverWorks(2));
    EXPECT_DOUBLE_EQ(byQ.rate(0), 17.0 * std::log(10.0));
    EXPECT_DOUBLE_EQ(std::exp(-byQ.rate(2)), 0.75);
}

TEST(GraphTest, SplitLineGivesOneMoreFieldThanSeparators) {
    struct Case {
        std::string line;
        Strings fields;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"c", {}},
        {"\t\t", {}},
        {" ", {"", ""}},
        {"T 1 4", {"T", "1", "4"}},
        {"T 1 4 ", {"T", "1", "4", ""}},
        {" e 1", {"", "e", "1"}},
        {"e 1  2 0.9", {"e", "1", "", "2", "0.9"}},
        {"e\t1 2\t0.9", {"e\t1", "2\t0.9"}},
        {"e 1 2 0.9\r", {"e", "1", "2", "0.9\r"}},
    };
    Graph graph;
    for (const Case& c : cases) {
        Strings tokens;
        graph.splitLine(c.line, ' ', tokens);
        EXPECT_EQ(tokens, c.fields) << "line \"" << c.line << "\"";
    }
}

TEST(GraphTest, SplitLineAppendsAndHonoursTheSeparator) {
    Graph graph;
    Strings tokens = {"kept"};
    graph.splitLine("a,,b", ',', tokens);
    EXPECT_EQ(tokens, (Strings{"kept", "a", "", "b"}));
}

}  // namespace
