// The block scheme of a replication: the same seed gives the same numbers for any number of threads
// and for any share of the blocks between processes; the estimates stay true with threads; a stop
// request keeps exactly the samples taken; a time limit and a precision target end the run.

#include "parallel/SampleRun.h"

#include "tarnwick/NetworkPreparation.h"
#include "splitturnip/SplitTurnip.h"
#include "support/TestNetworks.h"
#include "driver/StopSignal.h"
#include "turnip/Turnip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <new>
#include <vector>

using namespace tarnwick;

namespace {

RunSettings sampleSize(std::int64_t N, std::int64_t maxBlock, int threads) {
    RunSettings s;
    s.N = N;
    s.threads = threads;
    s.stream = RandomStream{true, 2024, 1, 0};
    s.blockSize = blockSizeFor(N, maxBlock);
    return s;
}

PreparedNetwork prepared(const TestNetwork& net) { return prepareNetwork(net.graph(), net.terminals); }

TestNetwork dodecahedronLike() {
    for (const TestNetwork& n : oracleNetworks()) {
        if (n.edges.size() >= 15) return n;
    }
    return bridgeNetwork();
}

struct Printed {
    std::int64_t count;
    double mean;
    double relativeError;
};

template <class Sampler>
Printed run(const Sampler& sampler, const RunSettings& settings) {
    const EstimateTally t = poolBlocks(runSamples(sampler, settings).blocks);
    return {t.count(), t.mean(), t.relativeError()};
}

// Bitwise equal: the printed digits cannot differ if the doubles do not.
void expectSame(const Printed& a, const Printed& b, const std::string& what) {
    EXPECT_EQ(a.count, b.count) << what;
    EXPECT_EQ(a.mean, b.mean) << what;
    EXPECT_EQ(a.relativeError, b.relativeError) << what;
}

TEST(SampleRunTest, ThreadCountsAndProcessSharesGiveIdenticalResults) {
    const TestNetwork net = dodecahedronLike();
    const PreparedNetwork network = prepared(net);
    const Turnip::Sampler turnip(network, Kernels{MergeKernel::IncidenceLists, defaultKernels().tail});
    const SplitTurnip::Sampler split(network, 20, Kernels{MergeKernel::IncidenceLists, defaultKernels().tail});
    struct Case {
        std::string name;
        std::function<Printed(const RunSettings&)> run;
        std::int64_t N, maxBlock;
    };
    const std::vector<Case> cases{
        {"Turnip", [&](const RunSettings& s) { return run(turnip, s); }, 5000, Turnip::kMaxBlock},
        {"Turnip, N not a multiple of the block", [&](const RunSettings& s) { return run(turnip, s); }, 4321,
         Turnip::kMaxBlock},
        {"Split-Turnip", [&](const RunSettings& s) { return run(split, s); }, 37, SplitTurnip::kMaxBlock},
    };
    for (const Case& c : cases) {
        const Printed one = c.run(sampleSize(c.N, c.maxBlock, 1));
        EXPECT_EQ(one.count, c.N) << c.name;
        for (int threads : {2, 3, 8}) expectSame(one, c.run(sampleSize(c.N, c.maxBlock, threads)), c.name);

        // Two processes, each with the blocks of its index, pooled in block order, as an MPI run pools them.
        std::vector<BlockTally> all;
        for (int index = 0; index < 2; ++index) {
            RunSettings s = sampleSize(c.N, c.maxBlock, 1 + index);
            s.processIndex = index;
            s.processCount = 2;
            std::vector<BlockTally> part;
            if (c.name.rfind("Turnip", 0) == 0)
                part = runSamples(turnip, s).blocks;
            else
                part = runSamples(split, s).blocks;
            for (const BlockTally& b : part) EXPECT_EQ(b.block % 2, index);
            all.insert(all.end(), part.begin(), part.end());
        }
        std::sort(all.begin(), all.end(), [](const BlockTally& a, const BlockTally& b) { return a.block < b.block; });
        const EstimateTally pooled = poolBlocks(all);
        expectSame(one, {pooled.count(), pooled.mean(), pooled.relativeError()}, c.name + ", two processes");
    }
}

// With threads the estimate is still unbiased: the oracle table within 4 standard errors.
TEST(SampleRunTest, ThreadedEstimatesMatchExactUnreliability) {
    for (const TestNetwork& net : oracleNetworks()) {
        const PreparedNetwork network = prepared(net);
        const double exact = net.exact();
        const Printed p =
            run(Turnip::Sampler(network, Kernels{MergeKernel::IncidenceLists, defaultKernels().tail}), sampleSize(20000, Turnip::kMaxBlock, 3));
        const double se = p.relativeError * p.mean;
        if (exact == 0.0 || exact == 1.0) {
            EXPECT_EQ(p.mean, exact) << net.name;
            continue;
        }
        EXPECT_NEAR(p.mean, exact, std::max(4.0 * se, 1e-12)) << net.name;
    }
}

// A sampler that counts its calls and asks the run to stop at the given call.
struct CountingSampler {
    std::shared_ptr<std::atomic<std::int64_t>> calls;
    std::int64_t stopAt;
    void restart() {}
    double sample(SimTools&) {
        if (calls->fetch_add(1) + 1 == stopAt) std::raise(SIGINT);
        return 0.25;
    }
};

class StoppedRunTest : public testing::Test {
protected:
    void SetUp() override {
        resetStopRequest();
        installStopHandlers();
    }
    void TearDown() override { resetStopRequest(); }
};

TEST_F(StoppedRunTest, AnInterruptedThreadedRunCountsEverySampleTaken) {
    for (int threads : {1, 3}) {
        resetStopRequest();
        CountingSampler sampler{std::make_shared<std::atomic<std::int64_t>>(0), 5000};
        RunSettings s = sampleSize(1000000, 1000, threads);
        s.stop = signalStopToken();
        const RunOutcome outcome = runSamples(sampler, s);
        EXPECT_TRUE(stopRequested());
        const EstimateTally t = poolBlocks(outcome.blocks);
        EXPECT_EQ(t.count(), sampler.calls->load()) << threads << " threads";
        EXPECT_GE(t.count(), 5000);
        EXPECT_LT(t.count(), 1000000);
        EXPECT_EQ(t.mean(), 0.25);
    }
}

TEST_F(StoppedRunTest, TimeLimitsEndTheRunAndCountTheirSamples) {
    CountingSampler sampler{std::make_shared<std::atomic<std::int64_t>>(0), -1};
    for (int threads : {1, 2}) {
        RunSettings s = sampleSize(0, 1000, threads);
        s.timeLimited = true;
        s.timeLimit = -0.5;
        EXPECT_EQ(poolBlocks(runSamples(sampler, s).blocks).count(), 0) << "a negative limit takes no sample";
        s.timeLimit = 0.05;
        sampler.calls->store(0);
        const RunOutcome outcome = runSamples(sampler, s);
        const EstimateTally t = poolBlocks(outcome.blocks);
        EXPECT_GE(t.count(), 1);
        EXPECT_EQ(t.count(), sampler.calls->load());
    }
}

// A sampler that fails at the given call, as a thread out of memory would.
struct FailingSampler {
    std::shared_ptr<std::atomic<std::int64_t>> calls;
    std::int64_t failAt;
    double sample(SimTools&) {
        if (calls->fetch_add(1) + 1 == failAt) throw std::bad_alloc();
        return 0.5;
    }
};

// The exception of one sampling thread ends every thread and reaches the caller, whichever thread it
// was; a request for more threads than can be started is carried the same way.
TEST(SampleRunTest, AnExceptionInAnyThreadReachesTheCaller) {
    for (int threads : {1, 2, 4}) {
        FailingSampler sampler{std::make_shared<std::atomic<std::int64_t>>(0), 3000};
        EXPECT_THROW(runSamples(sampler, sampleSize(1000000, 100, threads)), std::bad_alloc) << threads;
    }
}

// The caller's own token, fired from another thread, ends a run that has no other end.
TEST(SampleRunTest, TheCallersStopTokenEndsTheRun) {
    CountingSampler sampler{std::make_shared<std::atomic<std::int64_t>>(0), -1};
    RunSettings s = sampleSize(0, 1000, 2);
    s.timeLimited = true;
    s.timeLimit = 1e9;
    std::thread stopper([token = s.stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        token.requestStop();
    });
    const EstimateTally t = poolBlocks(runSamples(sampler, s).blocks);
    stopper.join();
    EXPECT_EQ(t.count(), sampler.calls->load());
    EXPECT_GE(t.count(), 1);
}

// The target is met on the dodecahedron-like network well before the cap, and the relative error
// printed is at most the target; an estimate that stays 0 never meets it and ends at its cap.
TEST(SampleRunTest, PrecisionTargetStopsWhenMetAndNeverOnZero) {
    const PreparedNetwork network = prepared(dodecahedronLike());
    RunSettings s = sampleSize(2000000, Turnip::kMaxBlock, 2);
    s.targetRelativeError = 0.01;
    s.minimumForTarget = 1000;
    const RunOutcome outcome = runSamples(Turnip::Sampler(network, Kernels{MergeKernel::IncidenceLists, defaultKernels().tail}), s);
    const EstimateTally t = poolBlocks(outcome.blocks);
    EXPECT_TRUE(outcome.targetMet);
    EXPECT_LE(t.relativeError(), 0.01);
    EXPECT_LT(t.count(), 2000000);
    // The same decision with another thread count: the target is judged on whole prefixes of blocks.
    s.threads = 1;
    EXPECT_EQ(poolBlocks(runSamples(Turnip::Sampler(network, Kernels{MergeKernel::IncidenceLists, defaultKernels().tail}), s).blocks).count(),
              t.count());

    const PreparedNetwork joined = prepareNetwork(Graph({1, 2}, {{1, 2}}, {1.0}), {1, 2});
    RunSettings z = sampleSize(5000, Turnip::kMaxBlock, 2);
    z.targetRelativeError = 0.5;
    const RunOutcome never = runSamples(Turnip::Sampler(joined, Kernels{MergeKernel::IncidenceLists, defaultKernels().tail}), z);
    EXPECT_FALSE(never.targetMet);
    EXPECT_EQ(poolBlocks(never.blocks).count(), 5000);
}

}  // namespace

namespace {

// Values near 1 with a rare spike: x = 100 with probability 0.003, else 1 + u/10. The kurtosis is about
// 1/0.003, so the variance of the variance, about 330 / n, falls below 0.1 only beyond some 3300
// samples, while the relative error, sqrt(0.003 * 100^2 / n) / 1.3, is below 20 % from 1000 samples on.
struct SpikySampler {
    double sample(SimTools& random) const {
        const double u = random.uniform();
        return u < 0.003 ? 100.0 : 1.0 + 0.1 * random.uniform();
    }
};

}  // namespace

// The target stop rule stops only on a relative error that the checks trust: on values whose error
// meets a 20 % target long before their variance is known, the prefix it stops on passes the checks
// (stopping on the first prefix that met the target stopped at 1000 samples with a variance of the
// variance near 0.3, and reported an interval that the rare values had not yet widened).
TEST(SampleRunTest, TheTargetStopsOnlyOnATrustedError) {
    int distrustedAtFirstCheck = 0;
    for (std::uint64_t seed : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(seed);
        RunSettings s = sampleSize(std::int64_t{1} << 20, 100, 1);
        s.stream.seed = seed;
        s.targetRelativeError = 0.2;
        s.minimumForTarget = 1000;
        const RunOutcome outcome = runSamples(SpikySampler{}, s);
        ASSERT_TRUE(outcome.targetMet);
        EstimateTally prefix;
        std::vector<std::pair<std::int64_t, double>> history;
        for (const BlockTally& b : outcome.blocks) {
            prefix.merge(b.tally);
            history.emplace_back(prefix.count(), prefix.relativeError());
            // The first prefix judged: where its checks fail, stopping there would be the fault.
            if (prefix.count() == 1000 && prefix.relativeError() <= 0.2 && !checksOf(prefix, history).passed()) {
                ++distrustedAtFirstCheck;
            }
        }
        const TallyChecks checks = checksOf(prefix, history);
        EXPECT_TRUE(checks.passed()) << checks.failures() << " at " << prefix.count() << " samples";
        EXPECT_LE(prefix.relativeError(), 0.2);
    }
    // The values show what they are meant to: on most seeds the error meets the target at the first
    // check while the checks distrust it.
    EXPECT_GE(distrustedAtFirstCheck, 3);
}
