#pragma once
// The statistics of a stream of samples: count, mean and the central moments up to the fourth, the
// largest and smallest values, with the standard error, the normal-approximation interval and the
// checks of whether that interval can be trusted, all computed from them.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// Streaming form of the statistics of a run: count, mean and the sums of the second, third and fourth
// powers of the deviations, updated per estimate by Welford's recurrence
//   mean_n = mean_(n-1) + (x - mean_(n-1)) / n,   M2_n = M2_(n-1) + (x - mean_(n-1)) (x - mean_n),
// which avoids the cancellation of sum(x^2) - n mean^2 and needs constant memory however long the run
// (M3 and M4 by Terriberry's extension of it). relativeError() is sqrt(M2 / n) / (sqrt(n) mean): the
// population standard deviation over sqrt(n), divided by the mean.
//
// The moments are held relative to 2^-e, e chosen from the largest |x| so far (scaled values in
// [-2, 2]): an unreliability of 1e-300 has squared deviations near 1e-600 and fourth powers near
// 1e-1200, far below the smallest double, and would otherwise report a standard error of 0. Scaling by
// a power of two is exact, so the mean, M2 and relative error are bit for bit those of the unscaled
// recurrence wherever that did not underflow.
//
// The tally also keeps the kTailValues largest and smallest values, from which the slope of the tail of
// the rarer side is fitted (paretoSlope()).
class EstimateTally {
public:
    static constexpr int kTailValues = 32;

    void add(double x);
    // Pools another tally into this one by the pairwise update of Chan, Golub and LeVeque:
    //   n = na + nb,  delta = mean_b - mean_a,  mean = mean_a + delta nb / n,
    //   M2 = M2_a + M2_b + delta^2 na nb / n,
    // and Pebay's for M3 and M4, so that tallies of blocks combined in a fixed order give the same
    // numbers however the blocks were shared out, and agree with one pass over all estimates to
    // rounding. The largest and smallest values of the two are pooled as sets, in any order.
    void merge(const EstimateTally& other);
    std::int64_t count() const { return n; }
    double mean() const;
    double relativeError() const;
    // M2 = sum over the estimates of (x - mean)^2 (0 where it underflows; the tally keeps it scaled).
    double squaredDeviations() const;

    // The variance of the variance, VOV = sum (x - mean)^4 / (sum (x - mean)^2)^2 - 1/n: the relative
    // variance of the estimated variance of the mean. Below 0.1 the standard error is itself known to
    // about 30 %; far above it, a few values dominate the sum of squares. Not-a-number below 2 samples
    // or when every sample is the same.
    double varianceOfVariance() const;
    // The skewness of the values, gamma = (M3 / n) / (M2 / n)^(3/2) = sqrt(n) M3 / M2^(3/2); not-a-number
    // below 2 values or when every value is the same.
    double skewness() const;
    // The slope s of the density f(x) ~ x^-s of the largest values of the rarer side (the values
    // themselves for a mean <= 1/2, their complements 1 - x above), fitted by Hill's estimator of the
    // tail index alpha on the k largest, s = 1 + alpha,
    //   alpha = k / sum_(i=1..k) ln(x_(i) / x_(k+1)),   k = min(kTailValues - 1, n / 10).
    // The variance exists only for s > 3 (alpha > 2), and a mean's error is estimated well only well
    // above. Capped at 10 (a tail that ends, as a bounded sample's does, fits an ever larger slope);
    // not-a-number with fewer than 10 positive values beyond the threshold.
    double paretoSlope() const;

    // The whole state, for sending a tally between processes: the tally made from it is bit for bit
    // the one that was sent.
    struct State {
        std::int64_t count = 0;
        int scaleExponent = 0;
        double mean = 0.0, m2 = 0.0, m3 = 0.0, m4 = 0.0;  // scaled by 2^scaleExponent
        std::vector<double> largest, smallest;           // at most kTailValues each
    };
    State state() const;
    static EstimateTally fromState(const State& state);

private:
    // Brings the scaled moments to the exponent e (e <= scaleExponent), exactly unless they underflow.
    void rescaleTo(int e);

    std::int64_t n = 0;
    int scaleExponent = 0;  // moments are held for the values x 2^scaleExponent
    double runningMean = 0.0;
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    std::vector<double> largest;   // min-heap: the kTailValues largest values
    std::vector<double> smallest;  // max-heap: the kTailValues smallest values
};

// Above this estimate of U, 1 - U is the rare event: the answer is read from R (the command line prints
// its line), and the check of 1 - U judges the run.
inline constexpr double kReliabilityShownAbove = 0.99;

// The 0.975 quantile of the standard normal distribution, Phi^-1(0.975).
inline constexpr double kNormalQuantile975 = 1.959963984540054;

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

// The normal-approximation 95 % interval estimate +- z_0.975 * standardError, clipped to [0, 1] where a
// probability lies; both ends are not-a-number when either input is.
Interval confidenceInterval95(double estimate, double standardError);

// The 95 % interval for the mean of the tally's values, corrected for their skewness by Hall's
// transformation of the Studentized mean (Hall 1992, "On the removal of skewness by transformation"),
// for the mean of a few hundred strongly skewed values, where the normal interval misses on one side.
// With W = (mean - mu) / sigma, sigma the standard deviation of one value, gamma its skewness and n the
// count, the Studentized mean T = sqrt(n) W has the Edgeworth expansion
//   P(T <= x) = Phi(x) + gamma (2x^2 + 1) phi(x) / (6 sqrt n) + O(1/n):
// for right-skewed values a low mean comes with a small spread, and the normal interval that misses
// lies below the truth far more often than above it. The monotone cubic
//   g(W) = W + a W^2 + a^2 W^3 / 3 + b,   a = gamma / 3,   b = gamma / (6 n),
// takes that term away: sqrt(n) g(W) is normal to O(1/n), and since g(W) = ((1 + a W)^3 - 1) / (3a) + b
// it is inverted in closed form, W = (cbrt(1 + 3a (y - b)) - 1) / a. The interval
//   [mean - sigma g^-1(z / sqrt n), mean - sigma g^-1(-z / sqrt n)],   sigma = sqrt(n) standardError,
// is shifted towards the long tail; it always holds the mean (|gamma| < sqrt n bounds b below z/sqrt n),
// and without skew it is the normal interval. Clipped to [0, 1]; the normal interval where the skewness
// does not exist (fewer than 3 values, or no spread). quantile: z_0.975, or a wider one
// (studentQuantile975).
Interval skewAdjustedInterval95(const EstimateTally& tally, double standardError,
                                double quantile = kNormalQuantile975);

// The 0.975 quantile of Student's t with the degrees of freedom that the spread of the estimated
// variance shows. The estimated variance of the mean of normal values is sigma^2 chi^2_nu / nu with
// nu = n - 1, whose relative variance is 2 / nu; for other values its relative variance is the variance
// of the variance (VOV, about (kurtosis - 1) / n), so nu = 2 / VOV, at most n - 1 (Satterthwaite's
// matching of the first two moments). Heavy-tailed values, whose estimated variance is itself
// uncertain, get the wider interval they need. z_0.975 where VOV does not exist.
double studentQuantile975(const EstimateTally& tally);

// The standard error of the mean of a tally, sigma / sqrt(n) = relativeError * mean. An estimate of 0
// has a relative error of 0/0, but every sample is a probability (>= 0), so a mean of 0 means every
// sample was 0 and the standard error is exactly 0. No samples: not-a-number.
double standardErrorOf(const EstimateTally& tally);

// The checks of the statistics of a run, after those of the tallies of radiation-transport codes: the
// normal interval is trusted when the variance of the variance is small, the tail of the largest values
// falls steeply enough for the variance to exist, and the relative error falls as 1/sqrt(n) over the
// second half of the run. A check that cannot be judged (too few samples, no spread) passes, and its
// number is not-a-number.
//
// What is known before sampling counts too. Values known to lie in a bounded range have every moment,
// so a slope fitted to their largest values says how skewed they are, never that the variance does not
// exist: a bounded tally is not called heavy-tailed on the slope's grounds. And the variance of the
// variance is itself an estimate of a fourth moment: for values whose kurtosis is kappa it is about
// kappa / n, with a spread of the same order, so a few hundred skewed but honest values (the
// dodecahedron's, kappa near 20) exceed 0.1 on one run in two. Below minimumSamples values the variance
// of the variance and the decay are not judged at all ("too few samples to judge"), rather than read
// as a warning; the check of 1 - U, a bound that needs no estimate, is judged at any count.
struct TallyChecks {
    // 1000 values: the variance of the variance of the benign networks measured (bridge, dodecahedron,
    // grids, Topology Zoo) stays below 0.1 on more than 99 % of runs, and the heavy-tailed network
    // sampled as read, whose kurtosis is in the thousands, fails it on every run.
    static constexpr std::int64_t kMinSamplesToJudge = 1000;
    static constexpr double kMaxVarianceOfVariance = 0.1;
    static constexpr double kMinParetoSlope = 3.0;
    // The least-squares slope of ln(relative error) on ln(n) over the second half of the run is -1/2
    // for an honest run; a heavy tail shows as jumps that flatten it or make it rise.
    static constexpr double kMaxDecaySlope = -0.2;

    // Near U = 1 the answer's information is in 1 - U, and the Turnip's guarantee of a bounded relative
    // error holds for the values, not for their complements: the orders a run of n samples did not draw
    // may carry probability up to 3/n (the rule of three, 95 %), and their complements can be near 1
    // where those drawn are near 0, so 1 - U is resolved only where 3/n is a small part of it:
    //   unsampledRatio = (3 / n) / (1 - mean),  at most kMaxUnsampledRatio;
    // not-a-number (passes) for a mean of at most 0.99, where 1 - U is no rare event.
    static constexpr double kMaxUnsampledRatio = 0.1;

    // With the small-cut variate a sample is P(union), known exactly, plus a window that is 0 on all but
    // the few birth orders that leave a cut outside the family for last. The variance then rests on
    // those few samples (their count is about Poisson, so the variance of the variance is about
    // 1 / count): above 0.1 on most runs of 1000 samples on grids, on GEANT and on the Topology Zoo's
    // networks between their most distant nodes (Kdl at q = 1e-3: 92.5 % of runs), whose intervals
    // cover (0.94-0.99; the interval is then Hall's skew-corrected one, or the remainder's scale widens
    // it). Those checks are made to find a heavy tail that the run has not yet seen; where the family
    // holds most of the estimate, its samples are the family's exact part plus a remainder, and no
    // benign network measured had intervals that under-covered there. So a variate run is judged on its
    // shape only where its sampled part (the estimate less P(union)) exceeds P(union): the family then
    // holds less than it leaves, and the samples are much like plain ones. (A family whose search did
    // not settle is judged as plain samples by its caller, CutVariateSummary::settled: its samples can
    // carry a remainder the search never reached, as they did on the heavy-tailed network sampled as
    // read, where the sampled part was a 1e-8 share of the estimate while the true remainder was 30 %.)
    // Below minimumSamples the note of too few samples is said as for plain samples (tooFew).
    // Whether the variance of the variance and the decay judge the interval (judgeShapeBySampledPart).
    bool shapeJudged = true;
    // sampledPart: the estimate less P(union); heldPart: P(union).
    void judgeShapeBySampledPart(double sampledPart, double heldPart);

    double varianceOfVariance = 0.0;
    double paretoSlope = 0.0;
    double decaySlope = 0.0;
    double unsampledRatio = 0.0;
    double complement = 0.0;  // 1 - mean, for the message
    std::int64_t samples = 0;
    std::int64_t minimumSamples = kMinSamplesToJudge;
    bool bounded = false;  // every value lies in a range known before sampling

    // Enough values for the variance of the variance and the decay to be judged.
    bool judged() const { return samples >= minimumSamples; }
    bool varianceOfVarianceOk() const;
    // Never failed for bounded values.
    bool paretoSlopeOk() const;
    bool decayOk() const;
    bool complementOk() const;
    // Judges 1 - U from R computed directly (the samples' complements) instead of 1 - mean, which is
    // rounding near U = 1 (0 for a mean that rounds to 1, and then a ratio of infinity); only where the
    // check applies (a mean above kReliabilityShownAbove).
    void judgeComplementBy(double reliability);
    // The slope alone does not fail a run: within a few thousand samples Hill's fit cannot tell a tail
    // that is skewed but bounded (a Turnip sample never exceeds the probability of the likeliest
    // cut's failing, and on the dodecahedron the fit fell to 1.2 on one seed in four of runs whose
    // intervals cover) from one that does not end; the variance of the variance and the decay do.
    bool passed() const {
        return complementOk() && (!judged() || !shapeJudged || (varianceOfVarianceOk() && decayOk()));
    }
    // The failed checks, as a clause for a warning ("variance of the variance 0.52 (above 0.1), ...",
    // the slope named too when it failed); empty when passed().
    std::string failures() const;
    // "too few samples to judge the interval (200, fewer than 1000)" where the count is below minimumSamples; empty
    // otherwise.
    std::string tooFew() const;
};

// The least-squares slope of ln(relative error) on ln(count) over the points with count at least half
// the last one's; not-a-number with fewer than 4 such points with a finite, positive relative error.
double relativeErrorDecaySlope(const std::vector<std::pair<std::int64_t, double>>& history);

// The checks of a tally whose prefixes (count, relative error), in the order the run pooled them, are
// the history. Values known to lie in [low, high] (both finite, and the tally's extremes within them)
// make a bounded tally; minimumSamples is the count below which the checks are not judged.
TallyChecks checksOf(const EstimateTally& tally, const std::vector<std::pair<std::int64_t, double>>& history,
                     double low = -HUGE_VAL, double high = HUGE_VAL,
                     std::int64_t minimumSamples = TallyChecks::kMinSamplesToJudge);

// What the caller sees while a run goes on.
struct RunProgress {
    std::int64_t count = 0;
    double mean = 0.0;
    double relativeError = 0.0;
    double elapsedSeconds = 0.0;
    // Fraction of the planned samples done, for sample-size runs; negative when unknown.
    double fractionDone = -1.0;
    // Generalized splitting's pilot, which chooses the levels before the first estimate (count 0): the
    // levels it has set so far and the last of them, on its way up to 1.
    bool pilot = false;
    int pilotLevels = 0;
    double pilotLevel = 0.0;
};

// The tally of one block of a run.
struct BlockTally {
    std::int64_t block = 0;
    EstimateTally tally;
    // The complements of the same samples, P(terminals joined by time 1 | sample), each computed
    // directly rather than as 1 - sample (which keeps only rounding where a sample is near 1); empty
    // where the estimator has none.
    EstimateTally reliability;
};

// The reliability R = 1 - U from a run's complements: their mean, sigma / sqrt(n), its relative error
// (a fraction), the 95 % interval and the checks of the complements' own tally.
struct ReliabilityEstimate {
    double estimate = 0.0;
    double standardError = 0.0;
    double relativeError = 0.0;
    Interval interval95;
    TallyChecks checks;
};

}  // namespace tarnwick
