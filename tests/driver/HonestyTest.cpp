// What the command line says about the trust its numbers deserve: errors far below 1e-160, one sample,
// the warning of the checks, and behaviours of its options that nothing else pins down.

#include "support/JsonRecords.h"
#include "support/TestFiles.h"
#include "tarnwick/Tally.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

const std::string kBridge = shellQuote(examplePath("bridge.txt"));

}  // namespace

// The bridge at q = 1e-100 has U = 2e-200: the target is met on a true error, never on one that
// underflowed to 0. Plain samples spread around U; the cut variate's family holds all four minimal
// cuts, so its union is U and what is left is bounded by the remainder's scale, never 0.
TEST(Honesty, ATinyUnreliabilityKeepsItsError) {
    const std::string run = "--problem " + kBridge + " --algorithm 1 --q 1e-100 --target-relerr 1 --seed 1 --output json";
    const CommandResult r = runTarnwick(run + " --no-cut-variate");
    ASSERT_EQ(r.status, 0) << r.out;
    const nlohmann::json j = lastJson(r.out);
    EXPECT_GT(j["standard_error"].get<double>(), 1e-204);
    EXPECT_GT(j["relative_error_percent"].get<double>(), 0.1);
    EXPECT_NEAR(j["estimate"].get<double>(), 2e-200, 4.0 * j["standard_error"].get<double>());
    EXPECT_TRUE(j["target_met"].get<bool>());

    const CommandResult v = runTarnwick(run);
    ASSERT_EQ(v.status, 0) << v.out;
    const nlohmann::json w = lastJson(v.out);
    EXPECT_TRUE(w["cut_variate"].get<bool>());
    EXPECT_GT(w["standard_error"].get<double>(), 0.0);
    EXPECT_NEAR(w["estimate"].get<double>(), 2e-200, 1e-12 * 2e-200);
    EXPECT_TRUE(w["target_met"].get<bool>());
}

// One sample has no spread: nan in text, null in JSON, empty in CSV.
TEST(Honesty, OneSampleHasNoError) {
    const std::string run = "--problem " + kBridge + " --algorithm 1 --N 1 --seed 3";
    const CommandResult text = runTarnwick(run);
    EXPECT_TRUE(std::regex_search(text.out, std::regex(R"(\| [0-9.e-]+ nan [0-9.]+\n)"))) << text.out;
    const nlohmann::json j = lastJson(runTarnwick(run + " --output json").out);
    for (const char* field : {"standard_error", "relative_error_percent", "ci95_low", "ci95_high"})
        EXPECT_TRUE(j[field].is_null()) << field;
    const std::string csv = runTarnwick(run + " --output csv").out;
    EXPECT_TRUE(std::regex_search(csv, std::regex(R"(\nturnip,1,3,[0-9.e-]+,,,,,1,)"))) << csv;
}

// The heavy-tailed network sampled as read gets the warning and its failed checks in the record; the
// bridge does not. (Plain samples: the heavy tail is the plain Turnip's.)
TEST(Honesty, TheWarningFiresOnHeavyTailsOnly) {
    const CommandResult heavy = runTarnwick("--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")) +
                                            " --no-reduce --algorithm 1 --N 2000 --seed 4 --no-cut-variate --output json");
    ASSERT_EQ(heavy.status, 0);
    EXPECT_NE(heavy.err.find("Warning: the interval may be too narrow: variance of the variance"), std::string::npos)
        << heavy.err;
    const nlohmann::json h = lastJson(heavy.out);
    EXPECT_GT(h["variance_of_variance"].get<double>(), 0.1);
    EXPECT_LT(h["pareto_slope"].get<double>(), 3.0);
    EXPECT_FALSE(h["statistical_checks_passed"].get<bool>());

    const CommandResult bridge = runTarnwick("--problem " + kBridge + " --algorithm 1 --N 2000 --seed 4 --output json");
    EXPECT_EQ(bridge.err.find("too narrow"), std::string::npos) << bridge.err;
    EXPECT_TRUE(lastJson(bridge.out)["statistical_checks_passed"].get<bool>());
    // An exact answer has no checks.
    const nlohmann::json exact = lastJson(runTarnwick("--problem " + kBridge + " --exact --output json").out);
    EXPECT_TRUE(exact["statistical_checks_passed"].is_null());
}

TEST(Honesty, TerminalIdZeroOnTheCommandLineNamesNoNode) {
    const CommandResult r = runTarnwick("--problem " + kBridge + " --terminals 0,4 --algorithm 1 --N 10");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("terminal \"0\" names no node; expected a node id in 1..4"), std::string::npos) << r.out;
}

// With --failure-probabilities the option's value keeps its own meaning: --p is the working and --q
// the failure probability of every edge; only the file's field changes meaning.
TEST(Honesty, FailureProbabilitiesLeaveTheOptionsValueItsMeaning) {
    const std::string exact = "--problem " + kBridge + " --exact --output json";
    struct Case {
        const char* options;
        double expected;
    };
    for (const Case& c : {Case{" --failure-probabilities --p 0.9", 0.02152}, Case{" --failure-probabilities --q 0.1", 0.02152},
                          Case{" --failure-probabilities", 0.97848}}) {
        const CommandResult r = runTarnwick(exact + c.options);
        ASSERT_EQ(r.status, 0) << c.options << r.out;
        EXPECT_NEAR(lastJson(r.out)["estimate"].get<double>(), c.expected, 1e-12) << c.options;
    }
}

// Too few samples to judge is a note, not a warning: the dodecahedron at N = 200, whose variance of the
// variance exceeded 0.1 on more than half of the seeds, gets the note and a null verdict; from 1000 samples on the
// checks judge, and the heavy-tailed network is warned there already.
TEST(Honesty, TooFewSamplesToJudgeIsANoteNotAWarning) {
    const std::string dodecahedron = shellQuote(projectPath("bench/networks/dodecahedron-q1e-3.txt"));
    struct Case {
        std::string run;
        std::string stderrHas;
        const char* verdict;  // "null", "true" or "false"
    };
    const std::vector<Case> cases = {
        // Its variance of the variance is 0.12: a warning, were the checks judged at 200 samples.
        {"--problem " + dodecahedron + " --algorithm 1 --N 200 --seed 3",
         "Note: too few samples to judge the interval (200, fewer than 1000)\n", "null"},
        {"--problem " + dodecahedron + " --algorithm 1 --N 2000 --seed 2", "", "true"},
        {"--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")) + " --no-reduce --algorithm 1 --N 1000 --seed 2",
         "Warning: the interval may be too narrow: variance of the variance", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const CommandResult r = runTarnwick(c.run + " --output json");
        ASSERT_EQ(r.status, 0) << r.out;
        if (c.stderrHas.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.err.find("slope of the largest values' tail"), std::string::npos) << r.err;
        EXPECT_EQ(lastJson(r.out)["statistical_checks_passed"].dump(), c.verdict);
    }
}

// Near U = 1 (the bridge at q = 0.99: R = 1 - U about 2e-4) the text output gives R in a line of its own
// before the result line, which keeps its form and its place as the last line; JSON carries R with its
// error, within four of them of the exact 1 - U. Where U is not near 1 the text is as it always was and
// R is 1 - U to rounding.
TEST(Honesty, ReliabilityIsPrintedWhereUnreliabilityIsNearOne) {
    const std::string nearOne = "--problem " + kBridge + " --q 0.99 --seed 2";
    const double exactReliability =
        1.0 - lastJson(runTarnwick(nearOne + " --exact --output json").out)["estimate"].get<double>();
    for (const std::string algorithm :
         {" --algorithm 1 --N 20000", " --algorithm 1 --no-cut-variate --N 20000", " --algorithm 2 --B 10 --N 500"}) {
        SCOPED_TRACE(algorithm);
        const CommandResult text = runTarnwick(nearOne + algorithm);
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_TRUE(std::regex_search(
            text.out, std::regex(R"(\nEstimated reliability \| Relative Error \| 0\.000[0-9.e-]+ [0-9.]+\n\n?)"
                                 R"(Estimated unreliability \| Relative Error \|  CPU time \(sec\) \| 0\.99[0-9.e-]* [0-9.e-]+ [0-9.]+\n$)")))
            << text.out;
        const nlohmann::json j = lastJson(runTarnwick(nearOne + algorithm + " --output json").out);
        const double se = j["reliability_standard_error"].get<double>();
        EXPECT_NEAR(j["reliability"].get<double>(), exactReliability, 4.0 * se);
        EXPECT_NEAR(j["reliability_relative_error_percent"].get<double>(), 100.0 * se / j["reliability"].get<double>(),
                    1e-9);
    }
    const std::string bridge = "--problem " + kBridge + " --algorithm 1 --no-cut-variate --N 2000 --seed 2";
    EXPECT_EQ(runTarnwick(bridge).out.find("Estimated reliability"), std::string::npos);
    const nlohmann::json j = lastJson(runTarnwick(bridge + " --output json").out);
    EXPECT_NEAR(j["reliability"].get<double>(), 1.0 - j["estimate"].get<double>(), 1e-12);
    const std::string variate = "--problem " + kBridge + " --algorithm 1 --N 2000 --seed 2 --output json";
    EXPECT_TRUE(lastJson(runTarnwick(variate).out)["reliability"].is_null());
}

// Edges with p = 3e-18: a chain of two works with R = p^2 = 9e-36, two such chains side by side with
// R = 2p^2 - p^4. The reduced edges carry that p (formed in q alone it rounded to an edge that never works,
// and the run answered U = 1, R = 0); with or without the reductions, every estimator reports R in its
// line and in the record. U itself is 1 in double precision, as the exact evaluator says too.
TEST(Honesty, TinyWorkingProbabilitiesKeepTheirReliability) {
    const double p = 3e-18;
    struct Network {
        std::string name;
        std::string file;
        double reliability;
    };
    const std::vector<Network> networks = {
        {"chain", "T 1 3\ne 1 2 3e-18\ne 2 3 3e-18\n", p * p},
        {"two chains", "T 1 3\ne 1 2 3e-18\ne 2 3 3e-18\ne 1 4 3e-18\ne 4 3 3e-18\n", 2.0 * p * p - p * p * p * p},
    };
    for (const Network& network : networks) {
        const TemporaryFile file(network.file);
        const std::string problem = "--problem " + shellQuote(file.path()) + " --seed 5";
        for (const std::string reduce : {"", " --no-reduce"}) {
            for (const std::string algorithm :
                 {" --algorithm 1 --N 1000", " --algorithm 1 --no-cut-variate --N 1000", " --algorithm 2 --B 10 --N 200"}) {
                SCOPED_TRACE(network.name + reduce + algorithm);
                const CommandResult text = runTarnwick(problem + reduce + algorithm);
                ASSERT_EQ(text.status, 0) << text.out << text.err;
                const std::smatch line = [&] {
                    std::smatch m;
                    std::regex_search(text.out, m, std::regex(R"(Estimated reliability \| Relative Error \| ([0-9.e+-]+) )"));
                    return m;
                }();
                ASSERT_FALSE(line.empty()) << text.out;

                const nlohmann::json j = lastJson(runTarnwick(problem + reduce + algorithm + " --output json").out);
                EXPECT_NEAR(j["estimate"].get<double>(), 1.0, 1e-12);
                const double r = j["reliability"].get<double>();
                const double se = j["reliability_standard_error"].get<double>();
                EXPECT_NEAR(r, network.reliability, 4.0 * se + 1e-12 * network.reliability);
                EXPECT_NEAR(std::stod(line[1].str()), r, 1e-5 * r);  // six digits
            }
            const nlohmann::json exact = lastJson(runTarnwick(problem + reduce + " --exact --output json").out);
            EXPECT_EQ(exact["estimate"].get<double>(), 1.0) << network.name << reduce;
        }
    }
}

// With the small-cut variate (the default) the warning speaks where the interval under-covers: on the
// heavy-tailed network sampled as read, whose family search did not settle (its samples are judged as
// plain ones), and not on GEANT or Kdl between its most distant nodes, whose variances of the variance
// are above 0.1 (0.27 and 0.27 at these seeds) only because a few samples carry their remainders, and
// whose skew-corrected intervals cover. Kdl was warned on 92.5 % of runs of 1000 samples when the checks
// judged a run whose sampled part was beyond 100 times the remainder's first-order value: its true
// remainder is 2200 times that value.
TEST(Honesty, TheVariatesWarningFiresWhereTheFamilyDoesNotHoldTheRun) {
    const CommandResult heavy = runTarnwick("--problem " + shellQuote(projectPath("bench/honesty/heavy.txt")) +
                                            " --no-reduce --algorithm 1 --N 1000 --seed 1 --output json");
    ASSERT_EQ(heavy.status, 0) << heavy.err;
    EXPECT_NE(heavy.err.find("Warning: the interval may be too narrow: variance of the variance"), std::string::npos)
        << heavy.err;
    const nlohmann::json h = lastJson(heavy.out);
    EXPECT_TRUE(h["cut_variate"].get<bool>());
    EXPECT_FALSE(h["cut_search_settled"].get<bool>());
    EXPECT_FALSE(h["statistical_checks_passed"].get<bool>());

    struct Benign {
        std::string arguments;
        double exact;
    };
    const std::string zoo = projectPath("tests/data/topology-zoo/");
    const Benign benign[] = {
        {shellQuote(zoo + "Geant2011.graphml") + " --q 1e-3 --terminals PT,FI --seed 1", 3.998996013e-06},
        {shellQuote(zoo + "Kdl.graphml") + " --q 1e-3 --terminals Ironwood,Flatonia --seed 3", 5.2020697184338683e-05},
    };
    for (const Benign& b : benign) {
        const CommandResult r = runTarnwick("--problem " + b.arguments + " --algorithm 1 --N 1000 --output json");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << b.arguments;
        const nlohmann::json j = lastJson(r.out);
        EXPECT_TRUE(j["cut_search_settled"].get<bool>()) << b.arguments;
        EXPECT_GT(j["variance_of_variance"].get<double>(), 0.1) << b.arguments;
        EXPECT_TRUE(j["statistical_checks_passed"].get<bool>()) << b.arguments;
        EXPECT_LE(j["ci95_low"].get<double>(), b.exact) << b.arguments;
        EXPECT_GE(j["ci95_high"].get<double>(), b.exact) << b.arguments;
    }
}

// A variate run whose samples met ten windows but not the rare large ones that carry most of the
// remainder has a sampled part far below the remainder's first-order value: its samples have not
// resolved the remainder, and the value stands in its error. On Surfnet at q = 0.1 (scale 5.41e-6, true
// remainder 5.66e-6) these seeds' runs of 1000 samples had sampled parts of 1.3e-6 and intervals 8
// standard errors below U.
TEST(Honesty, ASampledPartFarBelowTheRemaindersScaleLeavesTheRemainderUnresolved) {
    const double exact = 0.12630352676330961;
    for (const char* seed : {"4", "5"}) {
        const CommandResult r =
            runTarnwick("--problem " + shellQuote(projectPath("tests/data/topology-zoo/Surfnet.graphml")) +
                        " --q 0.1 --terminals Vlissingen,Emmen --algorithm 1 --N 1000 --output json --seed " + seed);
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json j = lastJson(r.out);
        const double sampled = j["estimate"].get<double>() - j["cut_union_probability"].get<double>();
        const double scale = j["cut_remainder_scale"].get<double>();
        EXPECT_LT(sampled, 0.25 * scale) << seed;
        EXPECT_FALSE(j["cut_remainder_resolved"].get<bool>()) << seed;
        EXPECT_GE(j["standard_error"].get<double>(), scale) << seed;
        EXPECT_LE(j["ci95_low"].get<double>(), exact) << seed;
        EXPECT_GE(j["ci95_high"].get<double>(), exact) << seed;
    }
}
