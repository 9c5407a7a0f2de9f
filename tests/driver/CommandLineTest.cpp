// The command line end to end through the built binary: every check with its text and status, the
// banners, the modes and the replications.

#include "support/TestFiles.h"
#include "support/TestNetworks.h"
#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

// Sixty-three asterisks, the rule printed above and below every banner; the tests find the end of
// a banner by searching for the closing rule followed by a blank line.
const std::string kRow(63, '*');

// The example bridge network, shell-quoted so that it can be pasted straight into an argument
// string for runTarnwick.
std::string bridge() { return shellQuote(examplePath("bridge.txt")); }

// Splits on newlines with getline, so a trailing newline adds no empty last element and an empty
// text gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// The estimate column of every sample-size result line of a run.
std::vector<std::string> estimates(const std::string& out) {
    // regex_match must cover the whole line, so only lines of the exact form header, then three
    // space-separated fields, are counted; time-limit result lines, which carry no header,
    // contribute nothing.
    std::vector<std::string> values;
    const std::regex line(R"(Estimated unreliability \| Relative Error \|  CPU time \(sec\) \| (\S+) \S+ \S+)");
    for (const auto& l : lines(out)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) values.push_back(m[1]);
    }
    return values;
}

// True when the output starts with the package banner and ends with a blank line, and somewhere
// contains the options heading, the --problem entry and the time-limit description as the program
// prints it.
bool isOptionTable(const std::string& out) {
    const std::string head = " \n " + kRow + " \n Tarnwick package for network reliability estimation. \n";
    // The size check comes before substr: on output shorter than two characters substr(size() - 2)
    // would wrap to a huge position and throw out_of_range.
    return out.compare(0, head.size(), head) == 0 && out.find(" Allowed options:\n") != std::string::npos &&
           out.find("--problem arg") != std::string::npos &&
           out.find("time liimit for execution") != std::string::npos && out.size() >= 2 &&
           out.substr(out.size() - 2) == "\n\n";
}

// One refused command line: its arguments and either the exact stdout expected or, when that is
// empty, the option table preceded by an optional reason line.
struct Refusal {
    Refusal(std::string a, std::string o, std::string r = std::string())
        : arguments(std::move(a)), output(std::move(o)), reason(std::move(r)) {}
    std::string arguments;
    std::string output;  // exact output; empty means "the option table"
    // For the option table: the line before it that says what was wrong (empty: none, as for --help).
    std::string reason;
};

// Every case must exit with status 1 and write nothing to stderr; the whole message goes to
// stdout, so the expected text is compared exactly.
TEST(CommandLine, RefusalsPrintTheirTextAndExitWithStatusOne) {
    const std::string x = shellQuote(examplePath("bridge.txt"));
    // Empty arguments and --help print just the table, and --help still wins when a full valid run
    // follows it; the other cases cover missing and malformed values, out-of-range counts and
    // seeds, unknown options with their suggestions, and a second bare file name.
    const std::vector<Refusal> cases = {
        {"", ""},
        {"--help", ""},
        {"--help --problem " + x + " --algorithm 1 --N 10", ""},
        {"--algorithm 1", "No problem specified\n"},
        {"--problem " + x, "No algorithm specified\n"},
        {"--problem " + x + " --algorithm 4", "Unknown algorithm\n"},
        {"--problem " + x + " --algorithm 0 --N 5", "Unknown algorithm\n"},
        {"--problem " + x + " --algorithm 3 --N 10 --B 5", "No sample size or budget or rarity parameter specified\n"},
        {"--problem " + x + " --algorithm 3 --N 10 --rho 0.1", "No sample size or budget or rarity parameter specified\n"},
        {"--problem " + x + " --algorithm 3 --B 10 --rho 0.1", "No sample size or budget or rarity parameter specified\n"},
        {"--problem " + x + " --algorithm 3 --timelim 1 --B 10",
         "No sample size or budget or rarity parameter specified\n"},
        {"--problem " + x + " --algorithm 3 --N 10 --B 5 --rho 1",
         "Rarity parameter rho must lie strictly between 0 and 1, got 1\n"},
        {"--problem " + x + " --algorithm 3 --N 10 --B 5 --rho 0",
         "Rarity parameter rho must lie strictly between 0 and 1, got 0\n"},
        {"--problem " + x + " --algorithm 3 --N 10 --B 5 --rho nan",
         "Rarity parameter rho must lie strictly between 0 and 1, got nan\n"},
        {"--problem " + x + " --algorithm 3 --N 10 --B 1 --rho 0.1",
         "Budget B must be at least 2 trajectories for generalized splitting, got 1\n"},
        {"--problem " + x + " --algorithm 3 --N 10 --B 5 --rho x", "",
         "Option --rho takes a number strictly between 0 and 1 (a fraction), got \"x\""},
        {"--problem " + x + " --algorithm 1", "No sample size or time limit specified\n"},
        {"--problem " + x + " --algorithm 2 --N 100", "No sample size or budget specified\n"},
        {"--problem " + x + " --algorithm 2 --timelim 5", "No sample size or budget specified\n"},
        {"--problem " + x + " --algorithm 2 --B 5", "No sample size or budget specified\n"},
        {"--problem " + x + " --algorithm 2 --N 10 --B 0",
         "Budget B must be a positive integer (the number of trajectories), got 0\n"},
        {"--problem " + x + " --algorithm 2 --N 10 --B -3",
         "Budget B must be a positive integer (the number of trajectories), got -3\n"},
        {"--problem " + x + " --algorithm 1 --timelim nan", "Time limit must be a finite number of seconds, got nan\n"},
        {"--problem " + x + " --algorithm 1 --timelim inf", "Time limit must be a finite number of seconds, got inf\n"},
        {"--problem " + x + " --algorithm 1 --N abc", "", "Option --N takes a whole number (a count), got \"abc\""},
        {"--problem " + x + " --algorithm 1 --N 10 --rep 1.5", "", "Option --rep takes a whole number (a count), got \"1.5\""},
        {"--problem " + x + " --algorithm 1 --N 99999999999", "",
         "Option --N takes a whole number (a count), got \"99999999999\""},
        {"--problem " + x + " --algorithm 1 --N", "", "The required argument for option '--N' is missing"},
        {"--problem " + x + " --algorithm 1 --N 10 --seed -1", "", "Option --seed takes an unsigned integer, got \"-1\""},
        {"--problem " + x + " --algorithm 1 --N 10 --seed 12x", "", "Option --seed takes an unsigned integer, got \"12x\""},
        {"--problem " + x + " --algorithm 1 --N 10 --seed 18446744073709551616", "",
         "Option --seed takes an unsigned integer, got \"18446744073709551616\""},
        {"--problem " + x + " --algorithm 1 --N 10 --unknown 3", "", "Unknown option --unknown"},
        {"-N 10", "", "Unknown option -N; did you mean --N?"},
        {"--seeds 7 --problem " + x, "", "Unknown option --seeds; did you mean --seed?"},
        {"--problem " + x + " --algorithm 1 --N 1e5", "", "Option --N takes a whole number (a count), got \"1e5\" (write 100000)"},
        {"--problem " + x + " --algorithm=turnip --N 5", "",
         "Option --algorithm takes 1 (Lomonosov's Turnip), 2 (Split-Turnip) or 3 (generalized splitting), got \"turnip\""},
        {"--problem " + x + " --algorithm 1 --N 10 --q 0.1x", "", "Option --q takes a probability, a number from 0 to 1, got \"0.1x\""},
        {"--problem " + x + " " + x + " --algorithm 1 --N 10", "",
         "Unexpected argument " + std::string("\"") + examplePath("bridge.txt") +
             "\": every value follows its option, as in --problem FILE"},
    };
    for (const auto& c : cases) {
        // The arguments are attached to every failure below, since all cases share one loop.
        SCOPED_TRACE(c.arguments);
        CommandResult r = runTarnwick(c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        if (c.output.empty()) {
            // The reason first, on one line of its own, then the table the option library prints.
            const std::string first = c.reason.empty() ? std::string() : c.reason + "\n";
            // An ASSERT rather than an EXPECT: once the reason matches, the output is at least
            // first.size() long, so the substr on the next line cannot throw.
            ASSERT_EQ(r.out.substr(0, first.size()), first);
            EXPECT_TRUE(isOptionTable(r.out.substr(first.size()))) << r.out;
        } else
            EXPECT_EQ(r.out, c.output);
    }
}

// The second argument list shows that --version succeeds and prints only its line even next to a
// nonexistent problem and an unknown algorithm.
TEST(CommandLine, VersionPrintsOneLineAndSucceeds) {
    for (const char* arguments : {"--version", "--version --problem x --algorithm 9"}) {
        CommandResult r = runTarnwick(arguments);
        EXPECT_EQ(r.status, 0) << arguments;
        // The output must be exactly one line: the program name, a three-part dotted number and a
        // newline.
        EXPECT_TRUE(std::regex_match(r.out, std::regex("tarnwick [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
    }
    // --help wins, as it does over every other option.
    EXPECT_TRUE(isOptionTable(runTarnwick("--help --version").out));
}

TEST(CommandLine, OptionTableListsTheOptionsInOrder) {
    // Each name is searched from where the previous one was found, so a name listed out of order
    // fails here.
    CommandResult r = runTarnwick("--help");
    std::vector<std::string> order = {"--help", "--problem", "--algorithm", "--N",
                                      "--B",    "--timelim", "--rep",       "--seed"};
    std::size_t at = 0;
    for (const auto& name : order) {
        // Two leading spaces and a trailing space make "--N" match only the option's own entry,
        // not text that merely contains it.
        std::size_t found = r.out.find("  " + name + " ", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
    }
    // Descriptions are matched as printed, spelling included, anywhere in the table.
    for (const char* text : {"produce help message", "problem to run", "algorithm: 1 for LT and 2 for ST",
                             "sample size", "budget", "time liimit for execution", "replication number"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

// Only the banner prefix of each run is compared. The column header line appears only in
// time-limit modes, between the title and the closing rule.
TEST(CommandLine, BannersOfTheFourModes) {
    struct Case {
        std::string arguments, banner;
    };
    // Note the two spaces before "CPU time", which the result-line regexes below repeat.
    const std::string header = "Estimated unreliability | Relative Error |  CPU time (sec) | (replication # N=) \n";
    // A negative time limit yields the sample-size banner, with N=1000 when no --N is given; a
    // non-negative limit replaces a given --N in the banner.
    const std::vector<Case> cases = {
        {"--algorithm 1 --N 20", "\n" + kRow + "\nStarting Lomonosov's Turnip with sample size N=20\n" + kRow + "\n\n"},
        {"--algorithm 1 --N 20 --timelim -1",
         "\n" + kRow + "\nStarting Lomonosov's Turnip with sample size N=20\n" + kRow + "\n\n"},
        {"--algorithm 1 --timelim -1",
         "\n" + kRow + "\nStarting Lomonosov's Turnip with sample size N=1000\n" + kRow + "\n\n"},
        {"--algorithm 2 --N 20 --B 7",
         "\n" + kRow + "\nStarting Split-Turnip with sample size N=20 and budget B=7\n" + kRow + "\n\n"},
        {"--algorithm 1 --timelim 0.05",
         "\n" + kRow + "\nStarting Lomonosov's Turnip with time limit=0.05\n" + header + kRow + "\n\n"},
        {"--algorithm 1 --N 500 --timelim 0.05",
         "\n" + kRow + "\nStarting Lomonosov's Turnip with time limit=0.05\n" + header + kRow + "\n\n"},
        {"--algorithm 2 --B 3 --timelim 0.05",
         "\n" + kRow + "\nStarting Split-Turnip with budget B=3 and  time limit=0.05\n" + header + kRow + "\n\n"},
        {"--algorithm 3 --N 20 --B 7 --rho 0.25",
         "\n" + kRow + "\nStarting Generalized Splitting with sample size N=20, budget B=7 and rarity parameter rho=0.25\n" +
             kRow + "\n\n"},
        {"--algorithm 3 --B 7 --rho 0.5 --timelim 0.05",
         "\n" + kRow +
             "\nStarting Generalized Splitting with budget B=7, rarity parameter rho=0.5 and time limit=0.05\n" + header +
             kRow + "\n\n"},
        {"--algorithm 3 --B 7 --rho 0.5 --target-relerr 20",
         "\n" + kRow +
             "\nStarting Generalized Splitting with target relative error 20%, budget B=7 and rarity parameter "
             "rho=0.5\n" +
             kRow + "\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Every case runs on the bridge network and must succeed.
        CommandResult r = runTarnwick("--problem " + bridge() + " " + c.arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, c.banner.size()), c.banner);
    }
}

TEST(CommandLine, ResultLinesOfTheFourRuns) {
    // A printed number, allowing scientific notation and the nan and inf that a failed or empty
    // estimate prints, in either sign.
    const std::string number = R"((-?[0-9.e+-]+|-?nan|-?inf))";
    struct Case {
        std::string arguments;
        // Matched with regex_match, so nothing may follow the expected lines.
        std::string tail;  // regex over everything after the banner
    };
    const std::string sampleLine = "Estimated unreliability \\| Relative Error \\|  CPU time \\(sec\\) \\| " + number +
                                   " " + number + " " + number + "\n";
    // Lomonosov's Turnip prints a blank line before its sample-size result and Split-Turnip does
    // not; Split-Turnip with a time limit prints a line "5" before its result for both B=5 and
    // B=2. A zero or negative N gives nan estimates; a zero or negative --rep prints nothing after
    // the banner.
    const std::vector<Case> cases = {
        {"--algorithm 1 --N 200", "\n" + sampleLine},
        {"--algorithm 2 --N 20 --B 5", sampleLine},
        {"--algorithm 1 --timelim 0.05", number + " " + number + " 0.05 \\(([0-9]+)\\)\n"},
        {"--algorithm 2 --B 5 --timelim 0.05", "5\n" + number + " " + number + " 0.05 \\(([0-9]+)\\)\n"},
        {"--algorithm 3 --N 20 --B 10 --rho 0.2", sampleLine},
        {"--algorithm 3 --B 10 --rho 0.2 --timelim 0.05", number + " " + number + " 0.05 \\(([0-9]+)\\)\n"},
        {"--algorithm 1 --timelim -0.5", "(-?nan) (-?nan) -0.5 \\(0\\)\n"},
        {"--algorithm 2 --B 2 --timelim -2", "5\n(-?nan) (-?nan) -2 \\(0\\)\n"},
        {"--algorithm 1 --N 0",
         "\nEstimated unreliability \\| Relative Error \\|  CPU time \\(sec\\) \\| -?nan -?nan " + number + "\n"},
        {"--algorithm 2 --N -4 --B 3",
         "Estimated unreliability \\| Relative Error \\|  CPU time \\(sec\\) \\| -?nan -?nan " + number + "\n"},
        {"--algorithm 1 --N 3 --rep 0", ""},
        {"--algorithm 1 --N 3 --rep -2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The fixed seed makes each run reproducible, though only the form of the output is
        // checked.
        CommandResult r = runTarnwick("--problem " + bridge() + " " + c.arguments + " --seed 11");
        EXPECT_EQ(r.status, 0);
        // The search starts at kRow.size() + 2, past the leading newline, the opening rule and its
        // newline, so it finds the closing rule; for "\n" + 63 stars + "\n" that is position 65.
        std::size_t bannerEnd = r.out.find(kRow + "\n\n", kRow.size() + 2);
        ASSERT_NE(bannerEnd, std::string::npos) << r.out;
        // Skips the closing rule and its two newlines, leaving only what the run printed after the
        // banner.
        std::string rest = r.out.substr(bannerEnd + kRow.size() + 2);
        EXPECT_TRUE(std::regex_match(rest, std::regex(c.tail))) << rest;
    }
}

// A zero limit must still end the run, with a last line of two fields, the limit 0 and a
// parenthesized sample count.
TEST(CommandLine, TimeLimitOfZeroEndsOnceTheClockMoves) {
    // How many samples fit before the clock first moves depends on the machine, so only the end of the
    // run and the form of its line are checked: the limit itself in the time column.
    for (const char* algorithm : {"--algorithm 1", "--algorithm 2 --B 3"}) {
        CommandResult r = runTarnwick("--problem " + bridge() + " " + algorithm + " --timelim 0 --seed 3");
        EXPECT_EQ(r.status, 0);
        // The $ anchors the pattern at the end of the output, so the result must be the final
        // line.
        EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n\S+ \S+ 0 \([0-9]+\)\n$)"))) << r.out;
    }
}

// Without a seed the five replications must print five different estimates; a given seed must
// repeat all five exactly, still five different values, and another seed must change them.
TEST(CommandLine, ReplicationsAreIndependentAndASeedMakesThemReproducible) {
    // The dodecahedron, not the bridge: with five equal edges a Turnip sample takes only a handful of
    // values, and two honest replications of a short run can then print the same mean.
    const std::string dodecahedron = shellQuote(examplePath("dodecahedron.txt"));
    for (const char* algorithm :
         {"--algorithm 1 --N 300", "--algorithm 2 --N 20 --B 10", "--algorithm 3 --N 20 --B 20 --rho 0.2"}) {
        SCOPED_TRACE(algorithm);
        const std::string base = "--problem " + dodecahedron + " " + algorithm + " --rep 5";
        // estimates collects one value per sample-size result line, so five replications must
        // yield five lines.
        std::vector<std::string> unseeded = estimates(runTarnwick(base).out);
        ASSERT_EQ(unseeded.size(), 5u);
        EXPECT_EQ(std::set<std::string>(unseeded.begin(), unseeded.end()).size(), 5u);

        std::vector<std::string> first = estimates(runTarnwick(base + " --seed 7").out);
        std::vector<std::string> second = estimates(runTarnwick(base + " --seed 7").out);
        ASSERT_EQ(first.size(), 5u);
        EXPECT_EQ(first, second);
        EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 5u);
        // Compares the whole vectors: one differing replication is enough.
        EXPECT_NE(first, estimates(runTarnwick(base + " --seed 8").out));
    }
}

// The tolerance is four standard errors, derived from the printed mean and its relative error: for
// a mean of 0.0215 at 2%, the standard error is 0.00043 and the allowed distance 0.00172.
TEST(CommandLine, EstimatesOfTheBridgeMatchItsExactUnreliability) {
    // 0.02152 exactly; the run's own relative error gives the standard error.
    for (const char* algorithm :
         {"--algorithm 1 --N 100000", "--algorithm 2 --N 1000 --B 100", "--algorithm 3 --N 1000 --B 100 --rho 0.2"}) {
        SCOPED_TRACE(algorithm);
        CommandResult r = runTarnwick("--problem " + bridge() + " " + algorithm + " --seed 2026");
        std::smatch m;
        // The first line ending in three fields after a bar is the sample-size result line of the
        // run.
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\| (\S+) (\S+) (\S+)\n)"))) << r.out;
        double mean = std::stod(m[1]), relativePercent = std::stod(m[2]);
        EXPECT_NEAR(mean, 0.02152, 4 * mean * relativePercent / 100);
        // Also bounds the precision, so that a run with a huge error cannot pass by a wide
        // tolerance alone.
        EXPECT_LT(relativePercent, 5.0);
    }
}

// In every mode the banner is printed first, then the open error with the system's reason, and the
// run exits with status 1 and an empty stderr.
TEST(CommandLine, AProblemFileThatCannotBeOpenedEndsTheRunAfterTheBanner) {
    for (const char* algorithm : {"--algorithm 1 --N 10", "--algorithm 2 --N 10 --B 4", "--algorithm 1 --timelim 1",
                                  "--algorithm 2 --B 4 --timelim 1"}) {
        SCOPED_TRACE(algorithm);
        CommandResult r = runTarnwick("--problem /nonexistent/net.txt " + std::string(algorithm));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        // The message text as the program prints it, spelling included.
        const std::string tail = kRow + "\n\nError in openening file \"/nonexistent/net.txt\": No such file or directory\n";
        // Guards the substr below, which would throw on output shorter than the expected tail.
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    }
}

TEST(CommandLine, ABadProblemFileGetsOneLineAndNoResult) {
    TemporaryFile file("T 1 2\ne 1 2 abc\n");
    for (const char* algorithm : {"--algorithm 1 --N 10", "--algorithm 2 --B 4 --timelim 1"}) {
        SCOPED_TRACE(algorithm);
        CommandResult r = runTarnwick("--problem " + shellQuote(file.path()) + " " + algorithm);
        EXPECT_EQ(r.status, 1);
        std::size_t bannerEnd = r.out.find(kRow + "\n\n", kRow.size() + 2);
        ASSERT_NE(bannerEnd, std::string::npos);
        // Everything after the banner must be one line that names the file, the line number and
        // the offending token.
        std::vector<std::string> rest = lines(r.out.substr(bannerEnd + kRow.size() + 2));
        ASSERT_EQ(rest.size(), 1u) << r.out;
        EXPECT_NE(rest[0].find(file.path()), std::string::npos) << rest[0];
        EXPECT_NE(rest[0].find("line 2"), std::string::npos) << rest[0];
        EXPECT_NE(rest[0].find("abc"), std::string::npos) << rest[0];
    }
}

// Each file has an answer known without sampling, and both algorithms must print it exactly as "0"
// or "1" in a single result line.
TEST(CommandLine, DegenerateNetworksNeedNoSampling) {
    struct Case {
        std::string file, estimate;
    };
    const std::vector<Case> cases = {
        {"T 1\ne 1 2 0.5\n", "0"},               // one terminal: cannot be disconnected
        {"T 1 2\ne 1 2 1\ne 2 3 0.4\n", "0"},    // joined by an edge that always works
        {"T 1 3\ne 1 2 0.9\ne 3 4 0.9\n", "1"},  // no path at all
        {"T 1 2\ne 1 2 0\n", "1"},               // the only path never works
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TemporaryFile file(c.file);
        for (const char* algorithm : {"--algorithm 1 --N 50", "--algorithm 2 --N 5 --B 3"}) {
            CommandResult r = runTarnwick("--problem " + shellQuote(file.path()) + " " + algorithm);
            EXPECT_EQ(r.status, 0);
            ASSERT_EQ(estimates(r.out).size(), 1u) << r.out;
            EXPECT_EQ(estimates(r.out)[0], c.estimate);
        }
    }
}

}  // namespace

// The defaults live in the library; the help text and the README say the same numbers.
TEST(CommandLine, HelpAndReadmeStateTheLibrarysDefaults) {
    // The option table wraps its descriptions: compare with the white space collapsed.
    const std::string help = std::regex_replace(runTarnwick("--help").out, std::regex("\\s+"), " ");
    // The library constant, not a literal, so changing the default makes this test demand the same
    // change in the help and the README.
    const std::string limit = std::to_string(kDefaultExactStateLimit);
    EXPECT_NE(help.find("(default " + limit + ")"), std::string::npos) << help;
    std::ifstream readmeFile(projectPath("README.md"));
    const std::string readme((std::istreambuf_iterator<char>(readmeFile)), std::istreambuf_iterator<char>());
    // In the README the default is followed by a comma, in the help text by a closing parenthesis.
    EXPECT_NE(readme.find("(default " + limit + ","), std::string::npos);
    // The default sample count must be stated in the README where it describes the case of only a
    // time limit.
    EXPECT_NE(readme.find("default " + std::to_string(kDefaultSamples) + " when only"), std::string::npos);
}

// A negative state limit would wrap to the largest unsigned value and turn the memory guard off.
TEST(CommandLine, ANonPositiveExactLimitIsRefused) {
    // Zero is refused as well as the negative value, with the same exact message on stdout and
    // status 1.
    for (const char* limit : {"-1", "0"}) {
        const CommandResult r = runTarnwick("--problem " + bridge() + " --exact --exact-limit " + limit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string("The exact state limit (--exact-limit) must be a positive number of states, got ") +
                             limit + "\n");
    }
}
