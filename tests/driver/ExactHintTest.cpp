// The hint that names --exact when sampling crawls on a network of small frontier width: its rule, judged
// on given seconds and errors (never on a clock), and the command line's one line on standard error,
// forced early with --exact-hint-after 0.

#include "driver/ExactHint.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// An n x n grid in the own format, terminals at opposite corners: frontier width n + 1.
std::string gridProblem(int n) {
    std::string text = "T 1 " + std::to_string(n * n) + "\n";
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int v = r * n + c + 1;
            if (c + 1 < n) text += "e " + std::to_string(v) + " " + std::to_string(v + 1) + " 0.999\n";
            if (r + 1 < n) text += "e " + std::to_string(v) + " " + std::to_string(v + n) + " 0.999\n";
        }
    }
    return text;
}

}  // namespace

TEST(ExactHint, JudgesSlownessByTheSecondsAndTheErrorGiven) {
    struct Case {
        double seconds, relativeError, after;
        bool slow;
    };
    const std::vector<Case> cases = {
        {12.0, 0.027, 10.0, true},       // the crawling run: 2.7% after 12 s
        {9.9, 0.5, 10.0, false},         // not yet judged
        {12.0, 0.01, 10.0, false},       // 1% is precise enough
        {12.0, 0.0099, 10.0, false},
        {12.0, NAN, 10.0, true},         // nothing seen yet (an estimate of 0 so far) is no precision
        {12.0, INFINITY, 10.0, true},
        {0.0, 0.02, 0.0, true},          // judged at once
        {1e6, 0.5, -1.0, false},         // never
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slowSampling(c.seconds, c.relativeError, c.after), c.slow)
            << c.seconds << " s, " << c.relativeError << ", after " << c.after;
    }
}

TEST(ExactHint, NamesExactOnlyForSmallWidths) {
    const std::optional<std::string> kdl = exactHint(173.0, 0.027, 10);
    ASSERT_TRUE(kdl);
    EXPECT_EQ(*kdl, "Hint: after 173.0 s of sampling the relative error is still 2.70%, but the exact evaluator's "
                    "frontier width for this network is only 10: --exact would likely give U exactly within seconds");
    EXPECT_TRUE(exactHint(20.0, 0.5, kFastExactWidth));
    EXPECT_FALSE(exactHint(20.0, 0.5, kFastExactWidth + 1));
    // Width 0: no edge to decide, the sampled answer is exact already.
    EXPECT_FALSE(exactHint(20.0, 0.5, 0));
    const std::optional<std::string> none = exactHint(20.0, NAN, 4);
    ASSERT_TRUE(none);
    EXPECT_NE(none->find("the relative error is not known yet"), std::string::npos) << *none;
}

TEST(ExactHint, CommandLineGivesOneLineOnStandardErrorOnce) {
    // Plain samples: with the cut variate the bridge is answered to 1e-6 % and never crawls.
    const std::string bridge =
        "--problem " + shellQuote(examplePath("bridge.txt")) + " --algorithm 1 --N 100 --seed 1 --no-cut-variate";
    const CommandResult plain = runTarnwick(bridge + " --rep 2 --output json");
    const CommandResult hinted = runTarnwick(bridge + " --rep 2 --output json --exact-hint-after 0");
    ASSERT_EQ(hinted.status, 0) << hinted.out;
    // The numbers do not change; the hint comes once, though both replications are slow by this rule.
    EXPECT_EQ(hinted.out.substr(0, hinted.out.find("\"cpu_seconds\"")), plain.out.substr(0, plain.out.find("\"cpu_seconds\"")));
    EXPECT_EQ(plain.err.find("Hint"), std::string::npos) << plain.err;
    const std::string::size_type at = hinted.err.find("Hint: after ");
    ASSERT_NE(at, std::string::npos) << hinted.err;
    EXPECT_NE(hinted.err.find("frontier width for this network is only 3: --exact would"), std::string::npos) << hinted.err;
    EXPECT_EQ(hinted.err.find("Hint", at + 1), std::string::npos) << hinted.err;
    EXPECT_EQ(runTarnwick(bridge + " --exact-hint-after -1").err, "");

    // A 14 x 14 grid has width 15: sampling it is the way, and nothing is suggested.
    const TemporaryFile grid(gridProblem(14));
    const CommandResult wide =
        runTarnwick("--problem " + shellQuote(grid.path()) + " --algorithm 1 --N 10 --seed 1 --exact-hint-after 0");
    ASSERT_EQ(wide.status, 0) << wide.out;
    EXPECT_EQ(wide.err.find("Hint"), std::string::npos) << wide.err;

    const CommandResult bad = runTarnwick(bridge + " --exact-hint-after soon");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.substr(0, bad.out.find('\n')), "Option --exact-hint-after takes a number of seconds, got \"soon\"");
}
