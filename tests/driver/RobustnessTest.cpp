// Long runs: constant memory whatever the number of samples, and an interrupt that keeps the work done.

#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <iterator>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tarnwick;

namespace {

struct Finished {
    int status = -1;         // exit status; -1 when a signal ended the process
    int signal = 0;          // the signal that ended it, if any
    long peakKilobytes = 0;  // peak resident set size
    std::string out;
    std::string err;
};

class Child {
public:
    // With stdinPipe the child's standard input is a pipe that the parent holds open and never writes.
    explicit Child(const std::vector<std::string>& arguments, bool stdinPipe = false) : outFile(""), errFile("") {
        int fds[2] = {-1, -1};
        if (stdinPipe && pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            int fd = open(outFile.path().c_str(), O_WRONLY | O_TRUNC);
            dup2(fd, STDOUT_FILENO);
            dup2(open(errFile.path().c_str(), O_WRONLY | O_TRUNC), STDERR_FILENO);
            if (stdinPipe) {
                dup2(fds[0], STDIN_FILENO);
                close(fds[1]);
            }
            std::vector<char*> argv;
            std::string binary = TARNWICK_BINARY;
            argv.push_back(binary.data());
            std::vector<std::string> copy = arguments;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        if (stdinPipe) {
            close(fds[0]);
            writeEnd = fds[1];
        }
    }

    void signal(int number) const { kill(pid, number); }

    std::string outputSoFar() const {
        std::ifstream in(outFile.path());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Finished wait() {
        Finished f;
        int raw = 0;
        rusage usage{};
        wait4(pid, &raw, 0, &usage);
        if (WIFEXITED(raw)) f.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) f.signal = WTERMSIG(raw);
        f.peakKilobytes = usage.ru_maxrss;
        f.out = outputSoFar();
        std::ifstream err(errFile.path());
        std::ostringstream text;
        text << err.rdbuf();
        f.err = text.str();
        return f;
    }

    ~Child() {
        if (writeEnd != -1) close(writeEnd);
    }

private:
    TemporaryFile outFile;
    TemporaryFile errFile;
    pid_t pid = -1;
    int writeEnd = -1;
};

// Waits until the run has printed its banner, so that the signal lands while it samples.
void waitForBanner(const Child& child) {
    for (int i = 0; i < 200 && child.outputSoFar().find("Starting") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(Robustness, TenMillionSamplesRunInConstantMemory) {
#ifdef TARNWICK_SANITIZED_BUILD
    GTEST_SKIP() << "resident sizes are meaningless under AddressSanitizer";
#endif
    // Storing every estimate would take 80 MB for 10^7 of them; the run keeps one tally per block instead
    // (10^4 blocks of a few hundred bytes: their moments and the largest values the tail checks read).
    TemporaryFile file("T 1 2\ne 1 2 0.5\n");
    Child child({"--problem", file.path(), "--algorithm", "1", "--N", "10000000", "--seed", "1"});
    Finished f = child.wait();
    EXPECT_EQ(f.status, 0);
    EXPECT_NE(f.out.find("Estimated unreliability"), std::string::npos) << f.out;
    EXPECT_LT(f.peakKilobytes, 32 * 1024) << "peak resident size " << f.peakKilobytes << " kB";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(f.out, m, std::regex(R"(\| (\S+) (\S+) \S+\n)")));
    EXPECT_NEAR(std::stod(m[1]), 0.5, 0.001);
}

TEST(Robustness, AnInterruptPrintsTheResultSoFarAndTheSignalStatus) {
    struct Case {
        int signal, status;
        std::vector<std::string> arguments;
    };
    const std::string bridge = examplePath("bridge.txt");
    const std::vector<Case> cases = {
        {SIGINT, 130, {"--problem", bridge, "--algorithm", "1", "--timelim", "60", "--rep", "3"}},
        {SIGTERM, 143, {"--problem", bridge, "--algorithm", "2", "--B", "20", "--timelim", "60"}},
        {SIGINT, 130, {"--problem", bridge, "--algorithm", "1", "--N", "2000000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Child child(c.arguments);
        waitForBanner(child);
        child.signal(c.signal);
        Finished f = child.wait();
        EXPECT_EQ(f.signal, 0);
        EXPECT_EQ(f.status, c.status);
        std::smatch m;
        if (c.arguments.back() == "2000000000") {
            ASSERT_TRUE(std::regex_search(f.out, m, std::regex(R"(\| (\S+) (\S+) (\S+)\n$)"))) << f.out;
            EXPECT_NEAR(std::stod(m[1]), 0.02152, 0.005);
        } else {
            // Exactly one result line: the interrupted replication's, with the real sample count.
            ASSERT_TRUE(std::regex_search(f.out, m, std::regex(R"(\n(\S+) (\S+) 60 \(([0-9]+)\)\n$)"))) << f.out;
            EXPECT_GT(std::stoll(m[3]), 0);
            EXPECT_NEAR(std::stod(m[1]), 0.02152, 0.01);
            EXPECT_EQ(std::regex_search(f.out.substr(0, f.out.size() - m[0].length()), std::regex(R"(\(\d+\))")),
                      false);
        }
    }
}

// Curves, the polynomial and importances stop on a signal as an estimate does: an estimated curve writes
// the rows of what it sampled, an exact curve ends without an answer; both with the signal's status.
TEST(Robustness, SignalsStopCurvesAndImportances) {
    struct Case {
        std::vector<std::string> arguments;
        bool rows;
        std::string err;  // standard error, in full, for the exact computations (none: not checked)
    };
    const std::string bridge = examplePath("bridge.txt");
    const std::string grid = projectPath("bench/networks/grid30x30-q1e-3.txt");
    const std::vector<Case> cases = {
        {{"--problem", bridge, "--algorithm", "1", "--N", "2000000000", "--q-range", "1e-3:0.5:3"}, true, {}},
        {{"--problem", bridge, "--algorithm", "1", "--N", "2000000000", "--importance", "2"}, true, {}},
        {{"--problem", grid, "--exact", "--q-range", "0.1:0.1:1"},
         false,
         "Interrupted by signal 2: the exact curve was not computed\n"},
        {{"--problem", grid, "--polynomial"}, false, "Interrupted by signal 2: the exact reliability polynomial was not computed\n"},
        {{"--problem", grid, "--exact", "--importance", "3"}, false, "Interrupted by signal 2: the exact importances were not computed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Child child(c.arguments);
        waitForBanner(child);
        child.signal(SIGINT);
        const Finished f = child.wait();
        EXPECT_EQ(f.signal, 0);
        EXPECT_EQ(f.status, 130) << f.out;
        EXPECT_EQ(f.out.find("CPU time (sec)") != std::string::npos, c.rows) << f.out;
        if (!c.err.empty()) {
            EXPECT_EQ(f.err, c.err);
        }
    }
}

// The dominant cuts are found before U, whose exact evaluation a signal stops: the cuts are listed, the
// line of U says why it is missing, and the run ends with the signal's status. (Before, the signal waited
// for U: 6.8 s on this grid.)
TEST(Robustness, ASignalStopsTheDominantCutsUAndKeepsTheCuts) {
    Child child({"--problem", projectPath("bench/networks/grid30x30-q1e-3.txt"), "--dominant-cuts", "3"});
    waitForBanner(child);
    child.signal(SIGINT);
    const Finished f = child.wait();
    EXPECT_EQ(f.signal, 0);
    EXPECT_EQ(f.status, 130) << f.out;
    EXPECT_NE(f.out.find("Exact unreliability | not computed: interrupted by signal 2"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("\n3 "), std::string::npos) << f.out;  // the third cut's row
    EXPECT_NE(f.out.find("CPU time (sec)"), std::string::npos) << f.out;
}

}  // namespace

namespace {

TEST(Robustness, HostileProblemFilesGetOneLineOrAResult) {
    struct Case {
        std::string name, contents;
        int status;
        std::string expected;  // a text the last line must contain
    };
    const std::string longLine = "e 1 2 0.5" + std::string(2000000, ' ') + "x";
    const std::vector<Case> cases = {
        {"empty file", "", 1, "no edge line"},
        {"binary garbage", std::string("\x00\x01\x02\xff\xfe garbage\n\x7f", 16), 1, "no edge line"},
        {"NUL inside a probability", std::string("T 1 2\ne 1 2 0.5\0junk\n", 21), 1,
         "field 4 \"0.5\\x00junk\" has \"\\x00junk\" after the number"},
        {"NUL inside a terminal id", std::string("T 1 2\0\ne 1 2 0.5\n", 18), 1, "field 3 \"2\\x00\" has"},
        {"full-width digit", "T 1 \xef\xbc\x92\ne 1 2 0.5\n", 1, "is not a number"},
        {"a two-megabyte line", "T 1 2\n" + longLine + "\n", 1, "line 2: line is longer than 1048576 bytes"},
        {"tabs only and lone keywords", "\t\t\nT\ne\nc\nT 1 2\ne 1 2 0.25\n", 0, "Estimated unreliability"},
        {"a hundred thousand terminal entries",
         "e 1 2 0.5\nT" +
             [] {
                 std::string ids;
                 for (int i = 0; i < 100000; ++i) ids += i % 2 ? " 1" : " 2";
                 return ids;
             }() +
             "\n",
         0, "Estimated unreliability"},
        {"ids beyond every integer type", "T 1 2\ne 1 2 0.5\ne 2 184467440737095516160 0.5\n", 1, "out of range"},
        {"probability below the smallest double", "T 1 2\ne 1 2 1e-400\ne 1 2 0.5\n", 0, "Estimated unreliability"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFile file(c.contents);
        for (const char* algorithm : {"--algorithm 1 --N 20", "--algorithm 2 --N 3 --B 4"}) {
            CommandResult r = runTarnwick("--problem " + shellQuote(file.path()) + " " + algorithm + " --seed 5");
            EXPECT_EQ(r.status, c.status) << r.out;
            EXPECT_EQ(r.err, "");
            std::size_t lastLine = r.out.find_last_of('\n', r.out.size() - 2);
            std::string last = r.out.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
            EXPECT_NE(last.find(c.expected), std::string::npos) << last;
        }
    }
}

TEST(Robustness, ADirectoryIsAFileThatCannotBeOpened) {
    CommandResult r = runTarnwick("--problem /tmp --algorithm 1 --N 5");
    EXPECT_EQ(r.status, 1);
    const std::string tail = "Error in openening file \"/tmp\": Is a directory\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// A shell command with its standard error collected, and its standard output unless it redirects it.
CommandResult shellRun(const std::string& command, bool collectOutput = true) {
    TemporaryFile out(""), err("");
    const std::string toOut = collectOutput ? " 1>" + shellQuote(out.path()) : "";
    const int raw = std::system((command + toOut + " 2>" + shellQuote(err.path())).c_str());
    CommandResult r;
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    std::ifstream o(out.path()), e(err.path());
    std::ostringstream os, es;
    os << o.rdbuf();
    es << e.rdbuf();
    r.out = os.str();
    r.err = es.str();
    return r;
}

// The first signal takes effect within about a second wherever the run is: blocked reading a pipe that
// never delivers, or inside one Split-Turnip estimate that alone would take long (a 30 x 30 grid with
// B = 2000). The bound of 20 s is generous; before, the first ran until the pipe closed and the
// second until the estimate ended.
TEST(Robustness, TheFirstSignalEndsEveryRunPromptly) {
    {
        Child child({"--problem", "/dev/stdin", "--algorithm", "1", "--N", "10"}, true);
        waitForBanner(child);
        const auto sent = std::chrono::steady_clock::now();
        child.signal(SIGINT);
        Finished f = child.wait();
        EXPECT_EQ(f.status, 130) << f.out;
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(20));
        EXPECT_EQ(f.out.find("Estimated unreliability"), std::string::npos);
    }
    {
        // Time-limited, so that the edge-count line tells that the file has been read.
        Child child({"--problem", projectPath("bench/networks/grid30x30-q1e-3.txt"), "--algorithm", "2", "--B", "2000",
                     "--timelim", "600"});
        for (int i = 0; i < 1000 && child.outputSoFar().find("1740\n") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto sent = std::chrono::steady_clock::now();
        child.signal(SIGTERM);
        Finished f = child.wait();
        EXPECT_EQ(f.status, 143) << f.out;
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(20));
        // The estimate cut short is not counted: no estimate at all.
        EXPECT_NE(f.out.find("nan nan 600 (0)\n"), std::string::npos) << f.out;
    }
    {
        // The exact evaluation of a 14 x 14 grid takes minutes; it polls the signal's stop token.
        std::ostringstream grid;
        grid << "T 1 196\n";
        for (int r = 0; r < 14; ++r) {
            for (int c = 0; c < 14; ++c) {
                const int v = r * 14 + c + 1;
                if (c + 1 < 14) grid << "e " << v << ' ' << v + 1 << " 0.9\n";
                if (r + 1 < 14) grid << "e " << v << ' ' << v + 14 << " 0.9\n";
            }
        }
        const TemporaryFile file(grid.str());
        Child child({"--problem", file.path(), "--exact"});
        for (int i = 0; i < 1000 && child.outputSoFar().find("Starting exact") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto sent = std::chrono::steady_clock::now();
        child.signal(SIGINT);
        Finished f = child.wait();
        EXPECT_EQ(f.status, 130) << f.out;
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(20));
        // Nothing to print as a result, but a line to say why there is none.
        EXPECT_EQ(f.err, "Interrupted by signal 2: the exact unreliability was not computed\n");
    }
}

// A trace that names the problem file would truncate it before it is read; probabilities on the command
// line take the forms the files take; threads that cannot be started end the run with one line.
TEST(Robustness, InputsAreNeverDestroyedAndFailuresAreOneLine) {
    const std::string text = bridgeNetwork().problemText();
    const TemporaryFile file(text);
    const CommandResult traced =
        runTarnwick("--problem " + shellQuote(file.path()) + " --algorithm 1 --N 10 --trace " + shellQuote(file.path()));
    EXPECT_EQ(traced.status, 1);
    EXPECT_EQ(traced.out, "The trace file \"" + file.path() + "\" is the problem file; choose another\n");
    std::ifstream back(file.path());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>()), text);

    // The exact value after the last '|' of the result line (the CPU time after it may differ).
    auto exactValue = [](const std::string& out) {
        std::istringstream fields(out.substr(out.rfind('|') + 1));
        std::string value;
        fields >> value;
        return value;
    };
    const CommandResult plain = runTarnwick("--problem " + shellQuote(file.path()) + " --exact --p 0.5");
    for (const char* form : {"' 0.5'", "0x1p-1", "'5e-1 '"}) {
        const CommandResult r = runTarnwick("--problem " + shellQuote(file.path()) + " --exact --p " + form);
        EXPECT_EQ(r.status, 0) << form << r.out;
        EXPECT_EQ(exactValue(r.out), exactValue(plain.out)) << form;
    }

#ifndef TARNWICK_SANITIZED_BUILD
    // Under a cap on address space most of the thousand threads' stacks cannot be mapped. (AddressSanitizer
    // reserves terabytes of address space at start, so the sanitized build cannot run under the cap.)
    const std::string command = "ulimit -v 1000000; " + shellQuote(TARNWICK_BINARY) + " --problem " +
                                shellQuote(file.path()) + " --algorithm 1 --N 100000 --threads 1000 >/dev/null 2>&1";
    const int raw = std::system(("sh -c " + shellQuote(command)).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
#endif
}

TEST(Robustness, SmallThingsOfTheCommandLine) {
    const std::string bridge = shellQuote(examplePath("bridge.txt"));
    // No samples print "nan", whatever the sign bit of the not-a-number.
    CommandResult none = runTarnwick("--problem " + bridge + " --algorithm 1 --N 0");
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("| nan nan 0\n"), std::string::npos) << none.out;
    // A word that belongs to no option, and a prefix of an option name, are refused with the table.
    for (const std::string& args : {"--problem " + bridge + " other.txt --algorithm 1 --N 5",
                                    "--problem " + bridge + " --algorithm 1 --N 5 --se 5"}) {
        CommandResult r = runTarnwick(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.out.find("Allowed options:"), std::string::npos) << args;
    }
    // Results that cannot be written are an error, not a success.
    const CommandResult full =
        shellRun(shellQuote(TARNWICK_BINARY) + " --problem " + bridge + " --algorithm 1 --N 5 >/dev/full", false);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("Error writing to standard output"), std::string::npos) << full.err;
    // A population that cannot fit in memory is refused with its size, before it is allocated.
    CommandResult huge = runTarnwick("--problem " + shellQuote(projectPath("bench/networks/grid100x100-q1e-3.txt")) +
                                     " --algorithm 2 --B 2000000000 --N 1");
    EXPECT_EQ(huge.status, 1);
    EXPECT_TRUE(std::regex_search(
        huge.out, std::regex(R"(Not enough memory for B = 2000000000 trajectories of \d+ edges .* GB)")))
        << huge.out;
}

// The file is read once per run: from a pipe, every replication estimates the network that came
// through it.
TEST(Robustness, ReplicationsShareOneReadingOfThePipe) {
    const std::string text = "T 1 4\ne 1 2 0.9\ne 1 3 0.9\ne 2 3 0.9\ne 2 4 0.9\ne 3 4 0.9\n";
    for (const char* algorithm : {"--algorithm 1 --N 200", "--algorithm 2 --B 10 --N 20"}) {
        TemporaryFile file(text);
        const CommandResult r = shellRun("cat " + shellQuote(file.path()) + " | " + shellQuote(TARNWICK_BINARY) +
                                         " --problem /dev/stdin " + algorithm + " --rep 2 --seed 3");
        EXPECT_EQ(r.status, 0) << r.out;
        std::size_t lines = 0;
        for (std::size_t at = r.out.find("Estimated unreliability |"); at != std::string::npos;
             at = r.out.find("Estimated unreliability |", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 2u) << r.out;
    }
}

// All-terminal stars: the Split-Turnip's join test is a count per component, not a scan of every
// terminal after every merge (which made 10,000 terminals take seconds per estimate).
TEST(Robustness, ManyTerminalsAreCheap) {
    std::string text = "T";
    const int n = 10000;
    for (int v = 1; v <= n; ++v) text += " " + std::to_string(v);
    text += "\n";
    for (int v = 2; v <= n; ++v) text += "e 1 " + std::to_string(v) + " 0.999\n";
    TemporaryFile file(text);
    CommandResult r = runTarnwick("--problem " + shellQuote(file.path()) + " --algorithm 2 --B 20 --N 2 --seed 1");
    EXPECT_EQ(r.status, 0);
    // U = 1 - 0.999^9999 exactly for a star with every node a terminal.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(\| (\S+) (\S+) \S+\n)"))) << r.out;
    EXPECT_NEAR(std::stod(m[1]), 1.0 - std::pow(0.999, n - 1), 1e-6);
}

}  // namespace
