#pragma once
// Turnip samples of U(q) at many q from one birth order each. With edge e failing with probability
// q^(a_e), its birth rate is a_e (-ln q): as q moves, every rate is multiplied by the same factor
// s = ln q / ln q_ref. The law of the birth order depends on the ratios of the rates only, so it is the
// same at every q; a sample's stage rates are s times those at q_ref, and
//   P(X_0 + ... + X_(k-1) > 1 | rates s nu) = P(Y_0 + ... + Y_(k-1) > s | rates nu),
// so each q needs only its own tail of the scaled rates. Every q's mean is an unbiased estimate with its
// own standard error, and the q are positively correlated (common random numbers), which keeps the
// curve's shape smoother than independent runs would.

#include "exact/ReliabilityCurve.h"
#include "tarnwick/Kernels.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Tally.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tarnwick {

// An observed sampler (parallel/SampleRun.h): a sample is the value at the first q (at q_ref when there
// is none), and each sample adds its value at every q to that q's tally. network must be prepared
// without reduction (a series or parallel replacement is not of the form q^a) and outlive the sampler;
// edges must be curveEdgesOf(network.graph).
class CurveSampler {
public:
    CurveSampler(const PreparedNetwork& network, const std::vector<double>& qs, const CurveEdges& edges,
                 Kernels kernels);
    // One tally per q.
    using Observation = std::vector<EstimateTally>;
    double sample(SimTools& random);
    Observation newObservation() const { return Observation(value.size()); }
    void observe(Observation& tallies) const;

private:
    Turnip::Sampler turnip;
    // s_t per q, shared by the copies.
    std::shared_ptr<const std::vector<double>> scale;
    TailKernel tail;
    bool separable;
    std::vector<double> value, scaled;
};

}  // namespace tarnwick
