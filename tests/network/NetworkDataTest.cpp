// Networks handed over in memory end in the same NetworkInput as the same network read from a file, and
// are refused in the file readers' words.

#include "support/TestFiles.h"
#include "tarnwick/Memory.h"
#include "tarnwick/NetworkData.h"
#include "tarnwick/NetworkFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnwick {
namespace {

// A four-node bridge: s and t are joined through a and b, with a cross edge a–b, and the terminals
// are given as the 1-based ids 1 and 4. The last value, 1e-17, is exact only if it is kept as a
// failure probability.
NetworkData bridgeData() {
    NetworkData data;
    data.nodeNames = {"s", "a", "b", "t"};
    data.edges = {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}};
    data.values = {0.1, 0.1, 0.1, 0.1, 1e-17};
    data.terminals = {1, 4};
    return data;
}

TEST(NetworkData, IsTheNetworkOfTheSameEdgeList) {
    // The same edges as an edge list, with the names first used in the order s, a, b, t so that
    // the reader numbers them 1..4; it is read as q.
    const TemporaryFile file("s a 0.1\ns b 0.1\na b 0.1\na t 0.1\nb t 1e-17\n");
    InputOptions fileOptions;
    fileOptions.format = InputFormat::EdgeList;
    fileOptions.failureProbabilities = true;
    fileOptions.terminals = {"s", "t"};
    const NetworkInput read = readNetwork(file.path(), fileOptions);
    // No options at all: since the file is read as q, the comparisons below show that the data's
    // values are taken as failure probabilities by default, and that its names and terminals come
    // from the data itself.
    const NetworkInput data = networkFromData(bridgeData(), InputOptions(), "test");
    EXPECT_EQ(data.graph.getNodes(), read.graph.getNodes());
    EXPECT_EQ(data.graph.getEdges(), read.graph.getEdges());
    EXPECT_EQ(data.graph.getProbabilities(), read.graph.getProbabilities());
    // q is kept as given: 1e-17 has no complement in double precision.
    EXPECT_EQ(data.graph.getFailureProbabilities(), read.graph.getFailureProbabilities());
    EXPECT_EQ(data.graph.failureProbability(4), 1e-17);
    EXPECT_EQ(data.terminals, read.terminals);
    EXPECT_EQ(data.nodeNames, read.nodeNames);
}

TEST(NetworkData, OneValueForEveryEdgeAndEveryNodeATerminal) {
    InputOptions options;
    // Empty values and terminals are filled from the options: --p gives 0.75 to every edge with no
    // q vector, and allTerminal makes terminals of all four nodes.
    options.p = 0.75;
    options.allTerminal = true;
    NetworkData data = bridgeData();
    data.values.clear();
    data.terminals.clear();
    const NetworkInput input = networkFromData(data, options, "test");
    EXPECT_EQ(input.graph.getProbabilities(), std::vector<double>(5, 0.75));
    EXPECT_TRUE(input.graph.getFailureProbabilities().empty());
    EXPECT_EQ(input.terminals, (std::vector<int>{1, 2, 3, 4}));
}

TEST(NetworkData, RefusesInTheReadersWords) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        bool failure;
        const char* message;
    };
    const Case cases[] = {
        {1.5, true,
         "Error in network test: edge 2 (\"s\" - \"b\"): \"q\" 1.5 is above 1; expected a failure probability q with "
         "0 <= q <= 1"},
        {-0.25, false,
         "Error in network test: edge 2 (\"s\" - \"b\"): \"q\" -0.25 is below 0; expected a probability p with 0 <= p "
         "<= 1"},
        {nan, true,
         "Error in network test: edge 2 (\"s\" - \"b\") has no value of \"q\"; expected a value for every edge, or one p "
         "or q for every edge"},
    };
    for (const Case& c : cases) {
        NetworkData data = bridgeData();
        // values[1] is edge 2, s–b. failure chooses whether it is read as q or as p, which changes
        // the expected wording, and NaN counts as no value rather than as a number out of range.
        data.values[1] = c.value;
        data.failureProbabilities = c.failure;
        try {
            networkFromData(data, InputOptions(), "test");
            ADD_FAILURE() << c.message;
        } catch (const ProblemFileError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // Option conflicts, and a network with neither terminals nor allTerminal, are
    // InputOptionError; an endpoint 5 outside 1..4 reaches the Graph's own check and is
    // std::invalid_argument.
    InputOptions both;
    both.p = 0.5;
    both.q = 0.5;
    EXPECT_THROW(networkFromData(bridgeData(), both, "test"), InputOptionError);
    NetworkData noTerminals = bridgeData();
    noTerminals.terminals.clear();
    EXPECT_THROW(networkFromData(noTerminals, InputOptions(), "test"), InputOptionError);
    NetworkData outside = bridgeData();
    outside.edges[0].second = 5;
    EXPECT_THROW(networkFromData(outside, InputOptions(), "test"), std::invalid_argument);
}

// Arcs of a directed network are read as a directed file's are: opposite arcs refused for the same
// reason, any other arcs taken as edges with a warning; the same arcs undirected need no warning.
TEST(NetworkData, DirectedArcsAsADirectedFile) {
    NetworkData data = bridgeData();
    data.directed = true;
    // No two of the five arcs are opposite, so they become the same undirected edges as the
    // undirected data, with one warning giving the arc count.
    const NetworkInput input = networkFromData(data, InputOptions(), "test");
    EXPECT_EQ(input.graph.getEdges(), networkFromData(bridgeData(), InputOptions(), "test").graph.getEdges());
    EXPECT_EQ(input.warnings,
              std::vector<std::string>{"Warning for network test: the graph is directed; its 5 arcs are read as "
                                       "undirected edges"});
    EXPECT_TRUE(networkFromData(bridgeData(), InputOptions(), "test").warnings.empty());

    // (3, 1) runs from b to s, the reverse of edge 2 (1, 3), so the pair is refused and both edges
    // are named.
    data.edges.push_back({3, 1});
    data.values.push_back(0.1);
    try {
        networkFromData(data, InputOptions(), "test");
        ADD_FAILURE() << "opposite arcs accepted";
    } catch (const ProblemFileError& error) {
        EXPECT_EQ(error.message(),
                  "Error in network test: the graph is directed, and edge 2 (\"s\" - \"b\") and edge 6 (\"b\" - \"s\") "
                  "are opposite arcs, which as undirected edges would be two parallel links; expected an undirected "
                  "graph with one edge per link");
    }
    // A loop is its own opposite and stays.
    NetworkData loop = bridgeData();
    loop.directed = true;
    loop.edges.push_back({2, 2});
    loop.values.push_back(0.5);
    // The bridge's five edges plus the loop give six.
    EXPECT_EQ(networkFromData(loop, InputOptions(), "test").graph.getEdges().size(), 6u);
}

TEST(NetworkData, SplitTurnipPopulationBeyondMemoryIsRefused) {
    PreparedNetwork network;
    network.graph = networkFromData(bridgeData(), InputOptions(), "test").graph;
    // The arguments are the network, then B trajectories, then threads, as the refusal text below
    // shows; 100 trajectories on one thread fit.
    EXPECT_FALSE(splitTurnipMemoryRefusal(network, 100, 1));
    const double perTrajectory = splitTurnipPopulationBytes(network, 1);
    EXPECT_GT(perTrajectory, 0.0);
    // The estimate grows linearly in B: 1000 trajectories cost exactly 1000 times one.
    EXPECT_DOUBLE_EQ(splitTurnipPopulationBytes(network, 1000), 1000 * perTrajectory);
    const auto refusal = splitTurnipMemoryRefusal(network, 2'000'000'000, 64);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->rfind("Not enough memory for B = 2000000000 trajectories of 5 edges on 64 thread(s) (about ", 0),
              0u);
}

}  // namespace
}  // namespace tarnwick
