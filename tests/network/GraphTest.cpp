#include "network/Graph.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Edges = std::vector<std::pair<int, int>>;
using Strings = std::vector<std::string>;

TEST(GraphTest, AccessorsReturnTheMembersNotCopies) {
    Graph empty;
    EXPECT_TRUE(empty.getNodes().empty());
    EXPECT_TRUE(empty.getEdges().empty());
    EXPECT_TRUE(empty.getProbabilities().empty());

    Graph graph({1, 2, 3}, {{1, 2}, {2, 3}}, {0.5, 0.25});
    const Graph& view = graph;
    EXPECT_EQ(view.getNodes(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(view.getEdges(), (Edges{{1, 2}, {2, 3}}));
    EXPECT_EQ(view.getProbabilities(), (std::vector<double>{0.5, 0.25}));

    std::vector<double> copy = graph.getProbabilities();
    copy[0] = 0.75;
    EXPECT_EQ(view.getProbabilities()[0], 0.5);
    graph.getProbabilities()[0] = 0.75;
    graph.getEdges().push_back({3, 1});
    EXPECT_EQ(view.getProbabilities()[0], 0.75);
    EXPECT_EQ(view.getEdges().size(), 3u);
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
