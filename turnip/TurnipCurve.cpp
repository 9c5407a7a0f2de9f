#include "turnip/TurnipCurve.h"

#include "turnip/Turnip.h"

#include <cmath>
#include <limits>

CurveEstimate estimateCurve(const PreparedNetwork& network, const std::vector<double>& qs, const CurveEdges& edges,
                            std::int64_t N, SimTools& utils) {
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
    Turnip::Sampler sampler(network, defaultKernels().merge);
    std::vector<EstimateTally> tallies(k);
    std::vector<double> scaled;
    for (std::int64_t i = 0; i < N; ++i) {
        const double atReference = sampler.sample(utils);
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
                    value = utils.hypoexponentialTail(scaled);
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
        const double n = static_cast<double>(tally.count());
        point.mean = tally.count() > 0 ? tally.mean() : 0.0;
        point.standardError = tally.count() > 0 ? std::sqrt(tally.squaredDeviations() / n) / std::sqrt(n) : 0.0;
        point.low = std::max(0.0, point.mean - 1.96 * point.standardError);
        point.high = point.mean + 1.96 * point.standardError;
        estimate.points.push_back(point);
    }
    return estimate;
}
