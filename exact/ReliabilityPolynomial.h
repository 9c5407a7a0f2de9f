#pragma once
// The reliability polynomial of a network whose edges all fail with one probability q:
//   U(q) = sum over i of N_i q^i (1 - q)^(m - i),
// N_i the number of sets of i edges (of all m, self-loops and edges no terminal reaches included) whose
// failure alone leaves the terminals apart. The counts come from the frontier program in exact integer
// arithmetic (GMP): a state carries, per i, the number of ways to reach it with i failed edges.

#include "exact/FrontierLayers.h"
#include "tarnwick/Graph.h"

#include <boost/multiprecision/gmp.hpp>

#include <cstddef>
#include <vector>

namespace tarnwick {

struct ReliabilityPolynomial {
    // N_0 .. N_m.
    std::vector<boost::multiprecision::mpz_int> failureSets;
    int frontierWidth = 0;
    std::size_t peakStates = 0;

    std::size_t edgeCount() const { return failureSets.empty() ? 0 : failureSets.size() - 1; }
    // U(q) in double: the terms are positive and each is formed from its logarithm, so the result has
    // a relative error of a few roundings per term for every q in [0, 1].
    double unreliability(double q) const;
};

// The polynomial of graph with these terminals (the graph's probabilities are not used: every edge is
// counted as one that may fail). Same state limit and ExactLimitError as exactUnreliability; a terminal
// that is not a node gives std::invalid_argument.
ReliabilityPolynomial failureSetCounts(const Graph& graph, const std::vector<int>& terminals,
                                      std::size_t stateLimit = kDefaultExactStateLimit,
                                      const StopToken& stop = StopToken());

}  // namespace tarnwick
