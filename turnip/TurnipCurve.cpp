#include "turnip/TurnipCurve.h"

#include "tools/HypoexponentialTail.h"

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// s_t = ln q_t / ln q_ref: 0 at q = 1 (no edge is ever born), infinite at q = 0, and 1 for every q when
// no edge can both fail and work.
std::vector<double> scalesOf(const std::vector<double>& qs, const CurveEdges& edges) {
    std::vector<double> scale(qs.size(), 1.0);
    const double logReference = -edges.referenceRate;
    for (std::size_t t = 0; t < qs.size(); ++t) {
        if (logReference == 0.0) continue;
        scale[t] = qs[t] >= 1.0 ? 0.0
                   : qs[t] <= 0.0 ? std::numeric_limits<double>::infinity()
                                  : std::log(qs[t]) / logReference;
    }
    return scale;
}

}  // namespace

CurveSampler::CurveSampler(const PreparedNetwork& network, const std::vector<double>& qs, const CurveEdges& edges,
                           Kernels kernels)
    : turnip(network, kernels),
      scale(std::make_shared<const std::vector<double>>(scalesOf(qs, edges))),
      tail(kernels.tail),
      separable(network.status == TerminalStatus::Separable),
      value(qs.size(), 0.0) {}

double CurveSampler::sample(SimTools& random) {
    const double atReference = turnip.sample(random);
    const std::vector<double>& nu = turnip.stageRates();
    for (std::size_t t = 0; t < value.size(); ++t) {
        const double s = (*scale)[t];
        if (!separable || s == 1.0) {
            value[t] = atReference;
        } else if (s == 0.0) {
            // Rates all 0: the terminals stay apart.
            value[t] = 1.0;
        } else if (std::isinf(s)) {
            // Rates infinite: every stage ends at once.
            value[t] = 0.0;
        } else {
            scaled.resize(nu.size());
            for (std::size_t j = 0; j < nu.size(); ++j) scaled[j] = nu[j] * s;
            value[t] = hypoexponentialTail(scaled, tail);
        }
    }
    return value.empty() ? atReference : value.front();
}

void CurveSampler::observe(Observation& tallies) const {
    for (std::size_t t = 0; t < value.size(); ++t) tallies[t].add(value[t]);
}

}  // namespace tarnwick
