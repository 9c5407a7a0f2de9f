// The hypoexponential tail P(X0 + ... + X(k-1) > 1) against truth: closed forms for tiny lists,
// values computed once in 200-bit arithmetic, a high-precision oracle on thousands of stage-rate
// lists shaped like those the estimators produce, and the maximum of m exponentials for the long path
// lists. The fast kernel must be within 1e-12 relative of the truth for every result >= 1e-300, never
// negative, never not-a-number, never above 1.

#include "tools/HypoexponentialTail.h"
#include "tools/SimTools.h"

#include <gtest/gtest.h>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

namespace mp = boost::multiprecision;
using Big = mp::number<mp::cpp_bin_float<192, mp::digit_base_2>, mp::et_off>;
using Huge = mp::number<mp::cpp_bin_float<704, mp::digit_base_2>, mp::et_off>;

constexpr double kTolerance = 1e-12;
constexpr double kNegligible = 1e-300;

struct Truth {
    double value = 0.0;
    double relErrorBound = 1.0;  // of the oracle itself
};

// P = sum_i exp(-l_i) prod_(j != i) l_j / (l_j - l_i) in Float arithmetic, for pairwise distinct rates.
// The terms cancel, so the oracle also reports how far its own result can be off: each term carries at
// most (4k + 10) ulps, the sum sum|t_i| times that.
template <class Float>
Truth closedFormOracle(const std::vector<Float>& r) {
    const std::size_t k = r.size();
    Float all = 1;
    for (const Float& x : r) all *= x;
    Float sum = 0, absSum = 0;
    for (std::size_t i = 0; i < k; ++i) {
        Float d = 1;
        for (std::size_t j = 0; j < k; ++j)
            if (j != i) d *= r[j] - r[i];
        const Float t = exp(-r[i]) * (all / r[i]) / d;
        sum += t;
        absSum += abs(t);
    }
    Truth truth;
    truth.value = sum.template convert_to<double>();
    const Float ulp = std::numeric_limits<Float>::epsilon();
    truth.relErrorBound = (absSum / abs(sum) * ulp * (4 * k + 10)).template convert_to<double>();
    return truth;
}

// Equal rates have no closed form of that kind; they are pulled apart by 1e-30 relative, which moves
// P by a relative amount of the same order, far below the tolerance, and the 704-bit oracle absorbs
// the cancellation that the near-coincident rates cause.
Truth oracle(std::vector<double> rates) {
    std::vector<double> sorted = rates;
    std::sort(sorted.begin(), sorted.end());
    const bool confluent = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    if (!confluent) {
        const Truth quick = closedFormOracle(std::vector<Big>(rates.begin(), rates.end()));
        if (quick.relErrorBound < 1e-20) return quick;
        return closedFormOracle(std::vector<Huge>(rates.begin(), rates.end()));
    }
    std::vector<Huge> r(rates.begin(), rates.end());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] *= 1 + Huge(i + 1) * Huge("1e-30");
    Truth truth = closedFormOracle(r);
    // The pull-apart itself.
    truth.relErrorBound += 1e-25;
    return truth;
}

std::string describe(const std::vector<double>& rates) {
    std::ostringstream out;
    out.precision(17);
    out << "k = " << rates.size() << " {";
    for (std::size_t i = 0; i < rates.size() && i < 12; ++i) out << (i ? ", " : "") << rates[i];
    if (rates.size() > 12) out << ", ... " << rates.back();
    out << "}";
    return out.str();
}

// The fast kernel's contract against a known truth.
void expectMatches(double got, double truth, const std::vector<double>& rates, double tol = kTolerance) {
    ASSERT_FALSE(std::isnan(got)) << describe(rates);
    ASSERT_GE(got, 0.0) << describe(rates);
    ASSERT_LE(got, 1.0) << describe(rates);
    if (truth < kNegligible) {
        EXPECT_LE(got, 2 * kNegligible) << describe(rates);
        return;
    }
    EXPECT_NEAR(got, truth, tol * truth) << describe(rates) << " relative error " << (got - truth) / truth;
}

const double kTen = -std::log(0.1);  // the rate of an edge that works with probability 0.9

struct Case {
    const char* name;
    std::vector<double> rates;
    double truth;
};

double twoRates(double a, double b) { return (b * std::exp(-a) - a * std::exp(-b)) / (b - a); }

std::vector<Case> closedFormCases() {
    return {
        {"one rate", {2.5}, std::exp(-2.5)},
        {"one large rate", {700.0}, std::exp(-700.0)},
        {"two rates", {3.0, 0.5}, twoRates(3.0, 0.5)},
        {"two rates, increasing", {0.25, 7.0}, twoRates(0.25, 7.0)},
        {"two equal rates", {4.0, 4.0}, std::exp(-4.0) * 5.0},
        {"two equal small rates", {1e-3, 1e-3}, std::exp(-1e-3) * (1.0 + 1e-3)},
        {"5L, 4L", {5 * kTen, 4 * kTen}, 0.00046},
        {"5L, 4L, 2L", {5 * kTen, 4 * kTen, 2 * kTen}, 0.03286},
        // Computed once in 200-bit arithmetic from these exact doubles.
        {"3, 2, 1", {3, 2, 1}, 7.47419542172353e-1},
        {"four equal", {5, 5, 5, 5}, 2.65025915297362e-1},
        {"close triple", {400, 399.999, 399.998}, 1.54134853470489e-169},
        {"near underflow", {1000, 900, 800, 700}, 1.18316118525117e-302},
        {"near-equal five", {0.5, 0.4999999, 0.4999998, 0.4999997, 0.4999996}, 9.99827884685945e-1},
        {"vanishing last rate", {10, 1e-13}, 9.9999999999991e-1},
    };
}

TEST(HypoexponentialTailFast, MatchesClosedFormsAndHighPrecisionValues) {
    for (const Case& c : closedFormCases()) {
        SCOPED_TRACE(c.name);
        // The decimal truths are given to 15 digits, which is their own accuracy.
        expectMatches(hypoexponentialTailFast(c.rates), c.truth, c.rates);
    }
}

// The dense matrix exponential meets the same tolerance on these (measured worst: 2.2e-13 relative
// on the value near 1e-302).
TEST(HypoexponentialTailReference, MatchesClosedFormsAndHighPrecisionValues) {
    for (const Case& c : closedFormCases()) {
        SCOPED_TRACE(c.name);
        const double got = hypoexponentialTailReference(c.rates);
        EXPECT_NEAR(got, c.truth, kTolerance * c.truth) << "relative error " << (got - c.truth) / c.truth;
    }
}

TEST(HypoexponentialTail, SimToolsServesTheKernelOfTheBuild) {
    const SimTools utils(EngineSeed{1});
    const std::vector<double> rates = {5 * kTen, 4 * kTen, 2 * kTen};
    EXPECT_NEAR(hypoexponentialTail(rates, TailKernel::Fast), 0.03286, 1e-12 * 0.03286);
    const std::vector<double> tiny = {1000, 900, 800, 700};
    EXPECT_NEAR(hypoexponentialTail(tiny, TailKernel::Fast), 1.18316118525117e-302, 1e-12 * 1.18316118525117e-302);
}

// A stage that never ends (rate 0, or a rounding residue below 0, or an unknown rate) keeps the sum
// below 1 forever: P = 1. A stage of infinite rate takes no time. An empty list is an empty sum.
TEST(HypoexponentialTailFast, DegenerateRates) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(hypoexponentialTailFast({0.0}), 1.0);
    EXPECT_EQ(hypoexponentialTailFast({50.0, 20.0, 0.0}), 1.0);
    EXPECT_EQ(hypoexponentialTailFast({0.0, 20.0}), 1.0);
    EXPECT_EQ(hypoexponentialTailFast({8.0, 3.0, -1e-15}), 1.0);
    EXPECT_EQ(hypoexponentialTailFast({8.0, nan}), 1.0);
    EXPECT_EQ(hypoexponentialTailFast({inf, 3.0}), std::exp(-3.0));
    EXPECT_EQ(hypoexponentialTailFast({inf}), 0.0);
    EXPECT_EQ(hypoexponentialTailFast({}), 0.0);

    // The reference takes the residue as it comes: about 1, not clamped, never not-a-number.
    const double residue = hypoexponentialTailReference({8.0, 3.0, -1e-15});
    EXPECT_FALSE(std::isnan(residue));
    EXPECT_NEAR(residue, 1.0, 1e-12);
    EXPECT_NEAR(hypoexponentialTailReference({50.0, 0.0}), 1.0, 1e-12);
}

// Both ends of the range the quick exits serve: certain to exceed 1 (to double precision) and far
// below the 1e-300 floor.
TEST(HypoexponentialTailFast, ExtremeTails) {
    std::vector<double> slow(300, 1.0);  // P(Gamma(300, 1) <= 1) is about 1e-615
    EXPECT_EQ(hypoexponentialTailFast(slow), 1.0);
    EXPECT_NEAR(hypoexponentialTailUniformized(slow), 1.0, kTolerance);

    const std::vector<double> fast = {5000, 4000, 3000, 2000};  // about exp(-2000)
    const double got = hypoexponentialTailFast(fast);
    EXPECT_GE(got, 0.0);
    EXPECT_LE(got, kNegligible);
}

// Erlang tails: e^-l sum_(j<k) l^j / j!, every rate equal, where the closed form cannot serve.
TEST(HypoexponentialTailFast, ErlangTails) {
    for (double lambda : {0.01, 0.7, 5.0, 40.0, 300.0, 900.0}) {
        for (std::size_t k : {2u, 3u, 7u, 20u, 60u}) {
            const Huge l = lambda;
            Huge term = 1, sum = 0;
            for (std::size_t j = 0; j < k; ++j) {
                sum += term;
                term *= l / Huge(j + 1);
            }
            const double truth = (exp(-l) * sum).convert_to<double>();
            const std::vector<double> rates(k, lambda);
            SCOPED_TRACE(testing::Message() << "lambda " << lambda << " k " << k);
            expectMatches(hypoexponentialTailFast(rates), truth, rates);
            expectMatches(hypoexponentialTailUniformized(rates), truth, rates);
        }
    }
}

// Stage-rate lists as the merge process makes them: lambda_0 is the total rate of m edges, each
// later rate the previous one minus the rates of the edges that the merge absorbed, computed by
// subtraction as the estimators do. Edge rates -ln(1 - p), p in [0.5, 0.9999].
class StageRateLists {
public:
    explicit StageRateLists(unsigned seed) : gen(seed) {}

    // maxLeft bounds the edges of the last cut; a large last cut makes every stage fast and the tail
    // tiny.
    std::vector<double> mergeShaped(std::size_t k, int maxAbsorbed, int minLeft = 1, int maxLeft = 6) {
        std::uniform_int_distribution<int> absorbed(1, maxAbsorbed), left(minLeft, maxLeft);
        std::uniform_real_distribution<double> p(0.5, 0.9999);
        std::vector<int> counts(k);
        int m = 0;
        for (std::size_t i = 0; i + 1 < k; ++i) m += counts[i] = absorbed(gen);
        m += counts[k - 1] = left(gen);
        std::vector<double> edge(static_cast<std::size_t>(m));
        for (double& e : edge) e = -std::log1p(-p(gen));
        std::vector<double> rates;
        double rate = 0.0;
        for (double e : edge) rate += e;
        std::size_t next = 0;
        for (std::size_t i = 0; i < k; ++i) {
            rates.push_back(rate);
            for (int c = 0; c < counts[i]; ++c) rate -= edge[next++];
        }
        return rates;
    }

    // A run of 2 to 5 consecutive stages whose rates differ by a relative 1e-4, 1e-7 or 1e-10 (a
    // merge that absorbs only nearly-certain edges), or coincide.
    std::vector<double> clustered(std::size_t k) {
        std::vector<double> rates = mergeShaped(k, 4);
        if (k < 2) return rates;
        std::uniform_int_distribution<std::size_t> start(0, k - 2);
        std::uniform_int_distribution<std::size_t> length(2, 5);
        std::uniform_int_distribution<int> gap(0, 3);
        const std::size_t s = start(gen);
        const std::size_t e = std::min(k, s + length(gen));
        const double delta = gap(gen) == 0 ? 0.0 : std::pow(10.0, -3.0 * gap(gen) - 1.0);
        for (std::size_t i = s + 1; i < e; ++i) rates[i] = rates[s] * (1.0 - delta * (i - s));
        // Keep the list decreasing after the run.
        for (std::size_t i = e; i < k; ++i) rates[i] = std::min(rates[i], rates[e - 1] * (1.0 - 1e-3 * (i - e + 1)));
        return rates;
    }

    std::size_t length(std::size_t maxK) { return std::uniform_int_distribution<std::size_t>(1, maxK)(gen); }

private:
    std::mt19937 gen;
};

struct Family {
    const char* name;
    int lists;
    std::size_t maxK;
    // 0 merge-shaped, 1 merge-shaped with large merges (lambda_0 in the thousands), 2 clustered,
    // 3 large last cut (tails from 1e-10 down past 1e-300)
    int kind;
};

TEST(HypoexponentialTailFast, MatchesOracleOnStageRateLists) {
    StageRateLists lists(12345);
    const std::vector<Family> families = {
        {"merge-shaped", 1500, 60, 0},
        {"large merges", 500, 60, 1},
        {"clustered", 1000, 40, 2},
        {"large last cut", 300, 30, 3},
    };
    double worst = 0.0, worstSeries = 0.0, worstTransform = 0.0;
    int transformed = 0;
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        int belowFloor = 0, tiny = 0;
        for (int n = 0; n < f.lists; ++n) {
            const std::size_t k = lists.length(f.maxK);
            const std::vector<double> rates = f.kind == 0   ? lists.mergeShaped(k, 4)
                                              : f.kind == 1 ? lists.mergeShaped(k, 40)
                                              : f.kind == 2 ? lists.clustered(k)
                                                            : lists.mergeShaped(k, 10, 50, 500);
            const Truth truth = oracle(rates);
            belowFloor += truth.value < kNegligible;
            tiny += truth.value >= kNegligible && truth.value < 1e-100;
            ASSERT_LT(truth.relErrorBound, 1e-15) << "oracle not accurate enough for " << describe(rates);
            const double fast = hypoexponentialTailFast(rates);
            expectMatches(fast, truth.value, rates);
            if (truth.value >= kNegligible) worst = std::max(worst, std::fabs(fast - truth.value) / truth.value);
            // The series is the fallback for everything the closed form rejects; it must hold on its
            // own, on lists that the fast kernel would have sent elsewhere.
            if (rates.front() < 3000.0 && n % 4 == 0) {
                const double series = hypoexponentialTailUniformized(rates);
                expectMatches(series, truth.value, rates);
                if (truth.value >= kNegligible)
                    worstSeries = std::max(worstSeries, std::fabs(series - truth.value) / truth.value);
            }
            // So is the transform, which the fast kernel keeps for long lists: from 8 stages on its
            // truncation bound is reached with a few thousand nodes, and it must accept.
            if (rates.size() >= 8 && n % 4 == 1) {
                const TransformTail t = hypoexponentialTailTransform(rates);
                EXPECT_TRUE(t.accepted) << describe(rates);
                if (t.accepted) {
                    ++transformed;
                    expectMatches(t.value, truth.value, rates);
                    if (truth.value >= kNegligible) {
                        const double relative = std::fabs(t.value - truth.value) / truth.value;
                        worstTransform = std::max(worstTransform, relative);
                    }
                }
            }
        }
        if (f.kind == 3) {
            // The family must reach the range it exists for.
            EXPECT_GT(tiny, 20);
            EXPECT_GT(belowFloor, 5);
        }
    }
    EXPECT_GT(transformed, 500);
    RecordProperty("worst_fast_relative_error", std::to_string(worst));
    RecordProperty("worst_series_relative_error", std::to_string(worstSeries));
    RecordProperty("worst_transform_relative_error", std::to_string(worstTransform));
    std::printf("worst relative error vs oracle: fast %.3g, series %.3g, transform %.3g\n", worst, worstSeries,
                worstTransform);
}

// The two production kernels agree where the dense exponential is itself accurate: moderate rates,
// results above 1e-200.
TEST(HypoexponentialTailFast, AgreesWithReference) {
    StageRateLists lists(777);
    double worst = 0.0;
    int compared = 0;
    for (int n = 0; n < 600; ++n) {
        const std::vector<double> rates =
            n % 3 == 2 ? lists.clustered(lists.length(25)) : lists.mergeShaped(lists.length(25), 3);
        const double reference = hypoexponentialTailReference(rates);
        if (!(reference > 1e-200)) continue;
        ++compared;
        const double fast = hypoexponentialTailFast(rates);
        expectMatches(fast, reference, rates);
        worst = std::max(worst, std::fabs(fast - reference) / reference);
    }
    EXPECT_GT(compared, 500);
    std::printf("worst relative difference fast vs reference: %.3g over %d lists\n", worst, compared);
}

// The closed form on its own, where it must serve: well-separated rates, lists of even length among
// them (whose last term of the partial-fraction sum is negative), accepted and equal to the formula
// P = sum_i exp(-l_i) prod_(j != i) l_j / (l_j - l_i) to the last bits.
TEST(HypoexponentialTailClosedForm, AcceptsSeparatedRatesAndEqualsItsFormula) {
    double result = -1.0;
    ASSERT_TRUE(hypoexponentialTailClosedForm({1.0, 2.0}, result));
    const double pair = 2.0 * std::exp(-1.0) - std::exp(-2.0);
    EXPECT_NEAR(result, pair, 1e-15 * pair);

    const std::vector<std::vector<double>> lists = {
        {2.0, 1.0},
        {0.5, 3.0},
        {1.0, 2.0, 3.0},
        {1.0, 2.0, 3.0, 4.0},
        {9.0, 4.0, 1.5, 0.25},
        {12.0, 7.5, 5.0, 2.9, 1.1, 0.3},
        {40.0, 30.0, 20.0, 10.0, 5.0, 2.0, 1.0, 0.5},
    };
    for (const std::vector<double>& rates : lists) {
        SCOPED_TRACE(describe(rates));
        const Truth truth = oracle(rates);
        ASSERT_LT(truth.relErrorBound, 1e-18);
        double got = -1.0;
        ASSERT_TRUE(hypoexponentialTailClosedForm(rates, got));
        EXPECT_NEAR(got, truth.value, 1e-15 * truth.value);
    }
}

// A probability is at most 1, exactly. Tiny distinct rates make P = 1 - O(sum of rates), and the
// partial-fraction sum of the closed form then rounds to 1 + a few ulps for some of these lists (15 of
// this table with unclamped sums); every public method must still return at most 1, and stay within
// the tolerance of the truth.
TEST(HypoexponentialTail, TailsAreAtMostOne) {
    int closedAccepted = 0;
    for (double base : {1e-20, 1e-17, 1e-14, 1e-12, 1e-10, 1e-9}) {
        for (int k = 2; k <= 12; ++k) {
            for (int shape = 0; shape < 2; ++shape) {
                std::vector<double> rates;
                for (int i = 1; i <= k; ++i) rates.push_back(shape == 0 ? base * i : base * (1.0 + 0.37 * i));
                SCOPED_TRACE(describe(rates));
                const double truth = oracle(rates).value;
                const double fast = hypoexponentialTailFast(rates);
                const double series = hypoexponentialTailUniformized(rates);
                EXPECT_LE(fast, 1.0);
                EXPECT_LE(series, 1.0);
                EXPECT_NEAR(fast, truth, kTolerance);
                EXPECT_NEAR(series, truth, kTolerance);
                double closed = -1.0;
                if (hypoexponentialTailClosedForm(rates, closed)) {
                    ++closedAccepted;
                    EXPECT_LE(closed, 1.0);
                    EXPECT_NEAR(closed, truth, kTolerance);
                }
                // Below 6 stages the transform needs millions of nodes (its truncation bound falls like
                // |y|^-(k+1)); it is not meant for such lists.
                if (k < 6) continue;
                const TransformTail t = hypoexponentialTailTransform(rates);
                EXPECT_LE(t.value, 1.0);
                if (t.accepted) {
                    EXPECT_NEAR(t.value, truth, kTolerance);
                }
            }
        }
    }
    EXPECT_GT(closedAccepted, 50);
}

// The long path list: S = sum_(j=1..m) Exp(j lam) has the law of the maximum of m independent Exp(lam)
// (the gaps between order statistics), so P(S > 1) = 1 - (1 - e^-lam)^m = -expm1(m log1p(-e^-lam)).
// lam = -ln(1 - p) for an edge that works with probability p.
std::vector<double> pathRates(std::size_t m, double lam) {
    std::vector<double> rates(m);
    for (std::size_t j = 0; j < m; ++j) rates[j] = static_cast<double>(m - j) * lam;
    return rates;
}

double maximumTail(std::size_t m, double lam) {
    return -std::expm1(static_cast<double>(m) * std::log1p(-std::exp(-lam)));
}

TEST(HypoexponentialTailTransform, MatchesTheMaximumOfExponentials) {
    std::size_t worstNodes = 0;
    for (double failure : {1e-3, 1e-7, 1e-12}) {
        const double lam = -std::log(failure);
        for (std::size_t m : {100u, 1000u, 10000u, 100000u, 1000000u}) {
            SCOPED_TRACE(testing::Message() << "m " << m << " lam " << lam);
            const std::vector<double> rates = pathRates(m, lam);
            const double truth = maximumTail(m, lam);
            const TransformTail t = hypoexponentialTailTransform(rates);
            ASSERT_TRUE(t.accepted);
            expectMatches(t.value, truth, rates);
            // The bound is honest: it covers the actual error (the oracle itself is within a few ulps).
            EXPECT_LE(std::fabs(t.value - truth), t.errorBound + 4e-16 * truth);
            worstNodes = std::max(worstNodes, t.nodes);
            expectMatches(hypoexponentialTailFast(rates), truth, rates);
        }
    }
    std::printf("most transform nodes on path lists: %zu\n", worstNodes);
}

// The transform's cost beyond its single pass over the list is its number of nodes, set by the slow
// stages and the size of the tail. Stages far faster than the rest (the fastest from 1e6 up to 1e12, with
// lambda* growing a million-fold) must not change it, nor a path list a thousand times longer.
TEST(HypoexponentialTailTransform, NodesDoNotGrowWithTheLargestRate) {
    const double lam = -std::log(1e-7);
    const std::vector<double> slow = pathRates(1000, lam);
    std::vector<std::size_t> nodes;
    for (double fastest : {1e6, 1e8, 1e10, 1e12}) {
        std::vector<double> rates;
        for (int i = 200; i >= 1; --i) rates.push_back(fastest * i / 200.0);
        rates.insert(rates.end(), slow.begin(), slow.end());
        const TransformTail t = hypoexponentialTailTransform(rates);
        ASSERT_TRUE(t.accepted) << "fastest rate " << fastest;
        nodes.push_back(t.nodes);
    }
    for (std::size_t n : nodes) {
        EXPECT_LE(n, nodes.front() * 11 / 10);
        EXPECT_GE(n, nodes.front() * 9 / 10);
    }

    const TransformTail shortPath = hypoexponentialTailTransform(pathRates(1000, lam));
    const TransformTail longPath = hypoexponentialTailTransform(pathRates(1000000, lam));
    ASSERT_TRUE(shortPath.accepted && longPath.accepted);
    EXPECT_LE(longPath.nodes, shortPath.nodes);
    EXPECT_LT(shortPath.nodes, 5000u);
}

// Moderate merge-shaped lists, up to 3000 stages and total rates near 1e5, where the series is still
// cheap: the two methods must agree, and the transform must accept every one of them. The families:
// tails near 1, large merges, and large last cuts (tails down to 1e-200).
TEST(HypoexponentialTailTransform, AgreesWithTheSeriesOnModerateLists) {
    StageRateLists lists(2024);
    double worst = 0.0;
    for (int n = 0; n < 40; ++n) {
        const std::size_t k = 200 + static_cast<std::size_t>(n) * 70;
        const std::vector<double> rates = n % 3 == 0   ? lists.mergeShaped(k, 4)
                                          : n % 3 == 1 ? lists.mergeShaped(k, 40)
                                                       : lists.mergeShaped(k, 10, 20, 200);
        const double series = hypoexponentialTailUniformized(rates);
        const TransformTail t = hypoexponentialTailTransform(rates);
        ASSERT_TRUE(t.accepted) << describe(rates);
        expectMatches(t.value, series, rates);
        if (series >= kNegligible) worst = std::max(worst, std::fabs(t.value - series) / series);
    }
    std::printf("worst relative difference transform vs series: %.3g\n", worst);
}

// A path list of a million edges of probability 1 - e^-120: lambda* = 1.2e8, beyond any series of
// reasonable length, and a dense exponential would need 8e12 bytes. The fast kernel must still answer,
// exactly, with memory proportional to the list.
TEST(HypoexponentialTailFast, LongListBeyondTheSeries) {
    const double lam = 120.0;
    const std::size_t m = 1000000;
    const std::vector<double> rates = pathRates(m, lam);
    expectMatches(hypoexponentialTailFast(rates), maximumTail(m, lam), rates);
}

}  // namespace
