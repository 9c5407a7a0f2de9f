#include "tarnwick/Graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

using Edges = std::vector<std::pair<int, int>>;

TEST(GraphTest, FailureProbabilitiesDecideWhereTheyWereGiven) {
    Graph byP({1, 2, 3}, {{1, 2}, {2, 3}, {1, 3}}, {0.5, 1.0, 0.0});
    EXPECT_TRUE(byP.getFailureProbabilities().empty());
    EXPECT_EQ(byP.failureProbability(0), 0.5);
    EXPECT_TRUE(byP.alwaysWorks(1));
    EXPECT_TRUE(byP.neverWorks(2));
    EXPECT_EQ(byP.rate(0), -std::log1p(-0.5));
    EXPECT_EQ(byP.rate(2), 0.0);

    // q = 1e-17 has no complement in double (1 - q rounds to 1), so only q can say that the edge fails.
    Graph byQ({1, 2, 3}, {{1, 2}, {2, 3}, {1, 3}}, {0.0, 0.0, 0.0});
    byQ.setFailureProbabilities({1e-17, 0.0, 0.75});
    EXPECT_EQ(byQ.getProbabilities(), (std::vector<double>{1.0, 1.0, 0.25}));
    EXPECT_EQ(byQ.failureProbability(0), 1e-17);
    EXPECT_FALSE(byQ.alwaysWorks(0));
    EXPECT_TRUE(byQ.alwaysWorks(1));
    EXPECT_FALSE(byQ.neverWorks(2));
    EXPECT_DOUBLE_EQ(byQ.rate(0), 17.0 * std::log(10.0));
    EXPECT_DOUBLE_EQ(std::exp(-byQ.rate(2)), 0.75);

    // And p = 9e-36 has no complement either (q rounds to 1): given both, neither decides alone.
    Graph both({1, 2}, {{1, 2}, {1, 2}}, {0.0, 0.0});
    both.setComplementaryProbabilities({9e-36, 1.0}, {1.0, 1e-17});
    EXPECT_FALSE(both.neverWorks(0));
    EXPECT_FALSE(both.alwaysWorks(1));
    EXPECT_EQ(both.rate(0), 9e-36);
    EXPECT_DOUBLE_EQ(both.rate(1), 17.0 * std::log(10.0));
}

// A network built in memory is checked as a file would be: an endpoint outside 1..n made the
// preparation read out of bounds and answer U = 1 or 0.5; a probability outside [0, 1] or NaN gives
// rates that are not rates. Each is refused with the edge named.
TEST(GraphTest, TheConstructorRefusesWhatNoEstimatorCanHandle) {
    struct Case {
        std::string name;
        std::vector<int> nodes;
        Edges edges;
        std::vector<double> p;
        std::string message;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {"endpoint beyond n", {1, 2, 3}, {{1, 2}, {2, 7}}, {0.5, 0.5},
         "Graph: edge 2 (2 - 7) has endpoint 7; expected a node id in 1..3"},
        {"endpoint 0", {1, 2}, {{0, 2}}, {0.5}, "Graph: edge 1 (0 - 2) has endpoint 0; expected a node id in 1..2"},
        {"negative endpoint", {1, 2}, {{1, -1}}, {0.5}, "Graph: edge 1 (1 - -1) has endpoint -1; expected a node id in 1..2"},
        {"nodes not 1..n", {1, 3}, {{1, 3}}, {0.5}, "Graph: node 2 has id 3; expected the ids 1..2 in order"},
        {"p above 1", {1, 2}, {{1, 2}, {1, 2}}, {0.5, 1.5},
         "Graph: edge 2 has probability p 1.5; expected a number in [0, 1]"},
        {"negative p", {1, 2}, {{1, 2}}, {-0.25}, "Graph: edge 1 has probability p -0.25; expected a number in [0, 1]"},
        {"NaN p", {1, 2}, {{1, 2}}, {nan}, "Graph: edge 1 has probability p nan; expected a number in [0, 1]"},
        {"too few p", {1, 2}, {{1, 2}, {1, 2}}, {0.5}, "Graph: 1 probability p for 2 edges; expected one per edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Graph graph(c.nodes, c.edges, c.p);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    Graph graph({1, 2}, {{1, 2}}, {0.5});
    EXPECT_THROW(graph.setFailureProbabilities({2.0}), std::invalid_argument);
    EXPECT_THROW(graph.setFailureProbabilities({0.1, 0.2}), std::invalid_argument);
    EXPECT_THROW(graph.setComplementaryProbabilities({0.5}, {0.6}), std::invalid_argument);  // not complements
    EXPECT_THROW(graph.setComplementaryProbabilities({0.5}, {0.5, 0.5}), std::invalid_argument);
    EXPECT_NO_THROW(Graph({1, 2}, {{1, 1}, {2, 1}}, {0.0, 1.0}));  // a self-loop and the ends of [0, 1]
}

}  // namespace
