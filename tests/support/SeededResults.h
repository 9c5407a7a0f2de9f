#pragma once
// The table of seeded command lines and the numbers they print (tests/data/golden/seeded-results.tsv),
// shared by the tests that hold a build, a thread count or a process count to it.

#include <string>
#include <vector>

namespace tarnwick {

struct SeededCase {
    std::string arguments;  // relative to the project folder
    std::string results;    // "estimate relerr ; estimate relerr ; ..."
};

std::vector<SeededCase> seededCases();

// The arguments with every path that follows --problem made absolute (and quoted for the shell).
std::string withAbsolutePaths(const std::string& arguments);

// "estimate relerr" of every sample-size result line of an output, joined as in the table.
std::string printedResults(const std::string& out);

}  // namespace tarnwick
