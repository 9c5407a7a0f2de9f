// The Turnip against exact unreliability: for every network of the oracle table, the mean of the
// samples must lie within 4 standard errors of the enumerated answer, the standard error being the
// run's own (relative error x mean). Fixed seeds keep the outcome deterministic.

#include "TurnipTestSupport.h"

#include "tarnwick/NetworkPreparation.h"
#include "parallel/SampleRun.h"
#include "support/EstimatorRuns.h"
#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace tarnwick;

namespace {

constexpr std::int64_t kSamples = 20000;

void expectWithinFourStandardErrors(const EstimateTally& tally, double exact) {
    ASSERT_EQ(tally.count(), kSamples);
    const double mean = tally.mean();
    const double standardError = tally.relativeError() * mean;
    // Where every birth order gives the same value (terminals joined by any first birth) the run has
    // no spread, and the value itself must be exact to rounding.
    EXPECT_LE(std::fabs(mean - exact), std::max(4.0 * standardError, 1e-12 * exact))
        << "mean " << mean << " exact " << exact << " standard error " << standardError;
}

class AccuracyTest : public testing::TestWithParam<NamedKernel> {};

// A sampling loop of its own, so that each kernel is tested whichever the build uses.
TEST_P(AccuracyTest, MeanMatchesExactUnreliability) {
    std::uint64_t seed = 1;
    for (const TestNetwork& network : oracleNetworks()) {
        SCOPED_TRACE(network.name);
        PreparedNetwork prepared = prepareNetwork(network.graph(), network.terminals);
        ASSERT_EQ(prepared.status, TerminalStatus::Separable);

        ReferenceTurnip turnip;
        std::vector<ReferenceTurnip::HelperStr> helper;
        double L = 0.0;
        turnip.buildEdgeRecords(prepared.graph, helper, L);
        MergeProcess process(
            mergeNetworkOf(prepared.graph, prepared.terminals, GetParam().kernel));
        std::vector<double> nu;
        SimTools utils(RandomStream{true, seed++, 0});
        EstimateTally tally;
        for (std::int64_t i = 0; i < kSamples; ++i) {
            turnip.drawBirthTimes(helper, utils);
            tally.add(turnip.sampleValue(helper, process, nu));
        }
        expectWithinFourStandardErrors(tally, network.exact());
    }
}

// The runs' sampler, which draws the birth order one birth at a time among the crossing edges: the
// same law of the samples, so the same truth.
TEST_P(AccuracyTest, SamplerMatchesExactUnreliability) {
    std::uint64_t seed = 100;
    for (const TestNetwork& network : oracleNetworks()) {
        SCOPED_TRACE(network.name);
        PreparedNetwork prepared = prepareNetwork(network.graph(), network.terminals);
        Turnip::Sampler sampler(prepared, Kernels{GetParam().kernel, defaultKernels().tail});
        SimTools utils(RandomStream{true, seed++, 0, 0});
        EstimateTally tally;
        for (std::int64_t i = 0; i < kSamples; ++i) tally.add(sampler.sample(utils));
        expectWithinFourStandardErrors(tally, network.exact());
    }
}

INSTANTIATE_TEST_SUITE_P(BothKernels, AccuracyTest, testing::ValuesIn(bothKernels()),
                         [](const testing::TestParamInfo<NamedKernel>& kernel) { return kernel.param.name; });

// The runs' own sampling, through the build's kernel, including the answers that need no sampling.
TEST(SampleSizeTest, PreparedNetworksAgainstExactAnswers) {
    struct Case {
        TestNetwork network;
        TerminalStatus status;
    };
    const std::vector<Case> cases{
        {bridgeNetwork(), TerminalStatus::Separable},
        {{"one terminal", 3, {{1, 2}, {2, 3}}, {0.5, 0.5}, {2}}, TerminalStatus::AlwaysJoined},
        {{"terminals joined by a p = 1 path", 3, {{1, 2}, {2, 3}, {1, 3}}, {1.0, 1.0, 0.4}, {1, 3}},
         TerminalStatus::AlwaysJoined},
        {{"no path", 4, {{1, 2}, {3, 4}}, {0.9, 0.9}, {1, 4}}, TerminalStatus::NeverJoined},
        {{"only a p = 0 path", 3, {{1, 2}, {2, 3}, {3, 3}}, {0.7, 0.0, 0.6}, {1, 3}}, TerminalStatus::NeverJoined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network.name);
        PreparedNetwork prepared = prepareNetwork(c.network.graph(), c.network.terminals);
        ASSERT_EQ(prepared.status, c.status);
        RunSettings settings;
        settings.N = kSamples;
        settings.stream = RandomStream{true, 5, 0, 0};
        settings.blockSize = blockSizeFor(kSamples, Turnip::kMaxBlock);
        const EstimateTally tally =
            poolBlocks(runSamples(Turnip::Sampler(prepared, defaultKernels()), settings).blocks);
        const double exact = c.network.exact();
        if (c.status == TerminalStatus::Separable) {
            expectWithinFourStandardErrors(tally, exact);
        } else {
            EXPECT_EQ(tally.count(), kSamples);
            EXPECT_EQ(tally.mean(), c.status == TerminalStatus::NeverJoined ? 1.0 : 0.0);
            EXPECT_NEAR(tally.mean(), exact, 1e-12);
        }
    }
}

TEST(RunTest, SampleSizeRunPrintsEmptyLineThenResult) {
    TemporaryFile file(bridgeNetwork().problemText());
    testing::internal::CaptureStdout();
    turnipSampleSizeRun(file.path(), static_cast<int>(kSamples), RandomStream{true, 11, 0});
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string head = "\nEstimated unreliability | Relative Error |  CPU time (sec) | ";
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    std::istringstream numbers(out.substr(head.size()));
    double mean = 0.0, percent = 0.0, seconds = -1.0;
    ASSERT_TRUE(numbers >> mean >> percent >> seconds) << out;
    EXPECT_GE(seconds, 0.0);
    EXPECT_LE(std::fabs(mean - 0.02152), 4.0 * percent / 100.0 * mean) << out;
}

TEST(RunTest, TimeLimitRunCountsItsSamples) {
    TemporaryFile file(bridgeNetwork().problemText());
    testing::internal::CaptureStdout();
    turnipTimeLimitRun(file.path(), -0.5, RandomStream{true, 11, 0});
    turnipTimeLimitRun(file.path(), 0.05, RandomStream{true, 11, 0});
    const std::string out = testing::internal::GetCapturedStdout();

    std::istringstream lines(out);
    std::string none, some;
    ASSERT_TRUE(std::getline(lines, none) && std::getline(lines, some)) << out;
    // A negative limit takes no sample; the line still shows the limit and the count.
    EXPECT_NE(none.find(" -0.5 (0)"), std::string::npos) << none;
    const std::size_t open = some.find(" 0.05 (");
    ASSERT_NE(open, std::string::npos) << some;
    EXPECT_GE(std::stoll(some.substr(open + 7)), 1) << some;
}

}  // namespace
