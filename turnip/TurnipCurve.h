#pragma once
// Turnip estimates of U(q) at many q from one set of birth orders. With edge e failing with probability
// q^(a_e), its birth rate is a_e (-ln q): as q moves, every rate is multiplied by the same factor
// s = ln q / ln q_ref. The law of the birth order depends on the ratios of the rates only, so it is the
// same at every q; a sample's stage rates are s times those at q_ref, and
//   P(X_0 + ... + X_(k-1) > 1 | rates s nu) = P(Y_0 + ... + Y_(k-1) > s | rates nu),
// so each q needs only its own tail of the scaled rates. Every row is an unbiased estimate with its own
// standard error, and the rows are positively correlated (common random numbers), which keeps the
// curve's shape smoother than independent runs would.

#include "exact/ReliabilityCurve.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Kernels.h"
#include "tools/SimTools.h"

#include <cstdint>
#include <vector>

namespace tarnwick {

struct CurvePointEstimate {
    double q = 0.0;
    double mean = 0.0;
    double standardError = 0.0;  // of the mean: population standard deviation / sqrt(samples)
    // The normal 95% interval of the tally (confidenceInterval95).
    double low = 0.0;
    double high = 0.0;
    double relativeError() const { return mean > 0.0 ? standardError / mean : 0.0; }
};

struct CurveEstimate {
    std::vector<CurvePointEstimate> points;  // one per q, in the order given
    std::int64_t samples = 0;
};

// N birth orders of network (prepared without reduction, whose series and parallel replacements are not
// of the form q^a), each used for every q in qs. edges must be curveEdgesOf(network.graph); its
// reference is the q at which the graph's own rates hold.
CurveEstimate estimateCurve(const PreparedNetwork& network, const std::vector<double>& qs, const CurveEdges& edges,
                            std::int64_t N, SimTools& random, Kernels kernels = defaultKernels());

}  // namespace tarnwick
