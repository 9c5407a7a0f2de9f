#include "turnip/TurnipCurve.h"

#include "tarnwick/Tally.h"
#include "tools/HypoexponentialTail.h"
#include "turnip/Turnip.h"

#include <cmath>
#include <limits>

namespace tarnwick {

CurveEstimate estimateCurve(const PreparedNetwork& network, const std::vector<double>& qs, const CurveEdges& edges,
                            std::int64_t N, SimTools& random, Kernels kernels) {
    const std::size_t k = qs.size();
    // s_t = ln q_t / ln q_ref: 0 at q = 1 (no edge is ever born), infinite at q = 0.
    std::vector<double> scale(k, 1.0);
    const double logReference = edges.reference > 0.0 && edges.reference < 1.0 ? std::log(edges.reference) : 0.0;
    for (std::size_t t = 0; t < k; ++t) {
        if (logReference == 0.0) continue;
        scale[t] = qs[t] >= 1.0 ? 0.0
                   : qs[t] <= 0.0 ? std::numeric_limits<double>::infinity()
                                  : std::log(qs[t]) / logReference;
    }
    Turnip::Sampler sampler(network, kernels);
    std::vector<EstimateTally> tallies(k);
    std::vector<double> scaled;
    for (std::int64_t i = 0; i < N; ++i) {
        const double atReference = sampler.sample(random);
        const std::vector<double>& nu = sampler.stageRates();
        for (std::size_t t = 0; t < k; ++t) {
            double value = atReference;
            if (network.status == TerminalStatus::Separable && scale[t] != 1.0) {
                // Rates all 0: the terminals stay apart. Rates infinite: every stage ends at once.
                if (scale[t] == 0.0) {
                    value = 1.0;
                } else if (std::isinf(scale[t])) {
                    value = 0.0;
                } else {
                    scaled.resize(nu.size());
                    for (std::size_t j = 0; j < nu.size(); ++j) scaled[j] = nu[j] * scale[t];
                    value = hypoexponentialTail(scaled, kernels.tail);
                }
            }
            tallies[t].add(value);
        }
    }
    CurveEstimate estimate;
    estimate.samples = N;
    for (std::size_t t = 0; t < k; ++t) {
        CurvePointEstimate point;
        point.q = qs[t];
        const EstimateTally& tally = tallies[t];
        point.mean = tally.mean();
        point.standardError = standardErrorOf(tally);
        const Interval interval = confidenceInterval95(point.mean, point.standardError);
        point.low = interval.low;
        point.high = interval.high;
        estimate.points.push_back(point);
    }
    return estimate;
}

}  // namespace tarnwick
