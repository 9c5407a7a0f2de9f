#pragma once
// The exact unreliability at many values of one failure parameter from a single run of the frontier
// program. The edges follow the parameter q together: every edge fails with probability q (uniform), or
// edge e with probability q^(a_e), which is the network's birth rates -ln q_e = a_e (-ln q) all scaled
// by one factor. The structure of the program (which states exist and where each branch goes) does not
// depend on the probabilities, so each state carries one mass per q and each layer's branches are
// applied to all of them.

#include "exact/FrontierLayers.h"
#include "tarnwick/Graph.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

struct CurveEdges {
    // a_e per edge of the graph; empty means every a_e = 1 (the uniform curve).
    std::vector<double> exponents;
    // The q at which the edges fail as the graph says (0 when no edge can both fail and work).
    double reference = 0.0;
    // -ln q_ref, with full accuracy where q_ref is within 1e-16 of 1 (rounds to 1); 0 with reference 0.
    double referenceRate = 0.0;
};

// The exponents that make the graph's own failure probabilities one point of the curve: a_e =
// ln q_e / ln q_ref with q_ref the largest q_e among the edges that can fail, so the curve's q is
// the failure probability of the least reliable edge and q = q_ref gives the graph as it is. When all
// those q_e are equal the exponents are empty (uniform, exactly). An edge that never fails gets a_e =
// infinity (q^a = 0), one that never works a_e = 0 (q^a = 1): both keep their state along the curve.
CurveEdges curveEdgesOf(const Graph& graph);

// Failure and working probability of an edge of exponent a at parameter q, each computed directly (the
// working one as -expm1(a ln q)), never as the complement of a rounded other.
void curvePoint(double q, double exponent, double& failure, double& working);

struct ExactCurve {
    std::vector<double> unreliability;  // one per q, in the order given
    int frontierWidth = 0;
    std::size_t peakStates = 0;
};

// U(q) for every q in qs (each in [0, 1]) with the edges of network.graph failing as edges says. The
// graph's own probabilities decide only which edges are left out as never working. Throws
// ExactLimitError like exactUnreliability; memory is the program's plus 16 bytes per state and q.
ExactCurve exactCurve(const PreparedNetwork& network, const std::vector<double>& qs, const CurveEdges& edges,
                      std::size_t stateLimit = kDefaultExactStateLimit, const StopToken& stop = StopToken());

}  // namespace tarnwick
