/*
 * Reads the seeded-results table and prepares its command lines for a run. printedResults then
 * reduces that run's output to the same "estimate relerr ; ..." form, so it can be compared with
 * the table's results column.
 */
#include "support/SeededResults.h"

#include "support/TestFiles.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace tarnwick {

std::vector<SeededCase> seededCases() {
    std::ifstream in(projectPath("tests/data/golden/seeded-results.tsv"));
    std::vector<SeededCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // Split at the first tab only, so the results part keeps any later tabs.
        cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return cases;
}

std::string withAbsolutePaths(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string out, word;
    bool path = false;
    // Splits on whitespace, so an argument quoted to contain spaces is broken into words.
    while (words >> word) {
        out += (out.empty() ? "" : " ") + (path ? shellQuote(projectPath(word)) : word);
        // Set after the word is written, so only the word right after "--problem" becomes an
        // absolute, quoted path.
        path = word == "--problem";
    }
    return out;
}

std::string printedResults(const std::string& out) {
    static const std::regex line(
        R"(Estimated unreliability \| Relative Error \|  CPU time \(sec\) \| (\S+) (\S+) \S+)");
    std::string joined;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        joined += (joined.empty() ? "" : " ; ") + (*it)[1].str() + " " + (*it)[2].str();
    }
    return joined;
}

}  // namespace tarnwick
