// The small-cut control variate as the command line offers it: on by default and with --cut-variate,
// off with --no-cut-variate, its family shaped by --cut-weight-margin, and what it held in the record.
// Each estimate is judged against the exact evaluator's value.

#include "support/JsonRecords.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

using namespace tarnwick;

namespace {

nlohmann::json runJson(const std::string& arguments) {
    const CommandResult r = runTarnwick(arguments + " --output json");
    EXPECT_EQ(r.status, 0) << arguments << "\n" << r.out << r.err;
    return lastJson(r.out);
}

const std::string kDodecahedron = shellQuote(examplePath("dodecahedron.txt"));

}  // namespace

// With the variate (the default) and without, at a moderate and a small q: each estimate within four
// standard errors of the exact value; the default record says the variate ran and what its family held, the union never
// above the exact value (it is the probability of a sub-event).
TEST(CutVariateOptions, BothWaysAgreeWithTheExactValue) {
    for (const char* q : {"0.02", "1e-3"}) {
        const std::string network = "--problem " + kDodecahedron + " --q " + q;
        const double exact = runJson(network + " --exact")["estimate"].get<double>();
        const std::string sample = network + " --algorithm 1 --N 4000 --seed 11";
        const nlohmann::json with = runJson(sample);
        EXPECT_TRUE(with["cut_variate"].get<bool>()) << q;  // on unless refused
        // --cut-variate asks for the default: the same numbers.
        EXPECT_EQ(runJson(sample + " --cut-variate")["estimate"], with["estimate"]) << q;
        EXPECT_GE(with["cut_family_size"].get<int>(), 2) << q;  // at least the two terminals' stars
        EXPECT_LE(with["cut_union_probability"].get<double>(), exact * (1.0 + 1e-12)) << q;
        EXPECT_NEAR(with["cut_sampled_share"].get<double>(),
                    1.0 - with["cut_union_probability"].get<double>() / with["estimate"].get<double>(), 1e-12);
        EXPECT_GT(with["standard_error"].get<double>(), 0.0) << q;
        EXPECT_NEAR(with["estimate"].get<double>(), exact, 4.0 * with["standard_error"].get<double>()) << q;

        const nlohmann::json without = runJson(sample + " --no-cut-variate");
        EXPECT_FALSE(without["cut_variate"].get<bool>()) << q;
        for (const char* field : {"cut_family_size", "cut_union_probability", "cut_sampled_share"})
            EXPECT_TRUE(without[field].is_null()) << field;
        EXPECT_NEAR(without["estimate"].get<double>(), exact, 4.0 * without["standard_error"].get<double>()) << q;
        // The variate is there to shrink the error: at the same N it must.
        EXPECT_LT(with["standard_error"].get<double>(), without["standard_error"].get<double>()) << q;
    }
    // Split-Turnip has no such variate: the field does not exist rather than being false.
    const nlohmann::json split = runJson("--problem " + kDodecahedron + " --algorithm 2 --B 10 --N 20 --seed 1");
    EXPECT_TRUE(split["cut_variate"].is_null());
    EXPECT_TRUE(split["cut_family_size"].is_null());
}

// A wider margin takes more cuts into the exact part: the family grows and its union with it (a union
// of more events), and the estimate stays with the exact value.
TEST(CutVariateOptions, AWiderMarginHoldsMoreOfTheAnswerExactly) {
    const std::string network = "--problem " + kDodecahedron + " --q 0.05";
    const double exact = runJson(network + " --exact")["estimate"].get<double>();
    const std::string sample = network + " --algorithm 1 --N 2000 --seed 5 --cut-variate --cut-weight-margin ";
    const nlohmann::json narrow = runJson(sample + "0");
    const nlohmann::json wide = runJson(sample + "6");
    EXPECT_LT(narrow["cut_family_size"].get<int>(), wide["cut_family_size"].get<int>());
    EXPECT_LT(narrow["cut_union_probability"].get<double>(), wide["cut_union_probability"].get<double>());
    for (const nlohmann::json& j : {narrow, wide})
        EXPECT_NEAR(j["estimate"].get<double>(), exact, 4.0 * j["standard_error"].get<double>());
}

TEST(CutVariateOptions, RefusalsSayWhatIsWrong) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--algorithm 1 --N 10 --cut-variate --no-cut-variate",
         "--cut-variate and --no-cut-variate contradict each other; give one"},
        {"--algorithm 1 --N 10 --cut-weight-margin -1", "Cut weight margin must be a non-negative number, got -1"},
        {"--algorithm 1 --N 10 --cut-weight-margin nan", "Cut weight margin must be a non-negative number, got nan"},
        {"--algorithm 1 --N 10 --cut-weight-margin 3 --no-cut-variate",
         "--cut-weight-margin shapes the control variate of algorithm 1; it has no effect here"},
        {"--algorithm 2 --B 5 --N 10 --cut-weight-margin 3",
         "--cut-weight-margin shapes the control variate of algorithm 1; it has no effect here"},
    };
    for (const auto& c : cases) {
        const CommandResult r = runTarnwick("--problem " + kDodecahedron + " " + c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << c.arguments << "\n" << r.out;
    }
}

// A target run stops on the variate's early count (32 samples) only where its family search converged.
// On the heavy-tailed network sampled as read the search ends by its budget, its remainder's scale
// (5e-12) falls six orders short of the remainder (3e-6), and a run stopped at 32 samples reported
// 7.05e-6 +- 5e-12 against the exact 1.017e-5, with no warning. Capped at 2000 samples, the run now
// samples them all, and does not claim the target.
TEST(CutVariateOptions, ATargetRunTrustsOnlyAConvergedFamily) {
    const std::string heavy = "--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")) + " --no-reduce";
    const double exact = runJson("--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")) + " --exact")["estimate"]
                             .get<double>();
    const nlohmann::json r = runJson(heavy + " --algorithm 1 --target-relerr 5 --N 2000 --seed 1");
    EXPECT_EQ(r["samples"].get<long long>(), 2000);
    EXPECT_FALSE(r["target_met"].get<bool>());
    EXPECT_GT(r["standard_error"].get<double>(), 1e-3 * exact);
}

// Whether the family search settled (it converged, or its last node-set size added at most a tenth of
// the probability found) decides how the checks judge a variate run. The dodecahedron at q = 0.1 and
// the 4 x 4 grid never converge within the budget of 1000 samples but settle (their last size added
// 2.6 % and 1.1 %); the heavy-tailed network sampled as read was still finding more than half its
// probability with its last size.
TEST(CutVariateOptions, TheRecordSaysWhetherTheSearchSettled) {
    struct Case {
        std::string problem;
        bool settled;
    };
    const Case cases[] = {
        {"--problem " + kDodecahedron + " --q 0.1", true},
        {"--problem " + shellQuote(projectPath("tests/data/golden/grid4x4.txt")), true},
        {"--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")), true},
        {"--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")) + " --no-reduce", false},
    };
    for (const Case& c : cases) {
        const nlohmann::json r = runJson(c.problem + " --algorithm 1 --N 1000 --seed 1");
        ASSERT_TRUE(r["cut_variate"].get<bool>()) << c.problem;
        EXPECT_EQ(r["cut_search_settled"].get<bool>(), c.settled) << c.problem;
    }
}

// The checks judge the samples of an unsettled family as plain ones: its remainder's scale says
// nothing of what its samples should look like. Before, a run on the heavy-tailed network sampled as
// read whose samples had not yet met a large window (its sampled part 1e-8 of the estimate, within the
// scale that is six orders short) passed its checks at 1248 samples and stopped on a 5 % target it
// claimed to meet, at 7.054e-6 +- 5e-12 against the exact 1.017e-5. Its variance of the variance was
// 0.997 all along: judged, the run goes on to its cap and carries the warning.
TEST(CutVariateOptions, AnUnsettledFamilysSamplesAreJudgedAsPlainOnes) {
    const CommandResult r = runTarnwick("--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")) +
                                        " --no-reduce --algorithm 1 --target-relerr 5 --N 20000 --seed 31 --output json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json record = lastJson(r.out);
    EXPECT_FALSE(record["cut_search_settled"].get<bool>());
    EXPECT_EQ(record["samples"].get<long long>(), 20000);
    EXPECT_FALSE(record["target_met"].get<bool>());
    EXPECT_NE(r.err.find("Warning: the interval may be too narrow"), std::string::npos) << r.err;
}
