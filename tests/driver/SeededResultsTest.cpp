// Printed numbers are part of the interface: a command line with a seed must keep printing the same
// estimate and relative error, digit for digit, whatever is reorganised behind it. The table in
// tests/data/golden/seeded-results.tsv holds sample-size runs of both algorithms on the bridge, the
// dodecahedron, a grid, a multigraph with parallel edges and self-loops, a network with p = 0 and
// p = 1 edges, and several replications. A change that is meant to move these numbers must say so and
// record the new table.

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SeededCase {
    std::string arguments;  // relative to the project folder
    std::string results;    // "estimate relerr ; estimate relerr ; ..."
};

std::vector<SeededCase> seededCases() {
    std::ifstream in(projectPath("tests/data/golden/seeded-results.tsv"));
    std::vector<SeededCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return cases;
}

// The arguments with every path that follows --problem made absolute.
std::string absolute(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string out, word;
    bool path = false;
    while (words >> word) {
        out += (out.empty() ? "" : " ") + (path ? shellQuote(projectPath(word)) : word);
        path = word == "--problem";
    }
    return out;
}

// "estimate relerr" of every sample-size result line, joined as in the table.
std::string printedResults(const std::string& out) {
    static const std::regex line(
        R"(Estimated unreliability \| Relative Error \|  CPU time \(sec\) \| (\S+) (\S+) \S+)");
    std::string joined;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        joined += (joined.empty() ? "" : " ; ") + (*it)[1].str() + " " + (*it)[2].str();
    }
    return joined;
}

TEST(SeededResultsTest, SeededCommandLinesPrintTheRecordedNumbers) {
    const std::vector<SeededCase> cases = seededCases();
    ASSERT_GE(cases.size(), 10u);
    for (const SeededCase& c : cases) {
        const CommandResult result = runTarnwick(absolute(c.arguments));
        EXPECT_EQ(result.status, 0) << c.arguments << "\n" << result.out;
        EXPECT_EQ(printedResults(result.out), c.results) << c.arguments;
    }
}

}  // namespace
