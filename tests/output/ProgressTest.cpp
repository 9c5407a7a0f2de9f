// The progress line: its forecast of the time left, its text, and the carriage-return protocol that
// leaves nothing behind once the run ends.

#include "output/Progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

RunProgress progressOf(std::int64_t count, double mean, double relativeError, double elapsed, double fraction) {
    RunProgress p;
    p.count = count;
    p.mean = mean;
    p.relativeError = relativeError;
    p.elapsedSeconds = elapsed;
    p.fractionDone = fraction;
    return p;
}

TEST(ProgressTest, TimeLeftForecasts) {
    struct Case {
        const char* what;
        RunProgress progress;
        ProgressContext context;
        double left;
    };
    ProgressContext sized;
    sized.sampleSizeKnown = true;
    ProgressContext targeted;
    targeted.targetRelativeError = 0.01;
    ProgressContext both = sized;
    both.targetRelativeError = 0.01;
    ProgressContext limited;
    limited.timeLimit = 10.0;
    const std::vector<Case> cases = {
        // A quarter done in 3 s: 9 s more.
        {"sample size", progressOf(250, 0.1, 0.05, 3.0, 0.25), sized, 9.0},
        // 2 % now, 1 % wanted: four times the samples, three times the time so far.
        {"target", progressOf(1000, 0.1, 0.02, 1.0, -1.0), targeted, 3.0},
        {"target reached", progressOf(1000, 0.1, 0.005, 1.0, -1.0), targeted, 0.0},
        // The cap comes first: 1 s, not 3 s.
        {"target and cap", progressOf(500, 0.1, 0.02, 1.0, 0.5), both, 1.0},
        {"time limit", progressOf(500, 0.1, 0.02, 4.0, -1.0), limited, 6.0},
        // Nothing to forecast from: no fraction, no target, or an estimate of 0 under a target.
        {"unknown fraction", progressOf(250, 0.1, 0.05, 3.0, -1.0), sized, -1.0},
        {"no cap, no target", progressOf(250, 0.1, 0.05, 3.0, 0.25), ProgressContext{}, -1.0},
        {"zero estimate", progressOf(1000, 0.0, std::nan(""), 1.0, -1.0), targeted, -1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(expectedSecondsLeft(c.progress, c.context), c.left) << c.what;
}

TEST(ProgressTest, DurationsReadAsPeopleReadThem) {
    const std::vector<std::pair<double, std::string>> cases = {{0.0, "0.0 s"},
                                                               {4.24, "4.2 s"},
                                                               {59.9, "59.9 s"},
                                                               {187.0, "3 min 07 s"},
                                                               {7500.0, "2 h 05 min"},
                                                               {-1.0, "?"},
                                                               {std::numeric_limits<double>::infinity(), "?"},
                                                               {1e12, "years"}};
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.first), c.second) << c.first;
}

TEST(ProgressTest, TextNamesCountEstimateErrorAndTimes) {
    ProgressContext context;
    context.unit = "estimates";
    context.replication = "replication 2/5";
    context.sampleSizeKnown = true;
    context.targetRelativeError = 0.01;
    EXPECT_EQ(progressText(progressOf(400, 0.00287961, 0.012345, 2.0, 0.5), context),
              "replication 2/5 | 400 estimates | estimate 0.00287961 | rel. error 1.23% (target 1%) | 2.0 s elapsed"
              " | ~1.0 s left");
    EXPECT_EQ(progressText(progressOf(0, std::nan(""), std::nan(""), 0.3, 0.0), ProgressContext{}),
              "0 samples | estimate - | rel. error - | 0.3 s elapsed");
    // Generalized splitting's pilot, before any estimate: how far up its levels have come.
    RunProgress pilot = progressOf(0, std::nan(""), std::nan(""), 1.5, -1.0);
    pilot.pilot = true;
    EXPECT_EQ(progressText(pilot, context), "replication 2/5 | pilot | 0 levels | 1.5 s elapsed");
    pilot.pilotLevels = 3;
    pilot.pilotLevel = 0.4375;
    EXPECT_EQ(progressText(pilot, context), "replication 2/5 | pilot | 3 levels, the last at 0.4375 (of 1) | 1.5 s elapsed");
}

TEST(ProgressTest, LineIsRewrittenInPlaceAndErasedWithoutATrace) {
    std::ostringstream out;
    ProgressContext context;
    {
        ProgressLine line(out, context);
        line.show(progressOf(123456, 0.5, 0.01, 1.0, -1.0));
        const std::string first = out.str();
        ASSERT_EQ(first[0], '\r');
        EXPECT_EQ(first.find('\n'), std::string::npos);
        const std::size_t longest = first.size() - 1;

        out.str("");
        line.show(progressOf(7, 0.5, 0.01, 1.0, -1.0));  // shorter: blanks cover the rest of the old line
        EXPECT_EQ(out.str().size() - 1, longest);
        EXPECT_EQ(out.str().back(), ' ');

        out.str("");
        line.erase();
        EXPECT_EQ(out.str(), "\r" + std::string(longest, ' ') + "\r");
        out.str("");
        line.erase();
        EXPECT_EQ(out.str(), "");  // nothing shown, nothing to erase
        line.show(progressOf(1, 0.5, 0.01, 1.0, -1.0));
        out.str("");
    }
    // The destructor erases what is still shown.
    ASSERT_FALSE(out.str().empty());
    EXPECT_EQ(out.str().front(), '\r');
    EXPECT_EQ(out.str().back(), '\r');
}

TEST(ProgressTest, LineNeverReachesTheTerminalWidth) {
    std::ostringstream out;
    ProgressContext context;
    context.width = 20;
    ProgressLine line(out, context);
    line.show(progressOf(123456, 0.5, 0.01, 1.0, -1.0));
    EXPECT_EQ(out.str().size(), 20u);  // "\r" and 19 characters: a full row would wrap the cursor
}

}  // namespace
