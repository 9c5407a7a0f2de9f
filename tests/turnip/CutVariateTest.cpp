// The Turnip with the small-cut control variate against the exact evaluator: unbiased on grids with
// corner, adjacent, random and all terminals, from q = 0.5 down to 1e-12, with heterogeneous q and
// parallel edges; unbiased too with families that are thinned at random, empty, or missing the dominant
// cut; the second term's mean against U - P(union); the union against enumeration of edge states.

#include "cuts/CutFamily.h"
#include "cuts/CutUnion.h"
#include "cuts/CutVariate.h"
#include "support/GridNetworks.h"
#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "turnip/Turnip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

struct Mean {
    double mean = 0.0, standardError = 0.0;
    std::uint64_t windows = 0;  // samples whose window was computed
};

// The moments are taken about the first sample: with the variate every sample is P(union) plus a
// window many orders of magnitude smaller, and raw sums of squares would cancel the windows' spread.
Mean sampleMean(Turnip::Sampler sampler, int n, std::uint64_t seed) {
    SimTools random(RandomStream{true, seed, 0, 0});
    double shift = 0.0, sum = 0.0, sum2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = sampler.sample(random);
        if (i == 0) shift = x;
        sum += x - shift;
        sum2 += (x - shift) * (x - shift);
    }
    Mean m;
    m.mean = shift + sum / n;
    m.standardError = std::sqrt(std::max(sum2 / n - (sum / n) * (sum / n), 0.0) / n);
    m.windows = sampler.computedWindows();
    return m;
}

// A mean within 4 standard errors of the truth, with a hair of relative slack for the rounding of
// samples that are all (nearly) the same number.
void expectUnbiased(const Mean& m, double truth, const std::string& what) {
    EXPECT_NEAR(m.mean, truth, 4.0 * m.standardError + 1e-9 * truth) << what << ": truth " << truth;
}

struct GridCase {
    std::string name;
    int rows, cols;
    std::function<double(int)> q;
    std::vector<int> terminals;
    int parallelEvery;
    int samples;
};

std::vector<int> allNodes(int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

std::vector<GridCase> gridCases() {
    auto uniform = [](double q) { return [q](int) { return q; }; };
    // Heterogeneous q: a fixed pseudo-random spread over two decades around 1e-2.
    auto spread = [](int e) { return 1e-3 * std::pow(10.0, 2.0 * std::fmod(0.6180339887 * (e + 1), 1.0)); };
    return {
        {"4 x 4 corners q = 0.5", 4, 4, uniform(0.5), {1, 16}, 0, 4000},
        {"5 x 5 corners q = 0.1", 5, 5, uniform(0.1), {1, 25}, 0, 4000},
        // The remainder (5e-7 of U) is carried by rare orders with windows up to 4e-15: 2000 samples
        // see a few dozen of them and their mean is often far off; 20000 see several hundred.
        {"6 x 6 adjacent q = 1e-3", 6, 6, uniform(1e-3), {gridNode(6, 2, 2), gridNode(6, 2, 3)}, 0, 20000},
        {"10 x 10 corners q = 1e-3", 10, 10, uniform(1e-3), {1, 100}, 0, 1000},
        {"10 x 10 corners q = 1e-6", 10, 10, uniform(1e-6), {1, 100}, 0, 500},
        {"8 x 8 corners q = 1e-12", 8, 8, uniform(1e-12), {1, 64}, 0, 500},
        {"7 x 7 three terminals heterogeneous q", 7, 7, spread, {3, 26, 47}, 0, 2000},
        {"5 x 5 all terminals q = 0.1", 5, 5, uniform(0.1), allNodes(25), 0, 2000},
        {"6 x 6 all terminals q = 1e-3", 6, 6, uniform(1e-3), allNodes(36), 0, 1000},
        {"4 x 5 multigraph corners q = 1e-3", 4, 5, uniform(1e-3), {1, 20}, 3, 2000},
    };
}

TEST(CutVariate, UnbiasedAgainstTheExactEvaluator) {
#ifdef TARNWICK_SANITIZED_BUILD
    // Ten grids up to 10 x 10 with many samples each pass the test's time limit under the sanitizers'
    // instrumentation; the variate's code still runs sanitized in the two tests below.
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
    std::uint64_t seed = 1;
    for (const GridCase& c : gridCases()) {
      // Both ways of drawing the birth order: the race of the crossing edges (these networks' default)
      // and birth times with the order's own bound (the default of larger ones).
      for (const bool birthTimes : {false, true}) {
        SCOPED_TRACE(c.name + (birthTimes ? ", orders from birth times" : ", orders by race"));
        const PreparedNetwork network = preparedGrid(c.rows, c.cols, c.q, c.terminals, c.parallelEvery);
        const double truth = exactUnreliability(network).unreliability;
        ASSERT_GT(truth, 0.0);
        CutVariateSettings settings;
        settings.birthTimesFromEdges = birthTimes ? 0 : std::numeric_limits<std::size_t>::max();
        Turnip::Sampler sampler(network, defaultKernels(), settings);
        const CutVariate* variate = sampler.cutVariate();
        ASSERT_NE(variate, nullptr);
        EXPECT_GT(variate->size(), 0u);
        // The union never exceeds the unreliability: every cut separates the terminals.
        EXPECT_LE(variate->unionProbability(), truth * (1 + 1e-12));
        Mean m = sampleMean(sampler, c.samples, seed++);
        // The error a run reports: while too few windows were seen to resolve the remainder, the
        // remainder's scale stands beside the samples' own spread (variateStandardError).
        if (m.windows < static_cast<std::uint64_t>(CutVariateSummary::kResolvingWindows))
            m.standardError = std::hypot(m.standardError, variate->remainderScale());
        expectUnbiased(m, truth, "estimate");
        // The second term alone: its mean is U - P(union).
        const double rest = truth - variate->unionProbability();
        EXPECT_NEAR(m.mean - variate->unionProbability(), rest, 4.0 * m.standardError + 1e-9 * truth);
      }
    }
}

TEST(CutVariate, AnyFamilyIsUnbiased) {
    // 6 x 6 grid, corners, q = 1e-2 at the corner edges and 0.05 elsewhere: the dominant cuts are the
    // two corner stars.
    const int side = 6;
    auto q = [](int e) { return (e == 0 || e == 1) ? 1e-2 : 0.05; };
    const PreparedNetwork network = preparedGrid(side, side, q, {1, side * side});
    const double truth = exactUnreliability(network).unreliability;
    CutFamilySettings wide;
    wide.margin = 8.0;
    const CutFamily family = smallTerminalCuts(network.graph, network.terminals, wide);
    ASSERT_GT(family.cuts.size(), 10u);

    std::mt19937 thin(5);
    std::vector<Cut> thinned, withoutLightest(family.cuts.begin() + 1, family.cuts.end());
    for (const Cut& cut : family.cuts)
        if (thin() % 3 == 0) thinned.push_back(cut);
    struct Variant {
        std::string name;
        std::vector<Cut> cuts;
    };
    const std::vector<Variant> variants = {
        {"whole family", family.cuts},
        {"thinned at random", thinned},
        {"empty (plain Turnip)", {}},
        {"without the dominant cut", withoutLightest},
    };
    std::uint64_t seed = 40;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        auto variate = std::make_shared<const CutVariate>(network, v.cuts);
        for (const std::size_t birthTimesFrom : {std::size_t{0}, std::numeric_limits<std::size_t>::max()}) {
            const Mean m = sampleMean(Turnip::Sampler(network, defaultKernels(), variate, birthTimesFrom), 4000, seed++);
            expectUnbiased(m, truth, v.name);
        }
    }
}

// P(union of F_C) by enumeration of every edge state: the oracle of the union.
double unionByEnumeration(const Graph& graph, const std::vector<Cut>& cuts) {
    const std::size_t m = graph.getEdges().size();
    double total = 0.0;
    for (std::uint64_t state = 0; state < (std::uint64_t{1} << m); ++state) {
        bool any = false;
        for (const Cut& c : cuts) {
            bool all = true;
            for (int e : c.edges) all = all && ((state >> e) & 1u);  // bit set: the edge fails
            if (all) {
                any = true;
                break;
            }
        }
        if (!any) continue;
        double p = 1.0;
        for (std::size_t e = 0; e < m; ++e)
            p *= ((state >> e) & 1u) ? graph.failureProbability(e) : graph.getProbabilities()[e];
        total += p;
    }
    return total;
}

TEST(CutUnion, MatchesEnumerationOfEdgeStates) {
    struct Case {
        std::string name;
        PreparedNetwork network;
        double margin;
    };
    auto spread = [](int e) { return 0.02 + 0.03 * (e % 5); };
    const std::vector<Case> cases = {
        {"3 x 4 corners", preparedGrid(3, 4, spread, {1, 12}), 12.0},
        {"3 x 4 all terminals", preparedGrid(3, 4, spread, allNodes(12)), 12.0},
        {"3 x 3 multigraph, three terminals", preparedGrid(3, 3, spread, {1, 5, 9}, 2), 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutFamilySettings settings;
        settings.margin = c.margin;
        const CutFamily family = smallTerminalCuts(c.network.graph, c.network.terminals, settings);
        ASSERT_GT(family.cuts.size(), 5u);
        const CutUnion u = cutUnionWithinBudget(c.network.graph, family.cuts);
        ASSERT_EQ(u.cutsUsed, family.cuts.size());
        const double truth = unionByEnumeration(c.network.graph, family.cuts);
        EXPECT_NEAR(u.probability, truth, 1e-10 * truth);
    }
}

TEST(CutFamily, FindsTheLightestCutsAndStaysWithinItsCaps) {
    // Corners of a 30 x 30 grid: the two corner stars (2 edges) are the lightest cuts, and with the
    // margin of one edge the family adds the 3-edge cuts around each corner.
    const double q = 1e-3, w = -std::log(q);
    const PreparedNetwork grid = preparedGrid(30, 30, [q](int) { return q; }, {1, 900});
    CutFamilySettings settings;
    settings.margin = w * 1.01;
    const CutFamily family = smallTerminalCuts(grid.graph, grid.terminals, settings);
    ASSERT_GE(family.cuts.size(), 2u);
    EXPECT_NEAR(family.minimumWeight, 2 * w, 1e-9);
    EXPECT_EQ(family.cuts[0].edges.size(), 2u);
    EXPECT_EQ(family.cuts[1].edges.size(), 2u);
    for (const Cut& c : family.cuts) EXPECT_LE(c.edges.size(), 3u);
    // {corner}, {corner, right}, {corner, down} at each corner; {corner, right, down} has 4 edges.
    EXPECT_EQ(family.cuts.size(), 6u);

    // All terminals of a 20 x 20 grid: many vertex stars, held to the cap.
    const PreparedNetwork all = preparedGrid(
        20, 20, [q](int) { return q; }, allNodes(400));
    CutFamilySettings capped;
    capped.maxCuts = 50;
    const CutFamily many = smallTerminalCuts(all.graph, all.terminals, capped);
    EXPECT_EQ(many.cuts.size(), 50u);
    EXPECT_TRUE(many.capped);
    EXPECT_NEAR(many.minimumWeight, 2 * w, 1e-9);
}

}  // namespace

namespace {

TEST(CutVariate, EstimateReportsTheFamilyAndStaysOnTruth) {
    const PreparedNetwork network = preparedGrid(8, 8, [](int) { return 1e-3; }, {1, 64});
    const double truth = exactUnreliability(network).unreliability;
    EstimateSettings settings;
    settings.samples = 2000;
    settings.seed = 12;
    settings.threads = 2;
    settings.cutVariate.enabled = true;
    const EstimateResult with = estimate(network, settings);
    ASSERT_TRUE(with.cutVariate.has_value());
    EXPECT_GE(with.cutVariate->familySize, 6u);  // at least the 2- and 3-edge cuts at both corners
    EXPECT_LE(with.cutVariate->unionProbability, truth);
    EXPECT_NEAR(with.estimate, truth, 4.0 * with.standardError + 1e-9 * truth);
    EXPECT_NEAR(with.cutVariate->sampledShare, (with.estimate - with.cutVariate->unionProbability) / with.estimate,
                1e-15);
    // Far more precise than plain samples of the same number.
    settings.cutVariate.enabled = false;
    const EstimateResult without = estimate(network, settings);
    EXPECT_FALSE(without.cutVariate.has_value());
    EXPECT_LT(with.relativeError, 0.01 * without.relativeError);
}

}  // namespace

namespace {

// A run too short to meet the rare orders that carry the remainder U - P(union): its samples all
// equal P(union) (or nearly), and the standard error must still hold the remainder, which the family
// search's next layer of cuts gives to first order. The exact remainder comes from the exact evaluator.
TEST(CutVariate, UnseenRemainderKeepsAnHonestError) {
    struct Case {
        std::string name;
        int side;
        double q;
        std::int64_t samples;
    };
    const std::vector<Case> cases = {
        {"10 x 10 q = 1e-3", 10, 1e-3, 64},
        {"8 x 8 q = 1e-5", 8, 1e-5, 64},
        {"9 x 9 q = 1e-4", 9, 1e-4, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedNetwork network = preparedGrid(c.side, c.side, [&c](int) { return c.q; }, {1, c.side * c.side});
        const double truth = exactUnreliability(network).unreliability;
        EstimateSettings settings;
        settings.samples = c.samples;
        settings.seed = 3;
        settings.cutVariate.enabled = true;
        const EstimateResult r = estimate(network, settings);
        ASSERT_TRUE(r.cutVariate.has_value());
        EXPECT_FALSE(r.cutVariate->fallback);
        EXPECT_FALSE(r.cutVariate->remainderResolved);
        const double remainder = truth - r.cutVariate->unionProbability;
        ASSERT_GT(remainder, 0.0);
        // The first-order value: the next layer of cuts (5 edges at the corners) against the exact rest.
        EXPECT_GT(r.cutVariate->remainderScale, 0.5 * remainder);
        EXPECT_LT(r.cutVariate->remainderScale, 2.0 * remainder);
        EXPECT_GT(r.standardError, 0.0);
        EXPECT_LE(r.interval95.low, truth);
        EXPECT_GE(r.interval95.high, truth);
    }
}

TEST(CutVariate, ResolvedRemainderAndUselessFamily) {
    // q = 0.1 on a 5 x 5 grid: most samples carry a window, and the error is the samples' own.
    const PreparedNetwork small = preparedGrid(5, 5, [](int) { return 0.1; }, {1, 25});
    EstimateSettings settings;
    settings.samples = 2000;
    settings.seed = 8;
    settings.cutVariate.enabled = true;
    settings.cutVariate.margin = std::log(1e3);  // a family of a few dozen cuts keeps the test quick
    const EstimateResult resolved = estimate(small, settings);
    ASSERT_TRUE(resolved.cutVariate.has_value());
    EXPECT_TRUE(resolved.cutVariate->remainderResolved);
    EXPECT_NEAR(resolved.standardError, standardErrorOf(resolved.tally), 1e-15 * resolved.estimate);
    const double truthSmall = exactUnreliability(small).unreliability;
    EXPECT_NEAR(resolved.estimate, truthSmall, 4.0 * resolved.standardError);

    // The two corner stars alone (margin 0) at q = 0.3: the cuts after them hold far more than they
    // do, so the samples are plain Turnip's, bit for bit, and the result says so.
    const PreparedNetwork loose = preparedGrid(6, 6, [](int) { return 0.3; }, {1, 36});
    settings.cutVariate.margin = 0.0;
    const EstimateResult fellBack = estimate(loose, settings);
    ASSERT_TRUE(fellBack.cutVariate.has_value());
    EXPECT_TRUE(fellBack.cutVariate->fallback);
    EXPECT_GE(fellBack.cutVariate->remainderScale, fellBack.cutVariate->unionProbability);
    EXPECT_EQ(fellBack.cutVariate->sampledShare, 1.0);
    settings.cutVariate.enabled = false;
    const EstimateResult plain = estimate(loose, settings);
    EXPECT_EQ(fellBack.estimate, plain.estimate);
    EXPECT_EQ(fellBack.standardError, plain.standardError);
}

}  // namespace

namespace {

// A stop asked for before the set-up ends the family search and the union at their next check (every
// 1024 sets or subproblems): the run is left with the cuts found by then, a valid family whatever it
// holds, instead of searching on.
TEST(CutVariate, AStopCutsTheSetUpShort) {
    const PreparedNetwork all = preparedGrid(
        8, 8, [](int) { return 1e-3; }, allNodes(64));
    const CutVariateSettings settings;
    const double planned = 1e7;  // an allowance that the whole family fits
    const CutVariate whole(all, settings, planned);
    StopToken stop;
    stop.requestStop();
    const CutVariate stopped(all, settings, planned, stop);
    EXPECT_GT(whole.family().visits, 10000u);
    EXPECT_LE(stopped.family().visits, 1024u);
    EXPECT_LE(stopped.size(), whole.size());
    EXPECT_LE(stopped.unionProbability(), whole.unionProbability() * (1.0 + 1e-12));
}

}  // namespace

namespace {

// On a large grid almost every order joins the terminals while most of the grid is still in pieces:
// the order's own bound then puts the window far below the remainder's scale, and the sample ends
// without a stage rate. Guards the point of drawing orders from birth times (a count, not a time).
TEST(CutVariate, LargeGridSamplesMostlyEndWithTheirOrdersBound) {
    const int side = 40;
    const PreparedNetwork network = preparedGrid(side, side, [](int) { return 1e-3; }, {1, side * side});
    Turnip::Sampler sampler(network, defaultKernels(), CutVariateSettings(), 200.0);
    ASSERT_NE(sampler.cutVariate(), nullptr);
    ASSERT_TRUE(sampler.cutVariate()->useful());
    SimTools random(RandomStream{true, 5, 0, 0});
    for (int i = 0; i < 200; ++i) sampler.sample(random);
    EXPECT_GE(sampler.settledByOrder(), 150u);
}

}  // namespace

namespace {

// A time limit alone caps a run, so the variate's set-up is sized to what the limit holds, not to the
// sample size the run never uses: here a tenth of a second's worth of samples affords more cuts than
// 1000 samples do (work is counted, not timed, so this holds on any machine).
TEST(CutVariate, ATimeLimitedRunSizesItsSetUpToTheLimit) {
    const PreparedNetwork network = preparedGrid(4, 4, [](int) { return 1e-3; }, allNodes(16));
    EstimateSettings settings;
    settings.seed = 4;
    settings.samples = 1000;
    const EstimateResult fixed = estimate(network, settings);
    ASSERT_TRUE(fixed.cutVariate.has_value());
    settings.samples.reset();
    settings.timeLimit = 0.1;
    const EstimateResult limited = estimate(network, settings);
    ASSERT_TRUE(limited.cutVariate.has_value());
    EXPECT_GT(limited.cutVariate->familySize, fixed.cutVariate->familySize);
    EXPECT_FALSE(limited.cutVariate->fallback);
}

}  // namespace
