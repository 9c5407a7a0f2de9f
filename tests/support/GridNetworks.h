#pragma once
// Grids (and grids with doubled edges) built in memory, with failure probabilities given as q so that
// rare failures down to 1e-12 keep their value, for the tests of the tails and of the cut variate.

#include "tarnwick/Graph.h"
#include "tarnwick/NetworkPreparation.h"

#include <functional>
#include <vector>

namespace tarnwick {

// The rows x cols grid, node (r, c) numbered r * cols + c + 1, edges right then down row by row; edge i
// fails with probability q(i). parallelEvery > 0 doubles every parallelEvery-th edge (a multigraph).
Graph gridGraph(int rows, int cols, const std::function<double(int)>& q, int parallelEvery = 0);
// Node id of (r, c).
inline int gridNode(int cols, int r, int c) { return r * cols + c + 1; }
// Prepared without the reductions, so that the estimators see the grid itself.
PreparedNetwork preparedGrid(int rows, int cols, const std::function<double(int)>& q, const std::vector<int>& terminals,
                             int parallelEvery = 0, bool reduce = false);

}  // namespace tarnwick
