#pragma once
// Birnbaum importance of every edge, exactly: I_e = dU/dq_e = U(e failed) - U(e working) (U is affine in
// each q_e), and the criticality share q_e I_e / U, the probability that e has failed and is critical
// given that the terminals are apart.

#include "exact/FrontierLayers.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

struct ExactImportance {
    double unreliability = 0.0;
    // Per edge of the graph, in its order: I_e, and q_e I_e / U (0 when U is 0).
    std::vector<double> birnbaum;
    std::vector<double> criticality;
    int frontierWidth = 0;
    std::size_t peakStates = 0;
};

// All m importances from one forward and one backward pass over the frontier program's layers (reverse-
// mode differentiation of U as a sum over branch products), at a cost of about two evaluations of U plus
// 24 bytes per state of every layer kept for the backward pass. Every edge whose endpoints the terminals
// reach is decided, those that never work included, so each has its importance; self-loops and edges
// out of reach have 0. The probabilities are those of network.graph. Accuracy: each layer's sum
// subtracts per state, as U(e failed) - U(e working) does, so the absolute error is a few roundings of
// U(e failed); an importance far below that (an edge on no small cut) has fewer correct digits. Throws ExactLimitError like
// exactUnreliability.
ExactImportance exactImportance(const PreparedNetwork& network, std::size_t stateLimit = kDefaultExactStateLimit,
                                const StopToken& stop = StopToken());

}  // namespace tarnwick
