// The tails whose fast stages are drawn, against the exact kernels: the window probability against
// differences of reference tails where those are well conditioned, and the drawn tails' means over many
// draws against the exact tail of stage-rate lists recorded from real merge processes, within a few
// standard errors, with the added relative variance within its stated budget.

#include "support/GridNetworks.h"
#include "tools/HypoexponentialTail.h"
#include "tools/SampledTail.h"
#include "turnip/Turnip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Stage-rate lists of Turnip samples on a grid with corner terminals (every list ends at the join).
std::vector<std::vector<double>> recordedLists(int side, double q, int count, std::uint64_t seed) {
    const PreparedNetwork network = preparedGrid(side, side, [q](int) { return q; }, {1, side * side});
    Turnip::Sampler sampler(network, defaultKernels());
    SimTools tools(RandomStream{true, seed, 0, 0});
    std::vector<std::vector<double>> lists;
    for (int i = 0; i < count; ++i) {
        sampler.sample(tools);
        lists.push_back(sampler.stageRates());
    }
    return lists;
}

struct Moments {
    double mean = 0.0, relativeVariance = 0.0, standardError = 0.0;
};

template <class Draw>
Moments moments(int n, Draw draw) {
    double sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = draw();
        sum += x;
        sum2 += x * x;
    }
    Moments m;
    m.mean = sum / n;
    const double var = std::max(sum2 / n - m.mean * m.mean, 0.0);
    m.relativeVariance = var / (m.mean * m.mean);
    m.standardError = std::sqrt(var / n);
    return m;
}

TEST(HypoexponentialWindow, EqualsDifferenceOfTailsWhereThatIsWellConditioned) {
    struct Case {
        std::vector<double> rates;
        std::size_t split;
    };
    const std::vector<Case> cases = {
        {{3.0, 2.0, 1.0}, 1},
        {{3.0, 2.0, 1.0}, 2},
        {{5.0, 5.0, 5.0, 0.5}, 3},          // equal rates in A
        {{40.0, 30.0, 30.0, 4.0, 4.0}, 2},  // equal rates in B
        {{1e3, 800.0, 200.0, 20.0, 2.0}, 3},
        {{2.5}, 1},  // B empty: impossible
        {{0.7, 0.2}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<double> a(c.rates.begin(), c.rates.begin() + static_cast<std::ptrdiff_t>(c.split));
        const double truth =
            hypoexponentialTailReference(c.rates) - (a.empty() ? 0.0 : hypoexponentialTailReference(a));
        const double got = hypoexponentialWindow(c.rates, c.split, 1.0);
        EXPECT_NEAR(got, truth, 1e-10 * std::max(truth, 1e-300) + 1e-15) << "split " << c.split;
        // The time scales the rates: P(A <= t < A + B) for rates nu is the value at 1 for nu t.
        std::vector<double> scaled = c.rates;
        for (double& r : scaled) r *= 0.37;
        EXPECT_NEAR(hypoexponentialWindow(c.rates, c.split, 0.37), hypoexponentialWindow(scaled, c.split, 1.0),
                    1e-12 * hypoexponentialWindow(scaled, c.split, 1.0) + 1e-300);
    }
}

TEST(HypoexponentialWindow, KeepsRelativeAccuracyOfTinyValuesAndDegenerateStages) {
    // With split 0 the window is the tail itself; values near 1e-40 and 1e-200 must keep their digits.
    for (const std::vector<double>& rates :
         {std::vector<double>{120.0, 90.0, 60.0, 41.0, 40.0}, std::vector<double>{700.0, 460.0, 400.0, 300.0}}) {
        const double truth = hypoexponentialTailFast(rates);
        ASSERT_GT(truth, 1e-300);
        EXPECT_NEAR(hypoexponentialWindow(rates, 0, 1.0), truth, 1e-11 * truth);
    }
    // A stage of B that never ends keeps all mass reaching it: P(A <= 1) = 1 - e^-2 (1 + 2) for Erlang(2, 2).
    EXPECT_NEAR(hypoexponentialWindow({2.0, 2.0, 0.0}, 2, 1.0), 1.0 - 3.0 * std::exp(-2.0), 1e-13);
    // A stage of A that never ends: A > 1 for certain.
    EXPECT_EQ(hypoexponentialWindow({0.0, 3.0}, 1, 1.0), 0.0);
    // A stage that takes no time changes nothing.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_NEAR(hypoexponentialWindow({inf, 3.0, 2.0}, 2, 1.0), hypoexponentialWindow({3.0, 2.0}, 1, 1.0), 1e-15);
    EXPECT_EQ(hypoexponentialWindow({3.0, 2.0}, 1, 0.0), 0.0);
}

TEST(HypoexponentialWindow, LogBoundHoldsAndTracksTheExponent) {
    struct Case {
        std::string name;
        std::vector<double> rates;
        std::size_t split;
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> cases = {
        {"short, A slow", {3.0, 2.0, 1.0}, 2},
        {"A fast, B slow", {1e3, 800.0, 200.0, 20.0, 2.0}, 3},
        {"A slow: its lower tail binds", {0.5, 0.4, 300.0, 250.0}, 2},
        {"rare tail", {700.0, 460.0, 400.0, 300.0}, 1},
        {"split 0 is the tail", {120.0, 90.0, 60.0, 41.0, 40.0}, 0},
        {"a stage of no time", {inf, 300.0, 200.0}, 2},
        {"B never ends", {2.0, 2.0, 0.0}, 2},
    };
    // Merge-process lists of a grid, split where the window is tiny and where it is not.
    int listNo = 0;
    for (const std::vector<double>& list : recordedLists(8, 1e-2, 6, 31)) {
        for (std::size_t split : {std::size_t{1}, list.size() / 2, list.size() - 1})
            cases.push_back({"grid list " + std::to_string(listNo) + " split " + std::to_string(split), list, split});
        ++listNo;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double window = hypoexponentialWindow(c.rates, c.split, 1.0);
        const double logBound = hypoexponentialWindowLogBound(c.rates, c.split);
        EXPECT_LE(logBound, 0.0);
        if (window > 0.0) {
            EXPECT_GE(logBound, std::log(window) - 1e-9);
            // A Chernoff bound loses a term logarithmic in the rates, not a share of the exponent.
            if (window < 1e-20) {
                EXPECT_LE(logBound, 0.5 * std::log(window));
            }
        }
    }
    // An empty B, and an A that never ends, leave no window at all.
    EXPECT_EQ(hypoexponentialWindowLogBound({3.0, 2.0}, 2), -inf);
    EXPECT_EQ(hypoexponentialWindowLogBound({0.0, 3.0}, 1), -inf);
    EXPECT_EQ(hypoexponentialWindowLogBound({3.0, inf}, 1), -inf);
}

// The few-pass Chernoff bound (for lists of a million stages) against the bisection's optimum and the
// exact tail: valid wherever it stops, and within a hair of the optimum on merge-process lists and
// on lists with one slow stage (where the pole at lambda_min is close to the optimal theta).
TEST(Chernoff, FewPassesBoundHoldsAndNearlyMatchesBisection) {
    std::vector<std::vector<double>> lists = {
        {3.0, 2.0, 1.0},
        {1e3, 800.0, 200.0, 20.0, 2.5},
        {700.0, 460.0, 400.0, 300.0},
        {5e4, 4e4, 3e4, 2e4, 1e4, 5e3, 1e3, 40.0},
        std::vector<double>(500, 600.0),
        {2.0, 2.0},  // mean 1: nothing better than the trivial bound
    };
    for (const std::vector<double>& list : recordedLists(12, 1e-3, 6, 7)) lists.push_back(list);
    for (const std::vector<double>& rates : lists) {
        SCOPED_TRACE("list of " + std::to_string(rates.size()) + " stages");
        const double lambdaMin = *std::min_element(rates.begin(), rates.end());
        const double few = logUpperChernoffFewPasses(rates.data(), rates.data() + rates.size(), lambdaMin);
        const double best = logUpperChernoff(rates.data(), rates.data() + rates.size(), lambdaMin);
        EXPECT_LE(few, 0.0);
        EXPECT_GE(few, best - 1e-9 * std::abs(best));
        EXPECT_LE(few, best + 1e-3 * std::abs(best) + 1e-9);
        const double tail = hypoexponentialTail(rates, TailKernel::Fast);
        if (tail > 0.0) {
            EXPECT_GE(few, std::log(tail) - 1e-9);
        }
    }
}

TEST(SampledTail, DrawnTailsAreUnbiasedWithinTheirVarianceBudget) {
    struct Case {
        std::string name;
        int side;
        double q;
        bool strictDraws;  // the largest tails have their fast stages drawn even without a reference
    };
    // Large rates (q = 1e-3 on a 30 x 30 grid: up to 1.2e4) and many comparable ones (q = 0.1).
    const std::vector<Case> cases = {{"30 x 30 q = 1e-3", 30, 1e-3, true}, {"20 x 20 q = 0.1", 20, 0.1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two lists with the largest tails (the samples that carry an estimate) are drawn within the
        // strict budget; a list with a far smaller tail, beside a reference second moment of the size of
        // the largest tail's square, may add variance up to the budget times that reference.
        auto lists = recordedLists(c.side, c.q, 40, 17);
        std::vector<double> tails;
        for (const auto& r : lists) tails.push_back(hypoexponentialTailFast(r));
        std::vector<std::size_t> order(lists.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tails[a] > tails[b]; });
        const double reference = tails[order[0]] * tails[order[0]];
        struct Pick {
            std::size_t index;
            double reference;
        };
        std::size_t small = order[1];
        for (std::size_t i : order)
            if (tails[i] < 1e-3 * tails[order[0]] && tails[i] > 1e-200) {
                small = i;
                break;
            }
        ASSERT_LT(tails[small], 1e-3 * tails[order[0]]);
        const std::vector<Pick> picks = {{order[0], 0.0}, {order[1], 0.0}, {small, reference}};
        SimTools tools(RandomStream{true, 99, 0, 0});
        std::vector<double> scratch;
        for (const Pick& pick : picks) {
            const std::vector<double>& rates = lists[pick.index];
            const double truth = tails[pick.index];
            const std::size_t d = drawnStageCount(rates, 0, rates.size(), kDefaultTailDrawBudget, pick.reference);
            if (c.strictDraws || pick.reference > 0.0) {
                ASSERT_GT(d, 0u) << "nothing drawn on a list of " << rates.size() << " stages, tail " << truth;
            }
            if (d > 0) {
                EXPECT_LE(4.0 * rates[d], rates[0]);
            }
            const Moments m = moments(1000, [&] {
                return sampledHypoexponentialTail(rates, tools, scratch, TailKernel::Fast, kDefaultTailDrawBudget,
                                                  pick.reference);
            });
            EXPECT_NEAR(m.mean, truth, 4.0 * m.standardError + 1e-12 * truth);
            const double variance = m.relativeVariance * m.mean * m.mean;
            EXPECT_LE(variance, 1.5 * kDefaultTailDrawBudget * std::max(truth * truth, pick.reference));

            // The window of the last three stages, with the fast stages of A drawn.
            const std::size_t split = rates.size() - 3;
            const double windowTruth = hypoexponentialWindow(rates, split, 1.0);
            const Moments w = moments(1000, [&] {
                return sampledHypoexponentialWindow(rates, split, tools, scratch, kDefaultTailDrawBudget,
                                                    pick.reference);
            });
            EXPECT_NEAR(w.mean, windowTruth, 4.0 * w.standardError + 1e-12 * windowTruth);
        }
    }
}

TEST(SampledTail, ShortAndCheapListsAreNotDrawn) {
    SimTools tools(RandomStream{true, 1, 0, 0});
    std::vector<double> scratch;
    const std::vector<double> cheap = {50.0, 40.0, 30.0, 3.0};
    EXPECT_EQ(drawnStageCount(cheap, 0, cheap.size()), 0u);
    EXPECT_EQ(sampledHypoexponentialTail(cheap, tools, scratch, TailKernel::Fast), hypoexponentialTailFast(cheap));
    // A list whose fast stages are too slow beside the last to fit the budget.
    const std::vector<double> close = {900.0, 800.0, 700.0, 600.0};
    EXPECT_EQ(drawnStageCount(close, 0, close.size()), 0u);
    // The bound itself: the drawn prefix of a long list keeps eps / (1 - eps) within the budget.
    std::vector<double> longList;
    for (int i = 2000; i >= 1; --i) longList.push_back(7.0 * i);
    const std::size_t d = drawnStageCount(longList, 0, longList.size());
    ASSERT_GT(d, 0u);
    const double l = longList.back();
    double eps = 0.0;
    for (std::size_t i = 0; i < d; ++i) eps += 2 * l * l / ((longList[i] - l) * (longList[i] - 2 * l));
    EXPECT_LE(eps / (1 - eps), kDefaultTailDrawBudget);
    const double next = longList[d];
    EXPECT_GT(eps + 2 * l * l / ((next - l) * (next - 2 * l)), kDefaultTailDrawBudget / (1 + kDefaultTailDrawBudget));
}

}  // namespace

namespace {

// P(Gamma(k, lambda) <= 1) = P(Poisson(lambda) >= k), summed from j = k up in long double: every term
// positive, so the sum keeps its digits however small.
double gammaHead(int k, double lambda) {
    long double term = std::exp(-static_cast<long double>(lambda));
    for (int j = 1; j <= k; ++j) term *= static_cast<long double>(lambda) / j;
    long double sum = 0.0L;
    for (int j = k; term > 1e-30L * sum || j < k + 5; ++j) {
        sum += term;
        term *= static_cast<long double>(lambda) / (j + 1);
    }
    return static_cast<double>(sum);
}

}  // namespace

// P(S <= 1) by positive terms against closed forms where 1 - tail would be rounding: stage rates
// (k lambda, (k - 1) lambda, ..., lambda) are the maximum of k exponentials of rate lambda, a head of
// (1 - e^-lambda)^k; k equal rates give the Poisson form.
TEST(HypoexponentialHead, MatchesClosedFormsDownToTinyValues) {
    struct Case {
        int k;
        double lambda;
    };
    for (const Case c : {Case{10, 1e-3}, Case{6, 1e-8}, Case{40, 0.5}, Case{3, 2.0}, Case{25, 3e-4}}) {
        SCOPED_TRACE(std::to_string(c.k) + " stages at " + std::to_string(c.lambda));
        std::vector<double> maximum, equal(static_cast<std::size_t>(c.k), c.lambda);
        for (int i = c.k; i >= 1; --i) maximum.push_back(i * c.lambda);
        const double maxHead = std::pow(-std::expm1(-c.lambda), c.k);
        EXPECT_NEAR(hypoexponentialHead(maximum), maxHead, 1e-12 * maxHead);
        const double gamma = gammaHead(c.k, c.lambda);
        EXPECT_NEAR(hypoexponentialHead(equal), gamma, 1e-12 * gamma);
        // Where the tail is moderate the two complements agree; where it rounds to 1 only the head knows.
        const double tail = hypoexponentialTailFast(maximum);
        if (tail < 0.9) {
            EXPECT_NEAR(hypoexponentialHead(maximum), 1.0 - tail, 1e-12);
        } else if (maxHead < 1e-17) {
            EXPECT_EQ(1.0 - tail, 0.0);
        }
        EXPECT_NEAR(hypoexponentialHead(maximum, tail), maxHead, 1e-9 * maxHead);
    }
    // No stage: S = 0 <= 1. A stage that never ends: never. A stage that takes no time adds nothing.
    EXPECT_EQ(hypoexponentialHead({}), 1.0);
    EXPECT_EQ(hypoexponentialHead({2.0, 0.0}), 0.0);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_NEAR(hypoexponentialHead({inf, 1e-3}), -std::expm1(-1e-3), 1e-15);
}

// Tail and head of one draw share the drawn stages: they sum to 1 draw by draw, the tail is the one
// sampledHypoexponentialTail draws from the same stream, and the heads average to the exact head.
TEST(HypoexponentialHead, SampledWithTheTailFromTheSameDraws) {
    const std::vector<std::vector<double>> lists = recordedLists(30, 1e-3, 10, 17);
    std::vector<double> scratch;
    int drawnLists = 0;
    // A reference second moment far above these tails' squares lets their fast stages be drawn.
    const double reference = 1.0;
    for (const std::vector<double>& rates : lists) {
        if (drawnStageCount(rates, 0, rates.size(), kDefaultTailDrawBudget, reference) > 0) ++drawnLists;
        SimTools a(RandomStream{true, 9, 0, 0}), b(RandomStream{true, 9, 0, 0});
        for (int i = 0; i < 20; ++i) {
            const TailAndHead both = sampledHypoexponentialTailAndHead(rates, a, scratch, TailKernel::Fast,
                                                                       kDefaultTailDrawBudget, reference);
            EXPECT_EQ(both.tail, sampledHypoexponentialTail(rates, b, scratch, TailKernel::Fast, kDefaultTailDrawBudget,
                                                            reference));
            EXPECT_NEAR(both.tail + both.head, 1.0, 1e-9);
        }
    }
    EXPECT_GT(drawnLists, 0);
    // A list near U = 1 whose fast stages are drawn: the mean head against the exact one.
    std::vector<double> rates;
    for (int i = 1000; i >= 200; --i) rates.push_back(2.0 * i);
    rates.push_back(1e-6);
    ASSERT_GT(drawnStageCount(rates, 0, rates.size()), 0u);
    const double truth = hypoexponentialHead(rates);
    ASSERT_LT(truth, 1e-5);
    SimTools tools(RandomStream{true, 4, 0, 0});
    const Moments m =
        moments(400, [&] { return sampledHypoexponentialTailAndHead(rates, tools, scratch, TailKernel::Fast).head; });
    EXPECT_NEAR(m.mean, truth, 4.0 * m.standardError + 1e-12 * truth);
}
