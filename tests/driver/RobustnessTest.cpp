// Long runs: constant memory whatever the number of samples, and an interrupt that keeps the work done.

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Finished {
    int status = -1;          // exit status; -1 when a signal ended the process
    int signal = 0;           // the signal that ended it, if any
    long peakKilobytes = 0;   // peak resident set size
    std::string out;
};

class Child {
public:
    explicit Child(const std::vector<std::string>& arguments) : outFile("") {
        pid = fork();
        if (pid == 0) {
            int fd = open(outFile.path().c_str(), O_WRONLY | O_TRUNC);
            dup2(fd, STDOUT_FILENO);
            std::vector<char*> argv;
            std::string binary = TARNWICK_BINARY;
            argv.push_back(binary.data());
            std::vector<std::string> copy = arguments;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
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
        return f;
    }

private:
    TemporaryFile outFile;
    pid_t pid = -1;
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
    // Storing every estimate would take 80 MB for 10^7 of them; the streaming tally takes nothing.
    TemporaryFile file("T 1 2\ne 1 2 0.5\n");
    Child child({"--problem", file.path(), "--algorithm", "1", "--N", "10000000", "--seed", "1"});
    Finished f = child.wait();
    EXPECT_EQ(f.status, 0);
    EXPECT_NE(f.out.find("Estimated unreliability"), std::string::npos) << f.out;
    EXPECT_LT(f.peakKilobytes, 20 * 1024) << "peak resident size " << f.peakKilobytes << " kB";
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
        {"a two-megabyte line of blanks after an edge", "T 1 2\n" + longLine + "\n", 0, "Estimated unreliability"},
        {"tabs only and lone keywords", "\t\t\nT\ne\nc\nT 1 2\ne 1 2 0.25\n", 0, "Estimated unreliability"},
        {"a hundred thousand terminal entries", "e 1 2 0.5\nT" + [] {
             std::string ids;
             for (int i = 0; i < 100000; ++i) ids += i % 2 ? " 1" : " 2";
             return ids;
         }() + "\n", 0, "Estimated unreliability"},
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
    EXPECT_EQ(r.out.substr(r.out.size() - 23), "Error in openening file");
}

}  // namespace
