#pragma once
// Small networks with exactly known unreliability, for testing the estimators against truth. The table
// covers what a merge process can get wrong: heterogeneous probabilities, parallel edges, self-loops,
// several terminals, every node a terminal, edges that always work (p = 1) or never (p = 0), rare
// failures, and the two degenerate answers 0 and 1.

#include "merge/MergeNetwork.h"
#include "tarnwick/Graph.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

struct TestNetwork {
    std::string name;
    int nodeCount = 0;
    std::vector<std::pair<int, int>> edges;
    std::vector<double> probabilities;
    std::vector<int> terminals;

    Graph graph() const;
    // The text of a problem file describing this network.
    std::string problemText() const;
    // From the enumeration oracle.
    double exact() const;
};

// The whole table. Every network has at most 20 edges.
const std::vector<TestNetwork>& oracleNetworks();
// The bridge: terminals 1 and 4, five edges with p = 0.9; exact unreliability 0.02152.
TestNetwork bridgeNetwork();

// The read-only part of a merge process on a graph, with the rates the estimators give its edges.
std::shared_ptr<const MergeNetwork> mergeNetworkOf(const Graph& graph, const std::vector<int>& terminals,
                                                   MergeKernel kernel = defaultKernels().merge);

}  // namespace tarnwick
