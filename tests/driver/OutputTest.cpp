// The results as others use them, end to end through the binary: JSON Lines and CSV read back by
// Python's standard parsers and agreeing with the text line of the same seed; the 95 % interval; the
// precision target; the progress line on a terminal (and nowhere else); the convergence trace.

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

const double kBridgeExact = 0.02152;

std::string quoted(const std::string& example) { return shellQuote(examplePath(example)); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// The value as the result line prints it: 6 significant digits.
std::string sixDigits(const std::string& value) {
    std::ostringstream out;
    out << std::stod(value);
    return out.str();
}

// Both programs print one line per record: the keys' values separated by blanks, null as "null",
// booleans as true/false, floats in Python's shortest round-trip form. JSON's reader refuses NaN and
// Infinity (Python accepts them by default), and every line of standard output must be an object with
// the same keys.
const char* const kJsonReader = R"(
import json, sys
def refuse(name): raise ValueError("not JSON: " + name)
def show(v):
    if v is None: return "null"
    if isinstance(v, bool): return "true" if v else "false"
    return repr(v) if isinstance(v, float) else str(v)
keys = None
for line in open(sys.argv[1]).read().splitlines():
    record = json.loads(line, parse_constant=refuse)
    assert isinstance(record, dict), line
    if keys is None: keys = list(record)
    assert list(record) == keys, line
    print(" ".join(show(record[k]) for k in sys.argv[2:]))
)";

const char* const kCsvReader = R"(
import csv, sys
def show(v):
    if v == "": return "null"
    if v in ("true", "false"): return v
    try: return str(int(v))
    except ValueError: pass
    try: return repr(float(v))
    except ValueError: return v
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
header = rows[0]
print(",".join(header))
for row in rows[1:]:
    assert len(row) == len(header), row
    record = dict(zip(header, row))
    print(" ".join(show(record[k]) for k in sys.argv[2:]))
)";

// Only the standard library is needed, so any python3 does; the system's starts fastest (a version
// manager's shim on the path may take a second per start).
std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Runs a Python program on the given text; its standard output, or a failure with what it said.
std::string runPython(const char* program, const std::string& input, const std::string& keys) {
    TemporaryFile script(program), data(input), output("");
    const std::string command = python() + " " + shellQuote(script.path()) + " " + shellQuote(data.path()) + " " +
                                keys + " >" + shellQuote(output.path()) + " 2>&1";
    const int raw = std::system(command.c_str());
    const std::string said = readFile(output.path());
    EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "python3 refused:\n"
                                                                      << said << "\non:\n"
                                                                      << input;
    return said;
}

// "estimate relerr" (or, time-limited, "estimate relerr count") of every result line of a text run.
std::vector<std::vector<std::string>> textResults(const std::string& out) {
    static const std::regex sized(
        R"(Estimated unreliability \| Relative Error \|  CPU time \(sec\) \| (\S+) (\S+) \S+)");
    static const std::regex limited(R"((\S+) (\S+) \S+ \((\d+)\))");
    std::vector<std::vector<std::string>> results;
    for (const std::string& l : lines(out)) {
        std::smatch m;
        if (std::regex_match(l, m, sized))
            results.push_back({m[1], m[2]});
        else if (std::regex_match(l, m, limited))
            results.push_back({m[1], m[2], m[3]});
    }
    return results;
}

// A network whose terminals are joined by an edge that always works: every sample is exactly 0.
const std::string kAlwaysJoined = "T 1 2\ne 1 2 1\ne 1 2 0.5\ne 2 3 0.5\n";

TEST(OutputTest, JsonAndCsvParseAndAgreeWithTheTextLineOfTheSameSeed) {
    const std::vector<std::string> runs = {
        "--problem " + quoted("bridge.txt") + " --algorithm 1 --N 3000 --seed 11 --rep 2",
        "--problem " + quoted("dodecahedron.txt") + " --algorithm 2 --B 20 --N 40 --seed 11 --rep 2 --threads 2",
        "--problem " + quoted("dodecahedron.txt") + " --algorithm 3 --B 50 --rho 0.1 --N 40 --seed 11 --rep 2 --threads 2",
    };
    for (const std::string& run : runs) {
        const CommandResult text = runTarnwick(run);
        const CommandResult json = runTarnwick(run + " --output json");
        const CommandResult csv = runTarnwick(run + " --output csv");
        ASSERT_EQ(text.status, 0) << run;
        ASSERT_EQ(json.status, 0) << run;
        ASSERT_EQ(csv.status, 0) << run;
        const auto expected = textResults(text.out);
        ASSERT_EQ(expected.size(), 2u) << text.out;

        const std::string keys = "replication estimate relative_error_percent samples seed ci95_low ci95_high";
        const std::vector<std::string> fromJson = lines(runPython(kJsonReader, json.out, keys));
        std::vector<std::string> fromCsv = lines(runPython(kCsvReader, csv.out, keys));
        ASSERT_EQ(fromJson.size(), 2u) << json.out;  // one object per replication, and nothing else
        ASSERT_EQ(fromCsv.size(), 3u) << csv.out;    // the header, one row per replication
        fromCsv.erase(fromCsv.begin());
        for (std::size_t r = 0; r < 2; ++r) {
            const std::vector<std::string> j = words(fromJson[r]);
            EXPECT_EQ(j[0], std::to_string(r + 1)) << run;
            EXPECT_EQ(sixDigits(j[1]), expected[r][0]) << run;
            EXPECT_EQ(sixDigits(j[2]), expected[r][1]) << run;
            EXPECT_EQ(j[4], "11") << run;
            // Both forms carry the same doubles.
            EXPECT_EQ(fromCsv[r], fromJson[r]) << run;
        }
    }
}

TEST(OutputTest, CsvColumnsAreTheJsonKeys) {
    const std::string run = "--problem " + quoted("bridge.txt") + " --algorithm 1 --N 100 --seed 1";
    const std::string header = lines(runTarnwick(run + " --output csv").out).at(0);
    const std::string json = runTarnwick(run + " --output json").out;
    std::string keys;
    const std::regex key(R"re("([a-z0-9_]+)":)re");
    for (std::sregex_iterator it(json.begin(), json.end(), key), end; it != end; ++it) {
        keys += (keys.empty() ? "" : ",") + (*it)[1].str();
    }
    EXPECT_EQ(header, keys);
    for (const char* column : {"algorithm",
                               "replication",
                               "seed",
                               "estimate",
                               "standard_error",
                               "relative_error_percent",
                               "ci95_low",
                               "ci95_high",
                               "samples",
                               "budget",
                               "threads",
                               "cpu_seconds",
                               "elapsed_seconds",
                               "work_normalised_relative_variance",
                               "nodes_read",
                               "edges_read",
                               "terminals_read",
                               "nodes_prepared",
                               "edges_prepared",
                               "terminals_prepared",
                               "exact",
                               "target_relative_error_percent",
                               "target_met"}) {
        EXPECT_NE(("," + header + ",").find("," + std::string(column) + ","), std::string::npos) << column;
    }
}

// A generalized-splitting record ends with its rho, the pilot's levels (rising strictly to 1) and the
// fractions that passed them, and the pilot's CPU time; CSV has the same columns, each list in one
// field. The other algorithms' records keep their fields.
TEST(OutputTest, GeneralizedSplittingRecordsCarryTheLevels) {
    const std::string run =
        "--problem " + quoted("dodecahedron.txt") + " --algorithm 3 --B 50 --rho 0.2 --N 20 --seed 4 --q 0.01";
    const std::string json = runTarnwick(run + " --output json").out;
    const std::vector<std::string> csv = lines(runTarnwick(run + " --output csv").out);
    ASSERT_EQ(csv.size(), 2u);
    std::string keys;
    const std::regex key(R"re("([a-z0-9_]+)":)re");
    for (std::sregex_iterator it(json.begin(), json.end(), key), end; it != end; ++it) {
        keys += (keys.empty() ? "" : ",") + (*it)[1].str();
    }
    EXPECT_EQ(csv[0], keys);
    const std::string tail = ",rarity,levels,passage_fractions,pilot_cpu_seconds";
    ASSERT_GE(keys.size(), tail.size());
    EXPECT_EQ(keys.substr(keys.size() - tail.size()), tail);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, std::regex(R"re("rarity":0.2,"levels":\[([^\]]*)\],"passage_fractions":\[([^\]]*)\])re")))
        << json;
    std::vector<double> levels, fractions;
    for (const std::string& x : words(std::regex_replace(m[1].str(), std::regex(","), " "))) levels.push_back(std::stod(x));
    for (const std::string& x : words(std::regex_replace(m[2].str(), std::regex(","), " "))) fractions.push_back(std::stod(x));
    ASSERT_GE(levels.size(), 2u) << json;  // about 2 q^3 = 2e-6 is several levels of 0.2 below 1
    EXPECT_EQ(levels.size(), fractions.size());
    EXPECT_EQ(levels.back(), 1.0);
    for (std::size_t t = 0; t + 1 < levels.size(); ++t) {
        EXPECT_LT(levels[t], levels[t + 1]);
        EXPECT_EQ(fractions[t], 0.2);
    }
    // The CSV row holds the same lists, ';' between the numbers.
    const std::string csvLevels = std::regex_replace(m[1].str(), std::regex(","), ";");
    EXPECT_NE(csv[1].find("," + csvLevels + ","), std::string::npos) << csv[1];

    const std::string turnip = runTarnwick("--problem " + quoted("bridge.txt") + " --algorithm 1 --N 10 --output json").out;
    EXPECT_EQ(turnip.find("levels"), std::string::npos);
}

TEST(OutputTest, MachineFormsWriteNothingButRecords) {
    // No banner, no edge-count line of a time-limited Split-Turnip run, no result line; not-a-number
    // (no samples at all) is null.
    struct Case {
        std::string arguments;
        std::string expected;  // estimate samples budget
    };
    const std::vector<Case> cases = {
        {"--algorithm 2 --B 5 --timelim 0.05 --seed 3", ""},
        {"--algorithm 1 --N 0", "null 0 null"},
        {"--algorithm 2 --B 5 --N 0", "null 0 5"},
    };
    for (const Case& c : cases) {
        const CommandResult json =
            runTarnwick("--problem " + quoted("bridge.txt") + " " + c.arguments + " --output json");
        ASSERT_EQ(json.status, 0) << c.arguments;
        ASSERT_EQ(lines(json.out).size(), 1u) << json.out;
        const std::string parsed = runPython(kJsonReader, json.out, "estimate samples budget");
        if (!c.expected.empty()) {
            EXPECT_EQ(parsed, c.expected + "\n") << c.arguments;
        }
        EXPECT_EQ(json.out.find("*****"), std::string::npos);
    }
}

TEST(OutputTest, BridgeIntervalCoversTheExactValue) {
    const std::vector<std::string> runs = {"--algorithm 1 --N 20000 --seed 2024",
                                           "--algorithm 2 --B 50 --N 200 --seed 2024"};
    for (const std::string& run : runs) {
        const CommandResult json = runTarnwick("--problem " + quoted("bridge.txt") + " " + run + " --output json");
        ASSERT_EQ(json.status, 0) << run;
        const std::vector<std::string> v =
            words(runPython(kJsonReader, json.out, "estimate standard_error ci95_low ci95_high exact"));
        ASSERT_EQ(v.size(), 5u);
        const double estimate = std::stod(v[0]), se = std::stod(v[1]), low = std::stod(v[2]), high = std::stod(v[3]);
        // Samples: the normal interval. Split-Turnip's estimates: Hall's skew-corrected interval with
        // Student's quantile (its own tests), which leans towards the skew of the estimates.
        if (run.rfind("--algorithm 1", 0) == 0) {
            EXPECT_NEAR(low, estimate - 1.959963984540054 * se, 1e-15) << run;
            EXPECT_NEAR(high, estimate + 1.959963984540054 * se, 1e-15) << run;
        } else {
            EXPECT_LT(low, estimate) << run;
            EXPECT_GT(high, estimate) << run;
        }
        EXPECT_LE(low, kBridgeExact) << run;
        EXPECT_GE(high, kBridgeExact) << run;
        EXPECT_LT(high - low, 0.1 * kBridgeExact) << run;  // an interval, not the whole of [0, 1]
        EXPECT_EQ(v[4], "false");
    }
}

TEST(OutputTest, TargetRelativeErrorStopsAtTheTarget) {
    const std::string dodecahedron = "--problem " + quoted("dodecahedron.txt");
    // Without a cap the banner names the target; with one it names the cap, and the run stops before it.
    const CommandResult uncapped = runTarnwick(dodecahedron + " --algorithm 1 --target-relerr 1 --seed 5");
    ASSERT_EQ(uncapped.status, 0) << uncapped.out;
    EXPECT_NE(uncapped.out.find("Starting Lomonosov's Turnip with target relative error 1%\n"), std::string::npos);
    const auto results = textResults(uncapped.out);
    ASSERT_EQ(results.size(), 1u) << uncapped.out;
    EXPECT_LE(std::stod(results[0][1]), 1.0);
    const std::vector<std::string> out = lines(uncapped.out);
    EXPECT_EQ(out.back(), "Target relative error 1% met");

    const std::vector<std::string> capped = {
        dodecahedron + " --algorithm 1 --target-relerr 1 --N 1000000 --seed 5",
        dodecahedron + " --algorithm 1 --target-relerr 1 --timelim 30 --seed 5",
        dodecahedron + " --algorithm 2 --B 50 --target-relerr 3 --N 100000 --seed 5",
    };
    for (const std::string& run : capped) {
        const CommandResult json = runTarnwick(run + " --output json");
        ASSERT_EQ(json.status, 0) << run;
        const std::vector<std::string> v = words(runPython(
            kJsonReader, json.out, "relative_error_percent target_relative_error_percent target_met samples"));
        ASSERT_EQ(v.size(), 4u) << json.out;
        EXPECT_LE(std::stod(v[0]), std::stod(v[1])) << run;
        EXPECT_EQ(v[2], "true") << run;
        EXPECT_LT(std::stol(v[3]), 100000) << run;  // stopped by the target, long before any cap
    }
    const CommandResult sized = runTarnwick(capped[0]);
    EXPECT_NE(sized.out.find("Starting Lomonosov's Turnip with sample size N=1000000\n"), std::string::npos);
}

TEST(OutputTest, AnEstimateThatStaysZeroEndsAtItsCapWithTheTargetNotMet) {
    const TemporaryFile joined(kAlwaysJoined);
    const std::string problem = "--problem " + shellQuote(joined.path()) + " --target-relerr 1 --seed 1";
    struct Case {
        std::string arguments;
        std::string samples;
    };
    const std::vector<Case> cases = {
        {"--algorithm 1 --N 5000", "5000"},
        {"--algorithm 2 --B 5 --N 300", "300"},
        // No cap: every sample is the answer, so the run ends after the fewest samples a target needs.
        {"--algorithm 1", "1000"},
        {"--algorithm 2 --B 5", "20"},
    };
    for (const Case& c : cases) {
        const CommandResult text = runTarnwick(problem + " " + c.arguments);
        ASSERT_EQ(text.status, 0) << c.arguments << "\n" << text.out;
        EXPECT_EQ(lines(text.out).back(), "Target relative error 1% not met") << text.out;
        const CommandResult json = runTarnwick(problem + " " + c.arguments + " --output json");
        EXPECT_EQ(runPython(kJsonReader, json.out, "estimate samples target_met exact"),
                  "0.0 " + c.samples + " false true\n")
            << c.arguments;
    }
    const CommandResult limited = runTarnwick(problem + " --algorithm 1 --timelim 0.2");
    ASSERT_EQ(limited.status, 0);
    EXPECT_EQ(lines(limited.out).back(), "Target relative error 1% not met") << limited.out;
}

// What a terminal shows once every carriage return has moved the cursor back to the start of its line.
std::vector<std::string> rendered(const std::string& screen) {
    std::vector<std::string> result;
    std::string line;
    std::size_t column = 0;
    for (char c : screen) {
        if (c == '\n') {
            result.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
            line.clear();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    if (!line.empty()) result.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    return result;
}

bool haveScript() { return std::system("command -v script >/dev/null 2>&1") == 0; }

// The binary on a pseudo-terminal (util-linux script), standard output and error both to it.
std::string onTerminal(const std::string& arguments) {
    TemporaryFile screen("");
    const std::string command = shellQuote(TARNWICK_BINARY) + " " + arguments;
    const std::string run =
        "script -qfec " + shellQuote(command) + " /dev/null >" + shellQuote(screen.path()) + " 2>&1 </dev/null";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;
    return readFile(screen.path());
}

TEST(OutputTest, ProgressLineShowsOnATerminalAndIsErasedAtTheEnd) {
    if (!haveScript()) GTEST_SKIP() << "script (util-linux) is not installed";
    // Plain samples: the variate's set-up shows no progress line, and the line is what is tested here.
    const std::string run =
        "--problem " + quoted("dodecahedron.txt") + " --algorithm 1 --timelim 0.5 --seed 1 --no-cut-variate";
    const std::string screen = onTerminal(run);
    EXPECT_NE(screen.find(" samples | estimate "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" elapsed"), std::string::npos) << screen;
    // What remains on the screen is the run's usual output: banner and result line only.
    const std::vector<std::string> shown = rendered(screen);
    for (const std::string& l : shown) EXPECT_EQ(l.find("samples |"), std::string::npos) << l;
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::regex_match(shown.back(), std::regex(R"(\S+ \S+ 0\.5 \(\d+\))"))) << shown.back();

    const std::string quiet = onTerminal(run + " --no-progress");
    EXPECT_EQ(quiet.find("samples |"), std::string::npos) << quiet;
}

TEST(OutputTest, ProgressLineStaysOffAPipeUnlessAskedFor) {
    // Plain samples: the variate's set-up, sized to half the time limit, shows no progress line, and
    // the line is what is tested here.
    const std::string run =
        "--problem " + quoted("dodecahedron.txt") + " --algorithm 1 --timelim 0.5 --seed 1 --no-cut-variate";
    const CommandResult piped = runTarnwick(run);
    ASSERT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);

    const CommandResult asked = runTarnwick(run + " --progress");
    ASSERT_EQ(asked.status, 0);
    EXPECT_NE(asked.err.find(" samples | estimate "), std::string::npos) << asked.err;
    EXPECT_EQ(asked.err.back(), '\r');                   // erased: blanks over the line, the cursor back at its start
    EXPECT_EQ(asked.out.find('\r'), std::string::npos);  // standard output is never touched
    EXPECT_TRUE(rendered(asked.err).empty() || rendered(asked.err) == std::vector<std::string>{""});

    EXPECT_EQ(runTarnwick(run + " --progress --no-progress").err, "");
}

// The exact evaluation shows its walk through the edge order on the same line, and always its last step
// (however fast it is), then erases it; the answer on standard output is that of a run without it.
TEST(OutputTest, ExactProgressLineWalksTheEdgeOrder) {
    const std::string run = "--problem " + quoted("dodecahedron.txt") + " --exact";
    const CommandResult plain = runTarnwick(run);
    const CommandResult asked = runTarnwick(run + " --progress");
    ASSERT_EQ(asked.status, 0) << asked.out;
    EXPECT_EQ(plain.err, "");
    std::smatch last;
    ASSERT_TRUE(std::regex_search(asked.err, last, std::regex(R"(exact: edge (\d+) of (\d+) \| \d+ states \| frontier \d+ )"
                                                              R"(\(widest \d+\) \| U >= \S+ \| [0-9.]+ s elapsed *\r *\r$)")))
        << asked.err;
    EXPECT_EQ(last[1], last[2]);
    const auto answer = [](const std::string& out) { return out.substr(0, out.rfind(' ')); };
    EXPECT_EQ(answer(asked.out), answer(plain.out));
    EXPECT_EQ(asked.out.find('\r'), std::string::npos);
    EXPECT_EQ(runTarnwick(run + " --progress --no-progress").err, "");
}

TEST(OutputTest, TraceIsTheSameForOneAndTwoThreads) {
    const std::vector<std::string> runs = {
        "--problem " + quoted("dodecahedron.txt") + " --algorithm 1 --N 20000 --seed 9 --rep 2",
        "--problem " + quoted("bridge.txt") + " --algorithm 2 --B 20 --N 200 --seed 9 --rep 2",
    };
    for (const std::string& run : runs) {
        const TemporaryFile one(""), two("");
        ASSERT_EQ(runTarnwick(run + " --threads 1 --trace " + shellQuote(one.path())).status, 0) << run;
        ASSERT_EQ(runTarnwick(run + " --threads 2 --output json --trace " + shellQuote(two.path())).status, 0) << run;
        const std::string trace = readFile(one.path());
        EXPECT_EQ(trace, readFile(two.path())) << run;

        const std::vector<std::string> rows = lines(trace);
        ASSERT_GT(rows.size(), 10u) << trace;
        EXPECT_EQ(rows[0], "replication,samples,estimate,relative_error_percent,ci_low,ci_high");
        std::map<int, std::vector<long>> counts;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(rows[i], m, std::regex(R"((\d+),(\d+),([^,]+),([^,]*),([^,]*),([^,]*))")))
                << rows[i];
            counts[std::stoi(m[1])].push_back(std::stol(m[2]));
        }
        ASSERT_EQ(counts.size(), 2u);
        const long N = run.find("--N 20000") != std::string::npos ? 20000 : 200;
        for (const auto& [replication, samples] : counts) {
            EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end()) &&
                        std::adjacent_find(samples.begin(), samples.end()) == samples.end())
                << replication;
            EXPECT_EQ(samples.back(), N) << replication;
            // Geometric spacing: a few dozen rows, not one per block.
            EXPECT_LT(samples.size(), 50u) << replication;
        }
    }
}

TEST(OutputTest, TraceEndsAtTheRunsResult) {
    const TemporaryFile trace("");
    const CommandResult run = runTarnwick("--problem " + quoted("bridge.txt") +
                                          " --algorithm 1 --N 5000 --seed 4 --trace " + shellQuote(trace.path()));
    ASSERT_EQ(run.status, 0);
    const auto results = textResults(run.out);
    ASSERT_EQ(results.size(), 1u);
    const std::vector<std::string> rows = lines(readFile(trace.path()));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rows.back(), m, std::regex(R"(1,5000,([^,]+),([^,]+),([^,]+),([^,]+))")))
        << rows.back();
    EXPECT_EQ(sixDigits(m[1]), results[0][0]);
    EXPECT_EQ(sixDigits(m[2]), results[0][1]);
    EXPECT_LE(std::stod(m[3]), kBridgeExact);
    EXPECT_GE(std::stod(m[4]), kBridgeExact);
}

TEST(OutputTest, ExactRunHasJsonAndCsvForms) {
    const std::string run = "--problem " + quoted("dodecahedron.txt") + " --exact";
    const CommandResult text = runTarnwick(run);
    ASSERT_EQ(text.status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text.out, m, std::regex(R"(Exact unreliability \| CPU time \(sec\) \| (\S+) )")));
    const double exact = std::stod(m[1]);

    const std::string keys = "algorithm estimate standard_error exact frontier_width samples ci95_low ci95_high";
    const std::string fromJson = runPython(kJsonReader, runTarnwick(run + " --output json").out, keys);
    const std::vector<std::string> fromCsv = lines(runPython(kCsvReader, runTarnwick(run + " --output csv").out, keys));
    ASSERT_EQ(fromCsv.size(), 2u);
    EXPECT_EQ(fromCsv[1] + "\n", fromJson);
    const std::vector<std::string> v = words(fromJson);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0], "exact");
    EXPECT_EQ(std::stod(v[1]), exact);
    EXPECT_EQ(v[2], "0.0");
    EXPECT_EQ(v[3], "true");
    EXPECT_GE(std::stoi(v[4]), 2);
    EXPECT_EQ(v[5], "null");
    EXPECT_EQ(std::stod(v[6]), exact);
    EXPECT_EQ(std::stod(v[7]), exact);
}

TEST(OutputTest, RefusalsStayOneLineWithStatusOne) {
    const std::string x = quoted("bridge.txt");
    struct Refusal {
        std::string arguments;
        std::string output;
    };
    const std::vector<Refusal> cases = {
        {"--problem " + x + " --algorithm 1 --N 10 --output xml",
         "Unknown output format \"xml\"; expected text, json or csv\n"},
        {"--problem " + x + " --exact --output JSON", "Unknown output format \"JSON\"; expected text, json or csv\n"},
        {"--problem " + x + " --algorithm 1 --target-relerr 0",
         "Target relative error must be a positive number of percent, got 0\n"},
        {"--problem " + x + " --algorithm 1 --target-relerr -2",
         "Target relative error must be a positive number of percent, got -2\n"},
        {"--problem " + x + " --algorithm 1 --target-relerr nan",
         "Target relative error must be a positive number of percent, got nan\n"},
        {"--problem " + x + " --algorithm 2 --target-relerr 1", "No sample size or budget specified\n"},
        {"--problem " + x + " --algorithm 1 --N 10 --trace /nonexistent-folder/trace.csv",
         "Cannot write the trace file \"/nonexistent-folder/trace.csv\"\n"},
        {"--problem /nonexistent-folder/net.txt --algorithm 1 --N 10 --output json",
         "Error in openening file \"/nonexistent-folder/net.txt\": No such file or directory\n"},
        {"--problem /nonexistent-folder/net.txt --algorithm 1 --N 10 --output csv",
         "Error in openening file \"/nonexistent-folder/net.txt\": No such file or directory\n"},
    };
    for (const Refusal& c : cases) {
        const CommandResult r = runTarnwick(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_EQ(r.out, c.output) << c.arguments;
    }
}

TEST(OutputTest, TextIsTheDefault) {
    const std::string run = "--problem " + quoted("bridge.txt") + " --algorithm 1 --N 500 --seed 8 --rep 2";
    const CommandResult plain = runTarnwick(run);
    const CommandResult text = runTarnwick(run + " --output text --no-progress");
    // Equal but for the CPU seconds at the end of each result line.
    const std::regex seconds(R"((CPU time \(sec\) \| \S+ \S+) \S+)");
    EXPECT_EQ(std::regex_replace(plain.out, seconds, "$1"), std::regex_replace(text.out, seconds, "$1"));
    EXPECT_EQ(textResults(plain.out), textResults(text.out));
    EXPECT_EQ(plain.out.find("Target relative error"), std::string::npos);
}

}  // namespace
