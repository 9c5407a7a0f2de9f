#pragma once
// The statistics of a stream of samples: count, mean and the sum of squared deviations, with the
// standard error and the normal-approximation interval computed from them.

#include <cstdint>

namespace tarnwick {

// Streaming form of the statistics of a run: count, mean and the sum of squared deviations, updated per
// estimate by Welford's recurrence
//   mean_n = mean_(n-1) + (x - mean_(n-1)) / n,   M2_n = M2_(n-1) + (x - mean_(n-1)) (x - mean_n),
// which avoids the cancellation of sum(x^2) - n mean^2 and needs constant memory however long the run.
// relativeError() is sqrt(M2 / n) / (sqrt(n) mean): the population standard deviation over sqrt(n),
// divided by the mean.
class EstimateTally {
public:
    void add(double x);
    // Pools another tally into this one by the pairwise update of Chan, Golub and LeVeque:
    //   n = na + nb,  delta = mean_b - mean_a,  mean = mean_a + delta nb / n,
    //   M2 = M2_a + M2_b + delta^2 na nb / n,
    // so that tallies of blocks combined in a fixed order give the same numbers however the blocks were
    // shared out, and agree with one pass over all estimates to rounding.
    void merge(const EstimateTally& other);
    std::int64_t count() const { return n; }
    double mean() const;
    double relativeError() const;
    // M2 = sum over the estimates of (x - mean)^2. With count and mean it is the whole state of a tally,
    // so a tally sent between processes as these three numbers arrives bit for bit as it left.
    double squaredDeviations() const { return m2; }
    static EstimateTally fromMoments(std::int64_t count, double mean, double squaredDeviations);

private:
    std::int64_t n = 0;
    double runningMean = 0.0;
    double m2 = 0.0;
};

// The 0.975 quantile of the standard normal distribution, Phi^-1(0.975).
inline constexpr double kNormalQuantile975 = 1.959963984540054;

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

// The normal-approximation 95 % interval estimate +- z_0.975 * standardError, clipped to [0, 1] where a
// probability lies; both ends are not-a-number when either input is.
Interval confidenceInterval95(double estimate, double standardError);

// The standard error of the mean of a tally, sigma / sqrt(n) = relativeError * mean. An estimate of 0
// has a relative error of 0/0, but every sample is a probability (>= 0), so a mean of 0 means every
// sample was 0 and the standard error is exactly 0. No samples: not-a-number.
double standardErrorOf(const EstimateTally& tally);

}  // namespace tarnwick
