// The library's checks of the settings: one text per refusal, the command line's, returned by
// settingsRefusal and thrown by the call itself; and the table of estimators that clients read.

#include "tarnwick/Algorithm.h"
#include "tarnwick/Curve.h"
#include "tarnwick/Estimate.h"
#include "tarnwick/Importance.h"
#include "tarnwick/Polynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Each case changes a default EstimateSettings and expects settingsRefusal to return the given
// text, and estimate to throw std::invalid_argument with that same text; a case with an empty
// refusal must be accepted and is never passed to estimate.
TEST(SettingsRefusalTest, EstimateRefusalsInTheCommandLinesWordsAndOrder) {
    struct Case {
        std::string name;
        std::function<void(EstimateSettings&)> change;
        std::string refusal;  // empty: accepted
    };
    // A NaN checks that non-finite values are refused and that the refusal prints them as "nan".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"defaults", [](EstimateSettings&) {}, ""},
        {"budget of a Split-Turnip run",
         [](EstimateSettings& s) {
             s.algorithm = Algorithm::SplitTurnip;
             // A budget of 0 is refused only for this algorithm: the next case leaves the
             // algorithm at its default, and the same budget passes.
             s.budget = 0;
         },
         "Budget B must be a positive integer (the number of trajectories), got 0"},
        {"budget unused by the Turnip", [](EstimateSettings& s) { s.budget = 0; }, ""},
        {"time limit", [nan](EstimateSettings& s) { s.timeLimit = nan; }, "Time limit must be a finite number of seconds, got nan"},
        {"target, named in percent", [](EstimateSettings& s) { s.targetRelativeError = -0.05; },
         "Target relative error must be a positive number of percent, got -5"},
        {"target with two processes",
         [](EstimateSettings& s) {
             s.targetRelativeError = 0.05;
             // A target of 0.05 that is valid on its own is still refused once two processes are
             // asked for.
             s.processCount = 2;
         },
         "A target relative error needs a single process; run without mpirun, or with --N or --timelim alone"},
        {"threads", [](EstimateSettings& s) { s.threads = -1; }, "Threads must be 0 (every core) or a positive number, got -1"},
        {"budget checked before threads",
         [](EstimateSettings& s) {
             s.algorithm = Algorithm::SplitTurnip;
             s.budget = -3;
             // Both the budget and the thread count are invalid, and only the budget's text comes
             // back, so the checks run in a fixed order and the first failure is the one reported.
             s.threads = -1;
         },
         "Budget B must be a positive integer (the number of trajectories), got -3"},
        {"one trajectory of generalized splitting",
         [](EstimateSettings& s) {
             s.algorithm = Algorithm::GeneralizedSplitting;
             // One trajectory passes the positive-budget check but fails generalized splitting's
             // own floor of 2.
             s.budget = 1;
         },
         "Budget B must be at least 2 trajectories for generalized splitting, got 1"},
        {"rho of 1",
         [](EstimateSettings& s) {
             s.algorithm = Algorithm::GeneralizedSplitting;
             // Rho must lie in the open interval, so exactly 1 is refused; the NaN case shows that
             // a non-number is refused too.
             s.rarity = 1.0;
         },
         "Rarity parameter rho must lie strictly between 0 and 1, got 1"},
        {"rho not a number",
         [nan](EstimateSettings& s) {
             s.algorithm = Algorithm::GeneralizedSplitting;
             s.rarity = nan;
         },
         "Rarity parameter rho must lie strictly between 0 and 1, got nan"},
        {"no Gibbs sweep",
         [](EstimateSettings& s) {
             s.algorithm = Algorithm::GeneralizedSplitting;
             s.sweeps = 0;
         },
         "Gibbs sweeps must be at least 1, got 0"},
        {"rho unused by the Turnip", [](EstimateSettings& s) { s.rarity = 0.0; }, ""},
    };
    // The network's status is AlwaysJoined, so estimate could answer without sampling; because
    // every refused case must still throw, the settings have to be checked before the network is
    // looked at.
    PreparedNetwork none;
    none.status = TerminalStatus::AlwaysJoined;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EstimateSettings settings;
        c.change(settings);
        const std::optional<std::string> refusal = settingsRefusal(settings);
        if (c.refusal.empty()) {
            // The streamed text is built only when the expectation fails, that is, when refusal
            // holds a value, so the dereference shows the unexpected refusal.
            EXPECT_FALSE(refusal) << *refusal;
            continue;
        }
        // ASSERT ends the case here, so *refusal below is never read when it is empty.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal, c.refusal);
        try {
            estimate(none, settings);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.refusal);
        }
    }
}

TEST(SettingsRefusalTest, CurvePolynomialAndImportanceRefusals) {
    CurveSettings curve;
    curve.q = {0.1, 1.5};
    EXPECT_EQ(settingsRefusal(curve).value_or(""), "Every q of a curve must lie in [0, 1], got 1.5");
    curve.q = {0.1};
    curve.exactLimit = 0;
    EXPECT_EQ(settingsRefusal(curve).value_or(""),
              "The exact state limit (--exact-limit) must be a positive number of states, got 0");
    EXPECT_THROW(unreliabilityCurve(Graph(), {1}, curve), std::invalid_argument);
    ImportanceSettings importance;
    importance.threads = -2;
    EXPECT_EQ(settingsRefusal(importance).value_or(""), "Threads must be 0 (every core) or a positive number, got -2");
    importance.threads = 1;
    importance.top = 0;
    // A top of 0 must be refused; only that a refusal exists is checked, not its wording.
    EXPECT_TRUE(settingsRefusal(importance));
    PolynomialSettings polynomial;
    EXPECT_FALSE(settingsRefusal(polynomial));
    polynomial.exactLimit = 0;
    EXPECT_TRUE(settingsRefusal(polynomial));
}

// The table's numbers are its positions counted from 1, and algorithmNumbered must point at the
// very entry that algorithmInfo returns. Together with the checks that 3 exists and 4 gives null,
// this means exactly three entries.
TEST(AlgorithmTableTest, EveryEstimatorOnceWithItsNumberAndKey) {
    const std::vector<AlgorithmInfo>& table = algorithmTable();
    ASSERT_GE(table.size(), 2U);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const AlgorithmInfo& info = table[i];
        EXPECT_EQ(info.number, static_cast<int>(i) + 1);
        EXPECT_EQ(algorithmNumbered(info.number), &algorithmInfo(info.algorithm));
        EXPECT_FALSE(info.name.empty());
        EXPECT_GE(info.maxBlock, 1);
        EXPECT_GE(info.minimumForTarget, 1);
    }
    EXPECT_EQ(algorithmInfo(Algorithm::Turnip).key, "turnip");
    EXPECT_EQ(algorithmInfo(Algorithm::SplitTurnip).key, "split-turnip");
    EXPECT_EQ(algorithmNumbered(3)->key, "generalized-splitting");
    EXPECT_TRUE(algorithmNumbered(3)->usesRarity);
    // The command line and the record ask the table, not the number, which estimator has the variate.
    for (const AlgorithmInfo& info : table) EXPECT_EQ(info.takesCutVariate, info.algorithm == Algorithm::Turnip);
    // Numbers outside the table, 0 and 4 here, give nullptr rather than an entry.
    EXPECT_EQ(algorithmNumbered(4), nullptr);
    EXPECT_EQ(algorithmNumbered(0), nullptr);
    // A thread count of 0 is resolved to availableThreads(), while a positive count such as 3 is
    // kept as it is.
    EXPECT_EQ(threadsFor(0), availableThreads());
    EXPECT_EQ(threadsFor(3), 3);
}

}  // namespace
