// The library's one call for an estimate: its settings, the result it returns, the caller's stop token
// and progress callback, and independence of two runs in one process.

#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Tally.h"

#include "support/GridNetworks.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

using namespace tarnwick;

namespace {

PreparedNetwork preparedOf(const TestNetwork& net) { return prepareNetwork(net.graph(), net.terminals); }

// A square grid of side k with every edge failing with probability q, terminals at two opposite
// corners: wide enough that its estimates take a while.
PreparedNetwork gridNetwork(int k, double q) {
    return preparedGrid(k, k, [q](int) { return q; }, {1, k * k}, 0, true);
}

void expectSameNumbers(const EstimateResult& a, const EstimateResult& b) {
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.estimate, b.estimate);
    EXPECT_EQ(a.standardError, b.standardError);
}

}  // namespace

// Every algorithm on networks with exact answers: the estimate lies within four standard errors, and
// the result carries its interval, sample count and the prepared network's size.
TEST(Estimate, EveryAlgorithmMatchesTheExactAnswer) {
    const TestNetwork& bridge = bridgeNetwork();
    const PreparedNetwork network = preparedOf(bridge);
    for (Algorithm algorithm : {Algorithm::Turnip, Algorithm::SplitTurnip, Algorithm::GeneralizedSplitting}) {
        EstimateSettings settings;
        settings.algorithm = algorithm;
        settings.samples = algorithm == Algorithm::Turnip ? 20000 : 500;
        settings.budget = algorithm == Algorithm::GeneralizedSplitting ? 50 : kDefaultBudget;
        settings.seed = 17;
        const EstimateResult r = estimate(network, settings);
        EXPECT_EQ(r.samples, *settings.samples);
        EXPECT_NEAR(r.estimate, bridge.exact(), 4.0 * r.standardError);
        // The splitting estimators' intervals lean towards the skew of their estimates (their own tests).
        if (!algorithmInfo(algorithm).skewedFewEstimates) {
            EXPECT_NEAR(r.interval95.low, r.estimate - kNormalQuantile975 * r.standardError, 1e-15);
        } else {
            // Split-Turnip's too: a run stopped at a target holds 20 to 60 estimates, and with the normal
            // interval such runs covered 0.928 on GEANT (500 seeds).
            const Interval leaning = skewAdjustedInterval95(r.tally, r.standardError, studentQuantile975(r.tally));
            EXPECT_EQ(r.interval95.low, leaning.low);
            EXPECT_EQ(r.interval95.high, leaning.high);
            EXPECT_LT(r.interval95.low, r.estimate);
            EXPECT_GT(r.interval95.high, r.estimate);
        }
        EXPECT_EQ(r.prepared.edges, network.edgeCount);
        EXPECT_FALSE(r.exact);
        EXPECT_FALSE(r.stopped);
        EXPECT_GT(r.cpuSeconds, 0.0);
        EXPECT_EQ(r.splitting.has_value(), algorithm == Algorithm::GeneralizedSplitting);
    }
}

// Generalized splitting's numbers depend on the seed alone: its pilot draws from a stream of its own,
// the same for any number of threads or processes, and the estimates from the blocks' streams. The
// levels end at 1, and the pilot's CPU time is part of the run's.
TEST(Estimate, GeneralizedSplittingGivesTheSameNumbersForAnyThreadsAndProcesses) {
    const PreparedNetwork network = gridNetwork(7, 0.05);
    EstimateSettings s;
    s.algorithm = Algorithm::GeneralizedSplitting;
    s.budget = 40;
    s.rarity = 0.2;
    s.samples = 60;
    s.seed = 9;
    const EstimateResult one = estimate(network, s);
    ASSERT_TRUE(one.splitting);
    ASSERT_GE(one.splitting->levels.size(), 2u);
    EXPECT_EQ(one.splitting->levels.back(), 1.0);
    EXPECT_EQ(one.splitting->levels.size(), one.splitting->passageFractions.size());
    EXPECT_GT(one.splitting->pilotCpuSeconds, 0.0);
    EXPECT_GE(one.cpuSeconds, one.splitting->pilotCpuSeconds);
    EXPECT_NEAR(one.estimate, exactUnreliability(network).unreliability, 4.0 * one.standardError);
    s.threads = 3;
    const EstimateResult three = estimate(network, s);
    expectSameNumbers(one, three);
    EXPECT_EQ(one.splitting->levels, three.splitting->levels);
    // Two processes, each with its share of the blocks, pooled in block order.
    std::vector<BlockTally> pooled;
    for (int rank = 0; rank < 2; ++rank) {
        s.processIndex = rank;
        s.processCount = 2;
        const EstimateResult part = estimate(network, s);
        EXPECT_EQ(part.splitting->levels, one.splitting->levels);
        pooled.insert(pooled.end(), part.blocks.begin(), part.blocks.end());
    }
    std::sort(pooled.begin(), pooled.end(), [](const BlockTally& a, const BlockTally& b) { return a.block < b.block; });
    EstimateResult cluster = one;
    cluster.setBlocks(pooled);
    expectSameNumbers(one, cluster);
}

TEST(Estimate, SettingsOutOfRangeAreRefused) {
    const PreparedNetwork network = preparedOf(bridgeNetwork());
    auto refused = [&](auto change) {
        EstimateSettings s;
        change(s);
        EXPECT_THROW(estimate(network, s), std::invalid_argument);
    };
    refused([](EstimateSettings& s) { s.algorithm = Algorithm::SplitTurnip, s.budget = 0; });
    refused([](EstimateSettings& s) { s.threads = -1; });
    refused([](EstimateSettings& s) { s.timeLimit = std::nan(""); });
    refused([](EstimateSettings& s) { s.targetRelativeError = 0.0; });
    refused([](EstimateSettings& s) { s.targetRelativeError = 0.01, s.processCount = 2; });
}

// Two runs in one process, on two threads, each with its own network, give the numbers each gives
// alone: the library shares no state between runs.
TEST(Estimate, TwoRunsAtOnceGiveTheNumbersOfEachAlone) {
    const PreparedNetwork bridge = preparedOf(bridgeNetwork());
    const PreparedNetwork grid = gridNetwork(6, 0.1);
    EstimateSettings first;
    first.samples = 50000;
    first.seed = 3;
    EstimateSettings second;
    second.algorithm = Algorithm::SplitTurnip;
    second.budget = 20;
    second.samples = 200;
    second.seed = 4;
    second.threads = 2;
    const EstimateResult aloneFirst = estimate(bridge, first);
    const EstimateResult aloneSecond = estimate(grid, second);
    EstimateResult togetherFirst, togetherSecond;
    std::thread other([&] { togetherSecond = estimate(grid, second); });
    togetherFirst = estimate(bridge, first);
    other.join();
    expectSameNumbers(aloneFirst, togetherFirst);
    expectSameNumbers(aloneSecond, togetherSecond);
}

// The caller's token, fired from another thread, ends a run that has no cap within a short time, and
// the result holds every sample taken; progress is reported to the callback meanwhile.
TEST(Estimate, TheCallersStopTokenEndsAnUncappedRunWithAPartialResult) {
    const PreparedNetwork grid = gridNetwork(8, 1e-3);
    for (Algorithm algorithm : {Algorithm::Turnip, Algorithm::SplitTurnip, Algorithm::GeneralizedSplitting}) {
        EstimateSettings s;
        s.algorithm = algorithm;
        s.budget = 50;
        s.targetRelativeError = 1e-9;  // never met: only the token ends the run
        // The cut variate's exact union would meet it at once on this grid.
        s.cutVariate.enabled = false;
        s.seed = 1;
        s.threads = 2;
        int reports = 0;
        s.progress = [&reports](const RunProgress& p) {
            ++reports;
            EXPECT_GE(p.count, 0);
        };
        s.progressInterval = 0.01;
        std::thread stopper([token = s.stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            token.requestStop();
        });
        const EstimateResult r = estimate(grid, s);
        stopper.join();
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.targetMet);
        EXPECT_GT(r.samples, 0);
        EXPECT_GT(reports, 0);
        EXPECT_GT(r.estimate, 0.0);
    }
}

// A network whose terminals are always joined needs no sample: an uncapped target run ends at once.
TEST(Estimate, AnAnswerWithoutSamplingIsExact) {
    const PreparedNetwork network = prepareNetwork(Graph({1, 2, 3}, {{1, 2}, {2, 3}}, {1.0, 0.5}), {1, 2});
    ASSERT_EQ(network.status, TerminalStatus::AlwaysJoined);
    EstimateSettings s;
    s.targetRelativeError = 0.01;
    const EstimateResult r = estimate(network, s);
    EXPECT_TRUE(r.exact);
    EXPECT_EQ(r.estimate, 0.0);
    EXPECT_EQ(r.samples, algorithmInfo(Algorithm::Turnip).minimumForTarget);
}

// The exact evaluation polls the same kind of token and gives up with Interrupted.
TEST(Exact, AStopTokenFiredBeforehandInterruptsTheEvaluation) {
    const PreparedNetwork grid = gridNetwork(8, 0.1);
    StopToken stop;
    stop.requestStop();
    EXPECT_THROW(exactUnreliability(grid, kDefaultExactStateLimit, stop), Interrupted);
    const ExactResult result = exactUnreliability(grid, kDefaultExactStateLimit, StopToken());
    EXPECT_GT(result.unreliability, 0.0);
    EXPECT_GE(result.cpuSeconds, 0.0);
}

// The bridge with every edge failing with probability q has U = 2q^2 + 2q^3 - 5q^4 + 2q^5, 2e-200 and
// 2e-300 here: the error must stay a true one (not 0) and the estimate within it of the truth.
TEST(Estimate, TinyUnreliabilityKeepsAnHonestError) {
    for (double q : {1e-100, 1e-150}) {
        SCOPED_TRACE(q);
        Graph graph({1, 2, 3, 4}, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}, std::vector<double>(5, 1.0));
        graph.setFailureProbabilities(std::vector<double>(5, q));
        const PreparedNetwork network = prepareNetwork(graph, {1, 4});
        EstimateSettings settings;
        settings.samples = 4000;
        settings.seed = 3;
        settings.cutVariate.enabled = false;
        const EstimateResult r = estimate(network, settings);
        const double exact = 2.0 * q * q;
        EXPECT_GT(r.standardError, 1e-3 * exact);
        EXPECT_GT(r.relativeError, 1e-3);
        EXPECT_NEAR(r.estimate, exact, 4.0 * r.standardError);
        EXPECT_TRUE(r.checks.passed()) << r.checks.failures();
        // The variate's family holds all four minimal cuts: its union is U, and the error left is the
        // remainder's scale, small but never 0.
        settings.cutVariate.enabled = true;
        const EstimateResult v = estimate(network, settings);
        ASSERT_TRUE(v.cutVariate.has_value());
        EXPECT_GT(v.standardError, 0.0);
        EXPECT_NEAR(v.estimate, exact, 1e-12 * exact);
    }
}

// One sample has no spread: no error and no interval (also from a run of one sample), while a
// network that needs no sampling keeps its exact error of 0.
TEST(Estimate, OneSampleReportsNoError) {
    const PreparedNetwork network = preparedOf(bridgeNetwork());
    EstimateSettings settings;
    settings.samples = 1;
    settings.seed = 1;
    const EstimateResult r = estimate(network, settings);
    EXPECT_EQ(r.samples, 1);
    EXPECT_GT(r.estimate, 0.0);
    EXPECT_TRUE(std::isnan(r.standardError));
    EXPECT_TRUE(std::isnan(r.relativeError));
    EXPECT_TRUE(std::isnan(r.interval95.low));
    EXPECT_FALSE(r.targetMet);

    const PreparedNetwork joined = prepareNetwork(Graph({1, 2}, {{1, 2}}, {1.0}), {1, 2});
    const EstimateResult e = estimate(joined, settings);
    EXPECT_TRUE(e.exact);
    EXPECT_EQ(e.standardError, 0.0);
}

// Near U = 1 (both edges at terminal 1 work with probability 5e-7; the exact evaluator gives
// 1 - U = 9.8e-7) the Turnip's samples draw almost only orders that join terminal 1 last, and claim an
// error far below their true one (here 0: every sample the same). The checks say 1 - U is not
// resolved, and the target is not met, however small the claimed error.
TEST(Estimate, UnreliabilityNearOneIsNotClaimedResolved) {
    Graph graph({1, 2, 3, 4}, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}, {5e-7, 5e-7, 0.9, 0.9, 0.9});
    const PreparedNetwork network = prepareNetwork(graph, {1, 4});
    const double exact = exactUnreliability(network).unreliability;
    ASSERT_NEAR(1.0 - exact, 9.81e-7, 1e-9);
    for (std::int64_t samples : {1000, 100000}) {
        SCOPED_TRACE(samples);
        EstimateSettings settings;
        settings.samples = samples;
        settings.seed = 2;
        settings.targetRelativeError = 0.01;
        settings.cutVariate.enabled = false;  // plain samples: the variate's family holds every cut here
        const EstimateResult r = estimate(network, settings);
        // The claimed interval misses the truth: only the check tells.
        EXPECT_GT(std::fabs(r.estimate - exact), 4.0 * r.standardError);
        EXPECT_FALSE(r.checks.complementOk());
        EXPECT_FALSE(r.checks.passed());
        EXPECT_FALSE(r.targetMet);
    }
}

// Near U = 1 the answer is R = 1 - U, which 1 - estimate cannot give: on a series of six edges that
// work with probability about 1e-3 (R = the product of the p's, 3e-18), U rounds to 1 in double. Both
// estimators give R from the samples' complements within four of its own standard errors, an error that
// is neither zero nor all of R.
TEST(Estimate, ReliabilityNearOneComesFromTheComplementsOfTheSamples) {
    const std::vector<double> p = {1e-3, 2e-3, 5e-4, 1e-3, 3e-3, 1e-3};
    double exact = 1.0;
    for (double x : p) exact *= x;
    Graph series({1, 2, 3, 4, 5, 6, 7}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}, p);
    const PreparedNetwork asRead = prepareNetwork(series, {1, 7}, false);
    for (Algorithm algorithm : {Algorithm::Turnip, Algorithm::SplitTurnip}) {
        SCOPED_TRACE(algorithmInfo(algorithm).name);
        EstimateSettings settings;
        settings.algorithm = algorithm;
        settings.samples = algorithm == Algorithm::Turnip ? 4000 : 400;
        settings.seed = 5;
        settings.cutVariate.enabled = false;
        const EstimateResult r = estimate(asRead, settings);
        // 1 - U in double is rounding, ten times R or more.
        EXPECT_GT(std::fabs(1.0 - r.estimate - exact), 10.0 * exact);
        ASSERT_TRUE(r.reliability);
        EXPECT_NEAR(r.reliability->estimate, exact, 4.0 * r.reliability->standardError);
        EXPECT_GT(r.reliability->relativeError, 1e-3);
        EXPECT_LT(r.reliability->relativeError, 0.2);
        EXPECT_NEAR(r.reliability->interval95.low,
                    r.reliability->estimate - kNormalQuantile975 * r.reliability->standardError, 1e-30);
        // 3/n of unsampled orders is far above R: the check of 1 - U judges it from R, not from 0.
        EXPECT_EQ(r.checks.complement, r.reliability->estimate);
        EXPECT_FALSE(r.checks.complementOk());
    }
}

// Against the exact evaluator on the bridge at two levels of p: where U is near 1 (p = 0.01, 1 - U about
// 2e-4), R within four standard errors of 1 - U; where it is not (p = 0.9), R and 1 - estimate agree to
// rounding, sample by sample. Generalized splitting reports none, the cut variate only near U = 1.
TEST(Estimate, ReliabilityAgreesWithTheExactEvaluator) {
    for (double p : {0.01, 0.9}) {
        SCOPED_TRACE(p);
        Graph graph({1, 2, 3, 4}, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}, std::vector<double>(5, p));
        const PreparedNetwork network = prepareNetwork(graph, {1, 4});
        const double reliability = 1.0 - exactUnreliability(network).unreliability;
        for (Algorithm algorithm : {Algorithm::Turnip, Algorithm::SplitTurnip, Algorithm::GeneralizedSplitting}) {
            SCOPED_TRACE(algorithmInfo(algorithm).name);
            EstimateSettings settings;
            settings.algorithm = algorithm;
            settings.samples = algorithm == Algorithm::Turnip ? 20000 : 500;
            settings.seed = 8;
            settings.cutVariate.enabled = false;
            const EstimateResult r = estimate(network, settings);
            if (algorithm == Algorithm::GeneralizedSplitting) {
                EXPECT_FALSE(r.reliability);
                continue;
            }
            ASSERT_TRUE(r.reliability);
            EXPECT_NEAR(r.reliability->estimate, reliability, 4.0 * r.reliability->standardError);
            if (p > 0.5) {
                EXPECT_NEAR(r.reliability->estimate, 1.0 - r.estimate, 1e-12);
                EXPECT_NEAR(r.reliability->standardError, r.standardError, 1e-9 * r.standardError);
            }
        }
        EstimateSettings variate;
        variate.samples = 2000;
        variate.seed = 8;
        variate.cutVariate.enabled = true;
        // With the variate, R only where its union alone puts U above 0.99, and then within four errors.
        const EstimateResult v = estimate(network, variate);
        ASSERT_EQ(v.reliability.has_value(), p < 0.5);
        if (v.reliability) {
            EXPECT_NEAR(v.reliability->estimate, reliability, 4.0 * v.reliability->standardError);
        }
    }
}
