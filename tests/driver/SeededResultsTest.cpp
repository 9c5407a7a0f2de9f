// Printed numbers are part of the interface: a command line with a seed must keep printing the same
// estimate and relative error, digit for digit, whatever is reorganised behind it. The table in
// tests/data/golden/seeded-results.tsv holds sample-size runs of both algorithms on the bridge, the
// dodecahedron, a grid, a multigraph with parallel edges and self-loops, a network with p = 0 and
// p = 1 edges, and several replications. A change that is meant to move these numbers must say so and
// record the new table.

#include "support/SeededResults.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

TEST(SeededResultsTest, SeededCommandLinesPrintTheRecordedNumbers) {
    const std::vector<SeededCase> cases = seededCases();
    ASSERT_GE(cases.size(), 10u);
    for (const SeededCase& c : cases) {
        const CommandResult result = runTarnwick(withAbsolutePaths(c.arguments));
        EXPECT_EQ(result.status, 0) << c.arguments << "\n" << result.out;
        EXPECT_EQ(printedResults(result.out), c.results) << c.arguments;
    }
}

}  // namespace
