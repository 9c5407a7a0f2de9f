// Statistics of a run's estimates and the two result lines: list formulas, the streaming tally that
// must agree with them, and the exact bytes of the lines.

#include "output/TextResult.h"
#include "tarnwick/Tally.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

const std::string kHeader = "Estimated unreliability | Relative Error |  CPU time (sec) | ";

std::string sampleSizeLine(double mean, double rel, double seconds) {
    std::ostringstream out;
    writeSampleSizeResult(out, mean, rel, seconds);
    return out.str();
}

std::string timeLimitLine(double mean, double rel, double limit, std::int64_t count) {
    std::ostringstream out;
    writeTimeLimitResult(out, mean, rel, limit, count);
    return out.str();
}

// The list formulas the streaming tally must agree with: mean, population standard deviation, and
// sigma / (sqrt(n) mean).
double listMean(const std::vector<double>& xs) {
    double sum = 0.0;
    for (double x : xs) sum += x;
    return sum / static_cast<double>(xs.size());
}

double listStandardDeviation(const std::vector<double>& xs) {
    const double m = listMean(xs);
    double s = 0.0;
    for (double x : xs) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(xs.size()));
}

double listRelativeError(const std::vector<double>& xs) {
    return listStandardDeviation(xs) / (std::sqrt(static_cast<double>(xs.size())) * listMean(xs));
}

EstimateTally tallyOf(const std::vector<double>& xs) {
    EstimateTally t;
    for (double x : xs) t.add(x);
    return t;
}

TEST(Statistics, ThreeEstimatesGiveTheDocumentedFigures) {
    const std::vector<double> ell = {0.1, 0.2, 0.3};
    EXPECT_DOUBLE_EQ(listMean(ell), 0.2);
    EXPECT_NEAR(listStandardDeviation(ell), std::sqrt(0.02 / 3.0), 1e-15);
    EXPECT_NEAR(listRelativeError(ell), std::sqrt(0.02 / 3.0) / (std::sqrt(3.0) * 0.2), 1e-15);
    EXPECT_EQ(sampleSizeLine(listMean(ell), listRelativeError(ell), 1.5), kHeader + "0.2 23.5702 1.5\n");
    const EstimateTally t = tallyOf(ell);
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(timeLimitLine(t.mean(), t.relativeError(), 10.0, t.count()), "0.2 23.5702 10 (3)\n");
}

TEST(Statistics, OneEstimateHasZeroRelativeError) {
    const std::vector<double> ell = {4.5e-7};
    EXPECT_EQ(listMean(ell), 4.5e-7);
    EXPECT_EQ(listRelativeError(ell), 0.0);
    const EstimateTally t = tallyOf(ell);
    EXPECT_EQ(t.mean(), 4.5e-7);
    EXPECT_EQ(t.relativeError(), 0.0);
    EXPECT_EQ(sampleSizeLine(t.mean(), t.relativeError(), 0.0), kHeader + "4.5e-07 0 0\n");
}

TEST(Statistics, AllZeroEstimatesGiveNotANumberRelativeError) {
    const std::vector<double> ell(5, 0.0);
    EXPECT_EQ(listMean(ell), 0.0);
    EXPECT_TRUE(std::isnan(listRelativeError(ell)));
    const EstimateTally t = tallyOf(ell);
    EXPECT_EQ(t.mean(), 0.0);
    EXPECT_TRUE(std::isnan(t.relativeError()));
}

// Not-a-number is spelt "nan" whatever its sign bit (0/0 is "-nan" to the stream on x86).
TEST(Statistics, NoEstimatesPrintNotANumberInBothLines) {
    const std::vector<double> ell;
    EXPECT_TRUE(std::isnan(listMean(ell)));
    EXPECT_TRUE(std::isnan(listRelativeError(ell)));
    const EstimateTally t;
    EXPECT_EQ(t.count(), 0);
    EXPECT_TRUE(std::isnan(t.mean()));
    EXPECT_TRUE(std::isnan(t.relativeError()));

    EXPECT_EQ(sampleSizeLine(t.mean(), t.relativeError(), 0.25), kHeader + "nan nan 0.25\n");
    EXPECT_EQ(timeLimitLine(t.mean(), t.relativeError(), -5.0, t.count()), "nan nan -5 (0)\n");
    EXPECT_EQ(timeLimitLine(0.0, -std::nan(""), 1.0, 3), "0 nan 1 (3)\n");
}

TEST(ResultLines, UseDefaultSixDigitFormatting) {
    EXPECT_EQ(sampleSizeLine(1.23456789e-7, 0.0123456789, 12.345678f), kHeader + "1.23457e-07 1.23457 12.3457\n");
    EXPECT_EQ(timeLimitLine(0.000123456789, 0.5, 2.5, 1234567), "0.000123457 50 2.5 (1234567)\n");
    EXPECT_EQ(timeLimitLine(1.0, 1e-9, 0.0, 1), "1 1e-07 0 (1)\n");
}

// Rare-event estimates: mostly zeros or tiny values with occasional large ones, where the naive
// sum(x^2) - n mean^2 would cancel badly. The tally must reproduce the two-pass list formulas.
TEST(EstimateTally, AgreesWithTheListFormulas) {
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<std::size_t> sizes = {2, 3, 10, 1000, 50000};
    for (std::size_t n : sizes) {
        for (int shape = 0; shape < 3; ++shape) {
            std::vector<double> ell;
            for (std::size_t i = 0; i < n; ++i) {
                const double v = unit(gen);
                if (shape == 0) ell.push_back(0.3 + 1e-9 * v);                      // nearly constant
                if (shape == 1) ell.push_back(v < 0.99 && i > 0 ? 0.0 : 1e-6 * v);  // mostly zero
                if (shape == 2) ell.push_back(std::exp(-40.0 * v) * 1e-5);          // wide spread
            }
            const EstimateTally t = tallyOf(ell);
            const double m = listMean(ell);
            const double rel = listRelativeError(ell);
            SCOPED_TRACE(testing::Message() << "n " << n << " shape " << shape);
            EXPECT_EQ(t.count(), static_cast<std::int64_t>(n));
            EXPECT_NEAR(t.mean(), m, 1e-13 * m);
            // The nearly constant case has a relative error of about 1e-9: both computations of it
            // lose digits to the deviations being 1e-9 of the values.
            EXPECT_NEAR(t.relativeError(), rel, (shape == 0 ? 1e-6 : 1e-11) * rel);
            EXPECT_EQ(sampleSizeLine(t.mean(), t.relativeError(), 1.0), sampleSizeLine(m, rel, 1.0));
        }
    }
}

// Pooling tallies of blocks must agree with one pass over all values, whatever the cut, to rounding;
// and pooling in a fixed order is a fixed computation (bitwise the same twice).
TEST(EstimateTally, MergeOfBlocksMatchesOnePass) {
    std::mt19937_64 gen(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> values;
        const int n = 1 + static_cast<int>(gen() % 3000);
        for (int i = 0; i < n; ++i) {
            // Rare-event-like: mostly tiny values with occasional large ones.
            const double u = unit(gen);
            values.push_back(u < 0.01 ? u * 100 : 1e-9 * u);
        }
        const EstimateTally whole = tallyOf(values);
        EstimateTally pooled, again;
        for (std::size_t start = 0; start < values.size();) {
            const std::size_t len = 1 + gen() % 200;
            const std::vector<double> block(values.begin() + static_cast<long>(start),
                                            values.begin() + static_cast<long>(std::min(values.size(), start + len)));
            pooled.merge(tallyOf(block));
            again.merge(tallyOf(block));
            start += len;
        }
        pooled.merge(EstimateTally());  // an empty block changes nothing
        ASSERT_EQ(pooled.count(), whole.count());
        EXPECT_NEAR(pooled.mean(), whole.mean(), 1e-13 * whole.mean());
        EXPECT_NEAR(pooled.relativeError(), whole.relativeError(), 1e-11 * whole.relativeError());
        EXPECT_EQ(pooled.mean(), again.mean());
        EXPECT_EQ(pooled.relativeError(), again.relativeError());
    }
}

}  // namespace

// The skew-adjusted interval against the truth: means of 100 values of a lognormal with sigma = 1
// (skewness 6, a product of many factors as a splitting estimate is), whose mean exp(sigma^2 / 2) is
// known, over 3000 runs. The normal interval misses mostly with the truth above it (0.923 covered,
// 214 of its 231 misses); the skew-adjusted one with the quantile of t for the spread of the variance,
// as runs use it, covers 0.953 and misses that side half as often. Scaled into (0, 1) by 1e-9, as an
// unreliability would be.
TEST(SkewAdjustedInterval, CoversTheMeanOfSkewedValues) {
    const double sigma = 1.0, scale = 1e-9;
    const double truth = scale * std::exp(0.5 * sigma * sigma);
    std::mt19937_64 engine(17);
    std::lognormal_distribution<double> lognormal(0.0, sigma);
    const int runs = 3000, n = 100;
    int normalCovered = 0, adjustedCovered = 0, normalBelow = 0, adjustedBelow = 0;
    for (int r = 0; r < runs; ++r) {
        EstimateTally t;
        for (int i = 0; i < n; ++i) t.add(scale * lognormal(engine));
        const double se = standardErrorOf(t);
        const Interval normal = confidenceInterval95(t.mean(), se);
        const Interval adjusted = skewAdjustedInterval95(t, se, studentQuantile975(t));
        ASSERT_GE(studentQuantile975(t), kNormalQuantile975);
        ASSERT_LT(adjusted.low, t.mean());
        ASSERT_GT(adjusted.high, t.mean());
        // Shifted towards the long tail.
        ASSERT_GT(adjusted.high - t.mean(), t.mean() - adjusted.low);
        normalCovered += normal.low <= truth && truth <= normal.high;
        adjustedCovered += adjusted.low <= truth && truth <= adjusted.high;
        normalBelow += normal.high < truth;
        adjustedBelow += adjusted.high < truth;
    }
    const double normal = static_cast<double>(normalCovered) / runs, adjusted = static_cast<double>(adjustedCovered) / runs;
    EXPECT_LT(normal, 0.93);
    EXPECT_GT(adjusted, normal + 0.02);
    EXPECT_GE(adjusted, 0.94);
    EXPECT_LE(adjusted, 0.97);
    EXPECT_LT(adjustedBelow, 0.6 * normalBelow);
}

// Normal values keep about the quantile of t with n - 1 degrees of freedom (1.984 for 100); values
// with a heavy tail, whose variance is itself uncertain, get a wider one.
TEST(SkewAdjustedInterval, StudentQuantileFollowsTheSpreadOfTheVariance) {
    std::mt19937_64 engine(3);
    std::normal_distribution<double> normal(0.5, 0.01);
    std::lognormal_distribution<double> heavy(0.0, 1.5);
    EstimateTally normalValues, heavyValues;
    for (int i = 0; i < 100; ++i) {
        normalValues.add(normal(engine));
        heavyValues.add(1e-3 * heavy(engine));
    }
    EXPECT_NEAR(studentQuantile975(normalValues), 1.984, 0.03);
    EXPECT_GT(studentQuantile975(heavyValues), 2.1);
    EXPECT_EQ(studentQuantile975(EstimateTally()), kNormalQuantile975);
}

// Without skew it is the normal interval; where the skewness does not exist (fewer than 3 values, no
// spread) it falls back to it; a left skew shifts it down; it stays in [0, 1].
TEST(SkewAdjustedInterval, SymmetricDegenerateAndClippedCases) {
    const EstimateTally symmetric = tallyOf({0.1, 0.2, 0.3, 0.4, 0.5});
    const double se = standardErrorOf(symmetric);
    const Interval normal = confidenceInterval95(symmetric.mean(), se);
    const Interval same = skewAdjustedInterval95(symmetric, se);
    EXPECT_NEAR(same.low, normal.low, 1e-15);
    EXPECT_NEAR(same.high, normal.high, 1e-15);
    for (const EstimateTally& t : {tallyOf({0.2, 0.4}), tallyOf({0.3, 0.3, 0.3, 0.3})}) {
        const Interval fallback = skewAdjustedInterval95(t, standardErrorOf(t));
        const Interval plain = confidenceInterval95(t.mean(), standardErrorOf(t));
        EXPECT_EQ(fallback.low, plain.low);
        EXPECT_EQ(fallback.high, plain.high);
    }
    const EstimateTally left = tallyOf({0.9, 0.91, 0.92, 0.9, 0.93, 0.5});
    const Interval down = skewAdjustedInterval95(left, standardErrorOf(left));
    EXPECT_LT(left.skewness(), 0.0);
    EXPECT_GT(left.mean() - down.low, down.high - left.mean());
    EXPECT_LE(down.high, 1.0);
    const EstimateTally near0 = tallyOf({0.0, 0.0, 0.0, 0.0, 0.9});
    EXPECT_EQ(skewAdjustedInterval95(near0, standardErrorOf(near0)).low, 0.0);
    EXPECT_TRUE(std::isnan(skewAdjustedInterval95(EstimateTally(), std::nan("")).low));
}
