// The tally far below the smallest squared double, its higher moments and extreme values against list
// formulas, the checks of the interval, and the whole state carried between processes.

#include "tarnwick/Tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace tarnwick;

namespace {

// Skewed values in (0, 1]: a mixture with rare large values, like a Turnip run's.
std::vector<double> skewedValues(std::size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> xs;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = uniform(random);
        xs.push_back(u < 0.02 ? 0.5 + 0.5 * uniform(random) : 1e-3 * (1.0 + uniform(random)));
    }
    return xs;
}

EstimateTally tallyOf(const std::vector<double>& xs, double scale = 1.0) {
    EstimateTally t;
    for (double x : xs) t.add(scale * x);
    return t;
}

// The list formula of VOV in long double.
double listVarianceOfVariance(const std::vector<double>& xs) {
    long double mean = 0.0L;
    for (double x : xs) mean += x;
    mean /= static_cast<long double>(xs.size());
    long double s2 = 0.0L, s4 = 0.0L;
    for (double x : xs) {
        const long double d = x - mean;
        s2 += d * d;
        s4 += d * d * d * d;
    }
    return static_cast<double>(s4 / (s2 * s2) - 1.0L / static_cast<long double>(xs.size()));
}

}  // namespace

// Scaled by 1e-200 and 1e-300 the squared deviations lie far below the smallest double; the relative
// error, the variance of the variance and the slope are those of the unscaled values, and the standard
// error is the relative error times the mean, not 0.
TEST(TallyScale, ErrorsStayHonestDownTo1e300) {
    const std::vector<double> xs = skewedValues(3000, 5);
    const EstimateTally unit = tallyOf(xs);
    for (double scale : {1e-200, 1e-300}) {
        SCOPED_TRACE(scale);
        const EstimateTally t = tallyOf(xs, scale);
        EXPECT_NEAR(t.mean() / scale, unit.mean(), 1e-13 * unit.mean());
        EXPECT_NEAR(t.relativeError(), unit.relativeError(), 1e-12 * unit.relativeError());
        EXPECT_NEAR(standardErrorOf(t) / scale, standardErrorOf(unit), 1e-12 * standardErrorOf(unit));
        EXPECT_GT(standardErrorOf(t), 0.0);
        EXPECT_NEAR(t.varianceOfVariance(), unit.varianceOfVariance(), 1e-10);
        EXPECT_NEAR(t.paretoSlope(), unit.paretoSlope(), 1e-9);
        // Blocks pooled, one of them all zeros, give the one-pass figures.
        EstimateTally pooled;
        EstimateTally zeros;
        for (int i = 0; i < 7; ++i) zeros.add(0.0);
        pooled.merge(zeros);
        for (std::size_t start = 0; start < xs.size(); start += 250) {
            EstimateTally block;
            for (std::size_t i = start; i < start + 250; ++i) block.add(scale * xs[i]);
            pooled.merge(block);
        }
        EstimateTally expected = tallyOf(std::vector<double>(7, 0.0));
        expected.merge(t);
        EXPECT_EQ(pooled.count(), expected.count());
        EXPECT_NEAR(pooled.mean() / expected.mean(), 1.0, 1e-13);
        EXPECT_NEAR(pooled.relativeError() / expected.relativeError(), 1.0, 1e-12);
        EXPECT_NEAR(pooled.varianceOfVariance(), expected.varianceOfVariance(), 1e-10);
    }
}

// Scaling by a power of two is exact: the tally's figures are the unscaled recurrence's, bit for bit,
// wherever that one does not underflow (the numbers printed for a seed do not move).
TEST(TallyScale, PowerOfTwoScaleLeavesTheFiguresBitForBit) {
    const std::vector<double> xs = skewedValues(500, 9);
    double mean = 0.0, m2 = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double delta = xs[i] - mean;
        mean += delta / static_cast<double>(i + 1);
        m2 += delta * (xs[i] - mean);
    }
    const EstimateTally t = tallyOf(xs);
    EXPECT_EQ(t.mean(), mean);
    EXPECT_EQ(t.squaredDeviations(), m2);
    const double n = static_cast<double>(xs.size());
    EXPECT_EQ(t.relativeError(), std::sqrt(m2 / n) / (std::sqrt(n) * mean));
}

TEST(TallyMoments, VarianceOfVarianceMatchesTheListFormulaInOnePassAndPooled) {
    const std::vector<double> xs = skewedValues(2000, 3);
    const double expected = listVarianceOfVariance(xs);
    EXPECT_NEAR(tallyOf(xs).varianceOfVariance(), expected, 1e-12 * expected);
    EstimateTally pooled;
    for (std::size_t start = 0; start < xs.size(); start += 137) {
        EstimateTally block;
        for (std::size_t i = start; i < std::min(xs.size(), start + 137); ++i) block.add(xs[i]);
        pooled.merge(block);
    }
    EXPECT_NEAR(pooled.varianceOfVariance(), expected, 1e-12 * expected);
    EXPECT_TRUE(std::isnan(tallyOf({0.5}).varianceOfVariance()));
    EXPECT_TRUE(std::isnan(tallyOf({0.5, 0.5, 0.5}).varianceOfVariance()));
}

// Pareto values with tail index alpha have density slope 1 + alpha; bounded uniform values reach the
// cap. Values near 1 are judged by their complements.
TEST(TallyMoments, ParetoSlopeFindsTheTailIndex) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    struct Case {
        double alpha;
        double low, high;
    };
    for (const Case c : {Case{0.8, 1.5, 2.1}, Case{2.5, 3.0, 4.1}}) {
        SCOPED_TRACE(c.alpha);
        EstimateTally t, complement;
        for (int i = 0; i < 4000; ++i) {
            const double x = 1e-12 * std::pow(1.0 - uniform(random), -1.0 / c.alpha);
            t.add(x);
            complement.add(1.0 - x);
        }
        EXPECT_GT(t.paretoSlope(), c.low);
        EXPECT_LT(t.paretoSlope(), c.high);
        EXPECT_NEAR(complement.paretoSlope(), t.paretoSlope(), 0.05 * t.paretoSlope());
    }
    EstimateTally bounded;
    for (int i = 0; i < 4000; ++i) bounded.add(0.5 * uniform(random));
    EXPECT_GT(bounded.paretoSlope(), 3.0);
    EXPECT_TRUE(std::isnan(tallyOf(std::vector<double>(50, 0.1)).paretoSlope()));  // k < 10
}

TEST(TallyChecks, DecaySlopeAndTheVerdict) {
    std::vector<std::pair<std::int64_t, double>> honest, jump;
    for (std::int64_t n = 100; n <= 6400; n += 100) {
        honest.emplace_back(n, 1.0 / std::sqrt(static_cast<double>(n)));
        // A rare large value at 5000 samples raises the error fourfold.
        jump.emplace_back(n, (n >= 5000 ? 4.0 : 1.0) / std::sqrt(static_cast<double>(n)));
    }
    EXPECT_NEAR(relativeErrorDecaySlope(honest), -0.5, 1e-12);
    EXPECT_GT(relativeErrorDecaySlope(jump), TallyChecks::kMaxDecaySlope);
    EXPECT_TRUE(std::isnan(relativeErrorDecaySlope({{10, 0.1}, {20, 0.07}})));

    TallyChecks checks;
    checks.samples = 5000;
    checks.varianceOfVariance = 0.05;
    checks.paretoSlope = 5.0;
    checks.decaySlope = -0.5;
    EXPECT_TRUE(checks.passed());
    EXPECT_EQ(checks.failures(), "");
    checks.paretoSlope = 1.2;  // the slope alone fails no run
    EXPECT_TRUE(checks.passed());
    checks.varianceOfVariance = 0.52;
    EXPECT_FALSE(checks.passed());
    EXPECT_EQ(checks.failures(),
              "variance of the variance 0.52 (above 0.1), slope of the largest values' tail 1.2 (below 3)");
    checks.varianceOfVariance = std::nan("");  // not judged: passes
    checks.decaySlope = 0.1;
    EXPECT_EQ(checks.failures(),
              "slope of the largest values' tail 1.2 (below 3), relative error not falling as 1/sqrt(n) (slope 0.1 "
              "of its logarithm on that of n)");
}

// A tally rebuilt from its state gives the same figures bit for bit, also one held at 1e-300.
TEST(TallyState, RoundTripIsBitForBit) {
    for (double scale : {1.0, 1e-300}) {
        const EstimateTally t = tallyOf(skewedValues(1500, 21), scale);
        const EstimateTally back = EstimateTally::fromState(t.state());
        EXPECT_EQ(back.count(), t.count());
        EXPECT_EQ(back.mean(), t.mean());
        EXPECT_EQ(back.relativeError(), t.relativeError());
        EXPECT_EQ(back.varianceOfVariance(), t.varianceOfVariance());
        EXPECT_EQ(back.paretoSlope(), t.paretoSlope());
    }
    EXPECT_EQ(EstimateTally::fromState(EstimateTally::State{}).count(), 0);
}

// Hill's estimator on the exact quantiles of a Pareto law with tail index alpha, x_(i) = (n / i)^(1/alpha)
// for the i-th largest: with the threshold at the (k+1)-th largest value,
//   (1/k) sum_(i=1..k) ln(x_(i) / x_(k+1)) = (ln(k + 1) - ln(k!) / k) / alpha,
// and the slope is 1 + alpha / (ln(k + 1) - ln(k!) / k). A threshold one place off (x_(k), or k + 1 terms)
// moves it by about 3 %.
TEST(TallyMoments, ParetoSlopeIsHillsEstimatorWithItsThresholdAtTheNextValue) {
    const int n = 1000;
    const int k = EstimateTally::kTailValues - 1;  // min(31, n / 10)
    const double hill = std::log(k + 1.0) - std::lgamma(k + 1.0) / k;
    for (double alpha : {0.7, 1.5, 2.5}) {
        SCOPED_TRACE(alpha);
        EstimateTally low, high;
        // Scaled far below 1 so that the mean stays below 1/2; mirrored, the rarer side is that of 1 - x.
        for (int i = n; i >= 1; --i) {
            const double x = 1e-9 * std::pow(static_cast<double>(n) / i, 1.0 / alpha);
            low.add(x);
            high.add(1.0 - x);
        }
        EXPECT_NEAR(low.paretoSlope(), 1.0 + alpha / hill, 1e-9);
        EXPECT_NEAR(high.paretoSlope(), 1.0 + alpha / hill, 1e-4);  // 1 - x rounds at 1e-16 / 1e-9
    }
}

// Tallies pooled keep the largest and the smallest values of both, wherever they were drawn: the
// pooled extremes are those of one pass over all values.
TEST(TallyState, PoolingKeepsBothBlocksExtremes) {
    const std::vector<double> xs = skewedValues(1200, 31);
    // The first block holds the small values, the second the large ones, so that each side's extremes
    // come wholly from one block.
    std::vector<double> sorted = xs;
    std::sort(sorted.begin(), sorted.end());
    EstimateTally first, second, reversed;
    for (std::size_t i = 0; i < sorted.size(); ++i) (i < 600 ? first : second).add(sorted[i]);
    EstimateTally pooled = first;
    pooled.merge(second);
    reversed = second;
    reversed.merge(first);
    const EstimateTally::State onePass = tallyOf(xs).state();
    auto sortedCopy = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (const EstimateTally* t : {&pooled, &reversed}) {
        EXPECT_EQ(sortedCopy(t->state().largest), sortedCopy(onePass.largest));
        EXPECT_EQ(sortedCopy(t->state().smallest), sortedCopy(onePass.smallest));
    }
    EXPECT_EQ(sortedCopy(onePass.smallest), std::vector<double>(sorted.begin(), sorted.begin() + 32));
}

// The error-decay check fits the second half of the run only: a first half whose error fell slowly (a
// rare value drawn early) does not fail a run whose error falls as 1/sqrt(n) since, and a second half
// that stalls fails it however well the first half fell.
TEST(TallyChecks, DecaySlopeFitsTheSecondHalfOnly) {
    std::vector<std::pair<std::int64_t, double>> earlyJump, lateStall;
    for (std::int64_t n = 100; n <= 6400; n += 100) {
        const double x = static_cast<double>(n);
        earlyJump.emplace_back(n, n < 3200 ? 0.5 : 1.0 / std::sqrt(x));
        lateStall.emplace_back(n, n < 3200 ? 1.0 / x : 1.0 / 3200.0);
    }
    EXPECT_NEAR(relativeErrorDecaySlope(earlyJump), -0.5, 1e-12);
    EXPECT_NEAR(relativeErrorDecaySlope(lateStall), 0.0, 1e-12);
}

// The check of 1 - U judges only means above 0.99: at 0.95, 1 - U is no rare event and a short run
// resolves it; at 0.995, 100 samples leave orders of probability up to 0.03 unsampled, six times 1 - U.
TEST(TallyChecks, TheComplementIsJudgedAboveU099Only) {
    struct Case {
        double value;
        bool judged;
        bool ok;
    };
    for (const Case c : {Case{0.95, false, true}, Case{0.985, false, true}, Case{0.995, true, false}}) {
        SCOPED_TRACE(c.value);
        EstimateTally t;
        for (int i = 0; i < 100; ++i) t.add(c.value + (i % 2 == 0 ? 1e-4 : -1e-4) * (1.0 - c.value));
        const TallyChecks checks = checksOf(t, {});
        EXPECT_EQ(!std::isnan(checks.unsampledRatio), c.judged);
        EXPECT_EQ(checks.complementOk(), c.ok);
    }
}

// What is known before sampling: values bounded in a known range are never called heavy-tailed on the
// slope's grounds, and below the minimum count the variance of the variance and the decay are not
// judged (no warning, a note), while the check of 1 - U, a bound that needs no estimate, still is.
TEST(TallyChecks, BoundsAndTooFewSamplesKeepHonestRunsQuiet) {
    struct Case {
        const char* name;
        std::int64_t samples;
        bool bounded;
        double varianceOfVariance, paretoSlope, unsampledRatio;
        bool passed;
        const char* failures;
        bool judged;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"skewed but bounded", 5000, true, 0.05, 1.2, nan, true, "", true},
        {"bounded with a failed variance", 5000, true, 0.52, 1.2, nan, false, "variance of the variance 0.52 (above 0.1)",
         true},
        {"unbounded", 5000, false, 0.52, 1.2, nan, false,
         "variance of the variance 0.52 (above 0.1), slope of the largest values' tail 1.2 (below 3)", true},
        {"too few to judge", 999, false, 0.52, 1.2, nan, true, "", false},
        {"too few, 1 - U unresolved", 200, true, 0.52, 1.2, 1.5, false,
         "1 - U = 0.01 not resolved by 200 samples (orders of probability up to 0.015 may be unsampled)", false},
        {"just enough", 1000, false, 0.52, 5.0, nan, false, "variance of the variance 0.52 (above 0.1)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TallyChecks checks;
        checks.samples = c.samples;
        checks.bounded = c.bounded;
        checks.varianceOfVariance = c.varianceOfVariance;
        checks.paretoSlope = c.paretoSlope;
        checks.decaySlope = -0.5;
        checks.unsampledRatio = c.unsampledRatio;
        checks.complement = 0.01;
        EXPECT_EQ(checks.passed(), c.passed);
        EXPECT_EQ(checks.failures(), c.failures);
        EXPECT_EQ(checks.judged(), c.judged);
        EXPECT_EQ(checks.tooFew(),
                  c.judged ? "" : "too few samples to judge the interval (" + std::to_string(c.samples) + ", fewer than 1000)");
        // Where nothing unjudged would have failed there is nothing to say.
        checks.varianceOfVariance = 0.01;
        EXPECT_EQ(checks.tooFew(), "");
    }
    // checksOf: the range given makes the tally bounded only where its values lie in it.
    const EstimateTally skewed = tallyOf(skewedValues(2000, 41));
    EXPECT_TRUE(checksOf(skewed, {}, 0.0, 1.0).bounded);
    EXPECT_FALSE(checksOf(skewed, {}).bounded);
    EXPECT_FALSE(checksOf(skewed, {}, 0.0, 0.5).bounded);
    EXPECT_EQ(checksOf(skewed, {}, 0.0, 1.0, 5000).minimumSamples, 5000);
    EXPECT_FALSE(checksOf(skewed, {}, 0.0, 1.0, 5000).judged());
}

// A variate run's samples are P(union) plus a window that few of them have: the variance of the variance
// and the decay judge it only where the sampled part is beyond the family's exact part, P(union). The
// complement's check is judged whatever the sampled part.
TEST(TallyChecks, AVariateRunIsJudgedOnItsShapeOnlyWhereTheFamilyHoldsLessThanItLeaves) {
    struct Case {
        const char* name;
        double sampledPart, unionProbability;
        std::int64_t samples;
        double unsampledRatio;
        bool passed;
        const char* failures;
        const char* tooFew;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"a remainder within the family's part", 2e-9, 1e-7, 5000, nan, true, "", ""},
        {"at the limit", 1e-7, 1e-7, 5000, nan, true, "", ""},
        {"beyond it: the samples are much like plain ones", 1.01e-7, 1e-7, 5000, nan, false,
         "variance of the variance 0.52 (above 0.1), relative error not falling as 1/sqrt(n) (slope 0.4 of its "
         "logarithm on that of n)",
         ""},
        {"a family of probability 0", 1e-12, 0.0, 5000, nan, false,
         "variance of the variance 0.52 (above 0.1), relative error not falling as 1/sqrt(n) (slope 0.4 of its "
         "logarithm on that of n)",
         ""},
        {"not a number", nan, 1e-9, 5000, nan, false,
         "variance of the variance 0.52 (above 0.1), relative error not falling as 1/sqrt(n) (slope 0.4 of its "
         "logarithm on that of n)",
         ""},
        // Below 1000 samples the note stays, whatever the family holds (a short run's family is smaller).
        {"too few, within the family's part", 2e-9, 1e-7, 200, nan, true, "",
         "too few samples to judge the interval (200, fewer than 1000)"},
        {"too few, beyond it", 1e-6, 1e-7, 200, nan, true, "",
         "too few samples to judge the interval (200, fewer than 1000)"},
        {"within the family's part, 1 - U unresolved", 2e-9, 1e-7, 5000, 1.5, false,
         "1 - U = 0.01 not resolved by 5000 samples (orders of probability up to 0.0006 may be unsampled)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TallyChecks checks;
        checks.samples = c.samples;
        checks.bounded = true;
        checks.varianceOfVariance = 0.52;
        checks.paretoSlope = 5.0;
        checks.decaySlope = 0.4;
        checks.unsampledRatio = c.unsampledRatio;
        checks.complement = 0.01;
        checks.judgeShapeBySampledPart(c.sampledPart, c.unionProbability);
        EXPECT_EQ(checks.passed(), c.passed);
        EXPECT_EQ(checks.failures(), c.failures);
        EXPECT_EQ(checks.tooFew(), c.tooFew);
    }
}
