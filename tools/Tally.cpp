#include "tarnwick/Tally.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

void EstimateTally::add(double x) {
    ++n;
    const double delta = x - runningMean;
    runningMean += delta / static_cast<double>(n);
    m2 += delta * (x - runningMean);
}

// With no estimate the mean is 0/0, as the list formula gives, not the running mean's start value.
void EstimateTally::merge(const EstimateTally& other) {
    if (other.n == 0) return;
    if (n == 0) {
        *this = other;
        return;
    }
    const double na = static_cast<double>(n);
    const double nb = static_cast<double>(other.n);
    const double total = na + nb;
    const double delta = other.runningMean - runningMean;
    runningMean += delta * (nb / total);
    m2 += other.m2 + delta * delta * (na * nb / total);
    n += other.n;
}

// A count of 0 gives the empty tally whatever the other two numbers are (an empty tally's mean is
// 0/0 and would not survive as a starting value).
EstimateTally EstimateTally::fromMoments(std::int64_t count, double mean, double squaredDeviations) {
    EstimateTally tally;
    if (count <= 0) return tally;
    tally.n = count;
    tally.runningMean = mean;
    tally.m2 = squaredDeviations;
    return tally;
}

double EstimateTally::mean() const {
    if (n == 0) return 0.0 / 0.0;
    return runningMean;
}

double EstimateTally::relativeError() const {
    const double count = static_cast<double>(n);
    const double sigma = std::sqrt(m2 / count);
    return sigma / (std::sqrt(count) * mean());
}

Interval confidenceInterval95(double estimate, double standardError) {
    if (std::isnan(estimate) || std::isnan(standardError)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    const double half = kNormalQuantile975 * standardError;
    return {std::clamp(estimate - half, 0.0, 1.0), std::clamp(estimate + half, 0.0, 1.0)};
}

double standardErrorOf(const EstimateTally& tally) {
    if (tally.count() == 0) return std::numeric_limits<double>::quiet_NaN();
    const double mean = tally.mean();
    if (mean == 0.0) return 0.0;
    return tally.relativeError() * mean;
}

}  // namespace tarnwick
