#pragma once
// Where the benchmark networks are: bench/networks by default, or the folder given as --networks=DIR
// (taken out of the arguments before Google Benchmark reads them).

#include <cstring>
#include "tarnwick/Graph.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

inline std::string defaultNetworksDir() {
#ifdef TARNWICK_BENCH_NETWORKS_DIR
    return TARNWICK_BENCH_NETWORKS_DIR;
#else
    const std::string source = __FILE__;
    const std::size_t slash = source.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : source.substr(0, slash)) + "/networks";
#endif
}

// Returns the networks folder; rest receives the other arguments, argv[0] first.
inline std::string takeNetworksOption(int argc, char** argv, std::vector<char*>& rest) {
    std::string dir = defaultNetworksDir();
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--networks=", 11) == 0)
            dir = argv[i] + 11;
        else
            rest.push_back(argv[i]);
    }
    return dir;
}

// A side x side grid (nodes 1..side^2 row by row) whose every edge fails with probability q, given as q
// so that a tiny q keeps its exact rate.
inline Graph gridGraph(int side, double q) {
    std::vector<int> nodes;
    for (int v = 1; v <= side * side; ++v) nodes.push_back(v);
    std::vector<std::pair<int, int>> edges;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const int v = r * side + c + 1;
            if (c + 1 < side) edges.emplace_back(v, v + 1);
            if (r + 1 < side) edges.emplace_back(v, v + side);
        }
    }
    const std::size_t m = edges.size();
    Graph graph(std::move(nodes), std::move(edges), std::vector<double>(m, 1.0 - q));
    graph.setFailureProbabilities(std::vector<double>(m, q));
    return graph;
}

}  // namespace tarnwick
