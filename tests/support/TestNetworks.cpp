/*
 * Defines the table of small test networks and what each one can produce: a Graph, problem-file
 * text and its exact unreliability. The table is built once and shared by reference.
 * mergeNetworkOf builds the read-only merge structure from any Graph, using the graph's own rates.
 */
#include "support/TestNetworks.h"

#include "support/ExactUnreliability.h"

#include <sstream>

namespace tarnwick {

Graph TestNetwork::graph() const {
    std::vector<int> nodes;
    for (int v = 1; v <= nodeCount; ++v) nodes.push_back(v);
    // Nodes are always 1..nodeCount, whether or not an edge touches them.
    return Graph(nodes, edges, probabilities);
}

std::string TestNetwork::problemText() const {
    std::ostringstream out;
    // 17 significant digits let every double probability read back unchanged.
    out.precision(17);
    // Layout: a "c" name line, one "T" line of terminals, then "e a b p" per edge in table order.
    out << "c " << name << "\nT";
    for (int t : terminals) out << ' ' << t;
    out << '\n';
    for (std::size_t e = 0; e < edges.size(); ++e) {
        out << "e " << edges[e].first << ' ' << edges[e].second << ' ' << probabilities[e] << '\n';
    }
    return out.str();
}

double TestNetwork::exact() const { return exactUnreliability(nodeCount, edges, probabilities, terminals); }

TestNetwork bridgeNetwork() {
    return {"bridge", 4, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}, {0.9, 0.9, 0.9, 0.9, 0.9}, {1, 4}};
}

std::shared_ptr<const MergeNetwork> mergeNetworkOf(const Graph& graph, const std::vector<int>& terminals,
                                                   MergeKernel kernel) {
    // The node count is the size of the graph's node list, so the graph is expected to number its
    // nodes 1..n.
    return std::make_shared<const MergeNetwork>(static_cast<int>(graph.getNodes().size()), graph.getEdges(),
                                                graph.rates(), terminals, kernel);
}

namespace {

// A rows x cols grid, nodes numbered row by row, every edge with probability p.
TestNetwork grid(const std::string& name, int rows, int cols, double p, std::vector<int> terminals) {
    TestNetwork net{name, rows * cols, {}, {}, std::move(terminals)};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Node of (r, c); its right neighbour is v + 1 and the one below is v + cols. In a 3x3
            // grid, node 5 links to 6 and 8.
            int v = r * cols + c + 1;
            if (c + 1 < cols) net.edges.push_back({v, v + 1});
            if (r + 1 < rows) net.edges.push_back({v, v + cols});
        }
    }
    net.probabilities.assign(net.edges.size(), p);
    return net;
}

std::vector<TestNetwork> buildTable() {
    std::vector<TestNetwork> table;
    table.push_back(bridgeNetwork());
    table.push_back({"single edge", 2, {{1, 2}}, {0.7}, {1, 2}});
    table.push_back({"series of two", 3, {{1, 2}, {2, 3}}, {0.9, 0.8}, {1, 3}});
    // The same pair in both orders, to check that direction does not matter.
    table.push_back({"two parallel edges", 2, {{1, 2}, {2, 1}}, {0.6, 0.5}, {1, 2}});
    table.push_back({"triangle with loops and parallels",
                     3,
                     {{1, 1}, {1, 2}, {2, 3}, {3, 3}, {1, 3}, {2, 1}, {3, 1}, {2, 2}},
                     {0.5, 0.8, 0.6, 0.9, 0.3, 0.4, 0.7, 0.2},
                     {1, 3}});
    table.push_back({"K4 all terminals, heterogeneous",
                     4,
                     {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}},
                     {0.95, 0.6, 0.8, 0.7, 0.9, 0.55},
                     {1, 2, 3, 4}});
    table.push_back({"K4 rare, p = 0.999",
                     4,
                     {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}},
                     std::vector<double>(6, 0.999),
                     {1, 4}});
    table.push_back(grid("3x3 grid, corners", 3, 3, 0.95, {1, 9}));
    table.push_back(grid("3x4 grid, three terminals, p = 0.99", 3, 4, 0.99, {1, 4, 12}));
    {
        // Wheel: hub 1, rim 2..6; every rim node a terminal with the hub.
        TestNetwork wheel{"wheel W5, rim and hub terminals", 6, {}, {}, {1, 2, 3, 4, 5, 6}};
        // Edges alternate spoke (even index) and rim (odd index); the rim closes from 6 back to 2.
        for (int v = 2; v <= 6; ++v) {
            wheel.edges.push_back({1, v});
            wheel.edges.push_back({v, v == 6 ? 2 : v + 1});
        }
        // Spokes get 0.9 and rim edges 0.97.
        for (std::size_t e = 0; e < wheel.edges.size(); ++e) wheel.probabilities.push_back(e % 2 ? 0.97 : 0.9);
        table.push_back(wheel);
    }
    // Edges 1-2 and 2-5 always work; 3-4 and 1-5 never do.
    table.push_back({"p = 1 and p = 0 edges",
                     5,
                     {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 3}, {2, 5}, {1, 5}, {3, 5}},
                     {1.0, 0.8, 0.0, 0.7, 0.6, 1.0, 0.0, 0.5},
                     {1, 4}});
    // Terminal 4 is listed twice, so duplicates in the terminal list are exercised.
    table.push_back({"repeated terminal and self-loop only node",
                     4,
                     {{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 4}, {2, 4}},
                     {0.9, 0.85, 0.8, 0.75, 0.5, 0.7},
                     {4, 1, 4}});
    return table;
}

}  // namespace

const std::vector<TestNetwork>& oracleNetworks() {
    // A function-local static, built on the first call; C++ makes that initialization thread-safe.
    static const std::vector<TestNetwork> table = buildTable();
    return table;
}

}  // namespace tarnwick
