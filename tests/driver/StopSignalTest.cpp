// Interrupting a run: the first SIGINT or SIGTERM only raises the flag the sampling loops poll, a
// second one ends the process; the loops keep what they sampled.

#include "driver/StopSignal.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace tarnwick;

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

}  // namespace
