// The MPI build of tarnwick under mpirun: two ranks, with one or two threads each, print the numbers one
// process prints for the same seed (the command lines and numbers of the seeded-results table); a refusal
// on any rank ends every rank with one message and status 1, never a wait; an interrupt still prints the
// result so far.

#include "support/SeededResults.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Open MPI's mpirun: more ranks than cores on a small machine, and root in containers and CI.
const std::string kMpirun = std::string(TARNWICK_MPIEXEC) + " --oversubscribe --allow-run-as-root";
// Long enough for a loaded machine, short enough that a hang fails the test instead of the suite.
const std::string kTimeout = "timeout 120 ";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Runs a shell command line and collects its status and standard output; a time-out shows as 124.
CommandResult runShell(const std::string& command) {
    const TemporaryFile out(""), err("");
    const std::string line = command + " >" + shellQuote(out.path()) + " 2>" + shellQuote(err.path());
    const int raw = std::system(line.c_str());
    CommandResult result;
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = readAll(out.path());
    result.err = readAll(err.path());
    return result;
}

std::string binary() { return shellQuote(TARNWICK_BINARY); }

CommandResult runRanks(int ranks, const std::string& arguments) {
    return runShell(kTimeout + kMpirun + " -n " + std::to_string(ranks) + " " + binary() + " " + arguments);
}

// Rank 0 with one command line, rank 1 with another: the two see different files.
CommandResult runTwoCommandLines(const std::string& first, const std::string& second) {
    return runShell(kTimeout + kMpirun + " -n 1 " + binary() + " " + first + " : -n 1 " + binary() + " " + second);
}

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST(MpiRunTest, TwoRanksPrintTheNumbersOfOneProcess) {
    const std::vector<SeededCase> cases = seededCases();
    ASSERT_GE(cases.size(), 10u);
    for (const SeededCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string arguments = withAbsolutePaths(c.arguments);
        const CommandResult one = runShell(kTimeout + binary() + " " + arguments);
        EXPECT_EQ(one.status, 0) << one.out;
        const std::string expected = printedResults(one.out);
        EXPECT_EQ(expected, c.results) << "the MPI build alone differs from the recorded numbers";
        for (const std::string threads : {"1", "2"}) {
            SCOPED_TRACE("--threads " + threads + " on each of 2 ranks");
            const CommandResult two = runRanks(2, arguments + " --threads " + threads);
            EXPECT_EQ(two.status, 0) << two.out << two.err;
            EXPECT_EQ(printedResults(two.out), expected);
            // Only rank 0 prints: one banner, as many result lines as replications.
            EXPECT_EQ(occurrences(two.out, "Starting"), 1u) << two.out;
        }
    }
}

TEST(MpiRunTest, ARefusalOnAnyRankEndsEveryRankWithOneMessage) {
    const TemporaryFile bad("T 1 2\ne 1 2 0.5\ne 2 x 0.5\n");
    const std::string good = shellQuote(examplePath("bridge.txt"));
    const std::string missing = shellQuote(examplePath("no-such-network.txt"));
    const std::string run = " --algorithm 1 --N 20000 --seed 3";
    struct Case {
        std::string name;
        std::string first, second;  // the command lines of ranks 0 and 1
        std::string message;        // what the one message contains
    };
    const std::vector<Case> cases{
        {"a missing file", "--problem " + missing + run, "--problem " + missing + run, "Error in openening file"},
        {"a malformed file", "--problem " + shellQuote(bad.path()) + run, "--problem " + shellQuote(bad.path()) + run,
         "Error in problem file"},
        {"an unknown algorithm", "--problem " + good + " --algorithm 7 --N 10",
         "--problem " + good + " --algorithm 7 --N 10", "Unknown algorithm"},
        {"rank 1 alone cannot read", "--problem " + good + run, "--problem " + missing + run,
         "Another process of this run could not read the problem"},
        {"rank 0 alone cannot read", "--problem " + missing + run, "--problem " + good + run,
         "Error in openening file"},
        {"two networks", "--problem " + good + run, "--problem " + shellQuote(examplePath("dodecahedron.txt")) + run,
         "read different networks or were given different options"},
        {"two seeds", "--problem " + good + run, "--problem " + good + " --algorithm 1 --N 20000 --seed 4",
         "read different networks or were given different options"},
        // One file, two failure probabilities: the samples of two networks must not be pooled.
        {"two values of --q", "--problem " + good + " --q 0.1" + run, "--problem " + good + " --q 0.2" + run,
         "read different networks or were given different options"},
        // Curves, the polynomial and importances are one process's work: every rank would redo all of it.
        {"a curve", "--problem " + good + " --q-range 0.1:0.5:3" + run, "--problem " + good + " --q-range 0.1:0.5:3" + run,
         "run them without mpirun"},
        {"the polynomial", "--problem " + good + " --polynomial", "--problem " + good + " --polynomial",
         "run them without mpirun"},
        {"importances", "--problem " + good + " --importance" + run, "--problem " + good + " --importance" + run,
         "run them without mpirun"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = runTwoCommandLines(c.first, c.second);
        EXPECT_EQ(r.status, 1) << "124 is a time-out: the ranks waited for each other\n" << r.out << r.err;
        EXPECT_EQ(occurrences(r.out, c.message), 1u) << r.out;
        EXPECT_EQ(occurrences(r.out, "Estimated unreliability"), 0u) << r.out;
    }
}

// mpirun ends the job itself when it is signalled, with SIGTERM to every rank, and exits with status 1;
// the ranks stop, pool what they sampled and rank 0 prints it before mpirun is gone. The ranks signalled
// themselves (as srun and scancel do) stop the same way and mpirun passes their status 128 + signal on.
TEST(MpiRunTest, AnInterruptPrintsThePooledResultSoFar) {
    const std::string start = kMpirun + " -n 2 " + binary() + " --problem " + shellQuote(examplePath("bridge.txt")) +
                              " --algorithm 1 --timelim 100 --rep 3";
    struct Case {
        std::string name, kill;
        int status;
    };
    const std::vector<Case> cases{
        {"mpirun interrupted", "kill -INT $pid", 1},
        {"every rank interrupted", "pkill -INT -P $pid", 130},
        {"every rank terminated", "pkill -TERM -P $pid", 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFile out("");
        // The signal comes a second after the banner, when every rank has installed its handlers.
        const std::string script = start + " >" + shellQuote(out.path()) +
                                   " 2>/dev/null & pid=$!; "
                                   "until grep -q Starting " +
                                   shellQuote(out.path()) +
                                   "; do sleep 0.1; done; "
                                   "sleep 1; " +
                                   c.kill + "; wait $pid";
        const CommandResult r = runShell(kTimeout + "sh -c " + shellQuote(script));
        EXPECT_EQ(r.status, c.status);
        const std::string printed = readAll(out.path());
        // Exactly one result line, the interrupted replication's, with the samples of both ranks.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(printed, m, std::regex(R"(\n(\S+) (\S+) 100 \(([0-9]+)\)\n$)"))) << printed;
        EXPECT_GT(std::stoll(m[3]), 0);
        EXPECT_NEAR(std::stod(m[1]), 0.02152, 0.01);
        EXPECT_EQ(occurrences(printed, "100 ("), 1u) << printed;
    }
}

}  // namespace
