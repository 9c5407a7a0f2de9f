// Interrupting a run: the first SIGINT or SIGTERM only raises the flag the sampling loops poll, a
// second one ends the process; the loops keep what they sampled.

#include "tools/RunLoops.h"
#include "tools/StopSignal.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

class StopSignalTest : public testing::Test {
protected:
    void SetUp() override {
        resetStopRequest();
        installStopHandlers();
    }
    void TearDown() override {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        resetStopRequest();
    }
};

TEST_F(StopSignalTest, FirstSignalOnlyRaisesTheFlag) {
    for (int sig : {SIGINT, SIGTERM}) {
        resetStopRequest();
        EXPECT_FALSE(stopRequested());
        EXPECT_EQ(stopSignal(), 0);
        std::raise(sig);
        EXPECT_TRUE(stopRequested());
        EXPECT_EQ(stopSignal(), sig);
    }
    resetStopRequest();
    EXPECT_FALSE(stopRequested());
    EXPECT_EQ(stopSignal(), 0);
}

TEST_F(StopSignalTest, SecondSignalEndsTheProcess) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                resetStopRequest();
                installStopHandlers();
                std::raise(sig);
                std::raise(sig);
                std::exit(0);
            },
            testing::KilledBySignal(sig), "");
    }
}

TEST_F(StopSignalTest, SamplingLoopsKeepWhatTheyHave) {
    EstimateTally counted;
    int calls = 0;
    sampleCount(counted, 100, [&] {
        if (++calls == 3) std::raise(SIGINT);
        return 0.5;
    });
    EXPECT_EQ(counted.count(), 3);
    EXPECT_EQ(counted.mean(), 0.5);

    // Still flagged: a time-limited loop started now takes no sample at all.
    SimTools utils(EngineSeed{1});
    utils.startTimer();
    EstimateTally timed;
    sampleUntil(timed, utils, 1e9, [] { return 1.0; });
    EXPECT_EQ(timed.count(), 0);
}

}  // namespace
