#pragma once
// Exact unreliability by enumeration of all 2^m edge states: the independent truth that the Monte Carlo
// estimators are tested against. Practical up to about m = 22.

#include "tarnwick/Graph.h"

#include <utility>
#include <vector>

namespace tarnwick {

// Probability that the terminals do not all lie in one component of the working edges, each edge i
// working independently with probability probabilities[i]. Node ids lie in 1..nodeCount.
double exactUnreliability(int nodeCount, const std::vector<std::pair<int, int>>& edges,
                          const std::vector<double>& probabilities, const std::vector<int>& terminals);
// The same for a Graph, a failed edge weighted by the failure probability the Graph keeps
// (Graph::failureProbability): a tiny given q keeps its relative accuracy, where 1 - p would lose it.
double exactUnreliability(const Graph& graph, const std::vector<int>& terminals);

}  // namespace tarnwick
