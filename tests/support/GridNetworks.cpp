/*
 * Builds rows x cols grid graphs for tests: nodes 1..rows*cols, right and down edges row by row
 * with optional copies, each edge's failure probability read from q by its final index.
 * preparedGrid passes that graph to prepareNetwork.
 */
#include "support/GridNetworks.h"

#include <utility>

namespace tarnwick {

Graph gridGraph(int rows, int cols, const std::function<double(int)>& q, int parallelEvery) {
    std::vector<int> nodes;
    for (int v = 1; v <= rows * cols; ++v) nodes.push_back(v);
    std::vector<std::pair<int, int>> edges;
    auto add = [&](int a, int b) {
        edges.emplace_back(a, b);
        // The copy counts toward edges.size(), so with parallelEvery 3 the third push makes the
        // size 4 and the next trigger is at size 6. That doubles grid edges 3, 5, 7 and so on.
        if (parallelEvery > 0 && static_cast<int>(edges.size()) % parallelEvery == 0) edges.emplace_back(a, b);
    };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c + 1 < cols) add(gridNode(cols, r, c), gridNode(cols, r, c + 1));
            if (r + 1 < rows) add(gridNode(cols, r, c), gridNode(cols, r + 1, c));
        }
    }
    std::vector<double> fail(edges.size()), p(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // q sees the final index, so a copied edge gets its own call.
        fail[i] = q(static_cast<int>(i));
        p[i] = 1.0 - fail[i];
    }
    Graph graph(nodes, edges, p);
    // Set separately because 1 - (1 - 1e-12) in doubles does not give back 1e-12.
    graph.setFailureProbabilities(fail);
    return graph;
}

PreparedNetwork preparedGrid(int rows, int cols, const std::function<double(int)>& q, const std::vector<int>& terminals,
                             int parallelEvery, bool reduce) {
    return prepareNetwork(gridGraph(rows, cols, q, parallelEvery), terminals, reduce);
}

}  // namespace tarnwick
