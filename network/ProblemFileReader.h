#pragma once
// The own problem format: "e <node> <node> <probability>" lines give the edges, "T <node> ..." lines the
// terminals, a line "probabilities p" or "probabilities q" says what every fourth field is, and any other
// line is a comment. Nodes are the ids 1..n, n the number of distinct endpoint ids. The reader returns
// plain values; readNetwork (NetworkFormats.h) applies the options and builds the Graph, as it does for
// every other format.

#include "network/ProbabilityText.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

struct ProblemFileContents {
    std::size_t nodeCount = 0;
    std::vector<std::pair<int, int>> edges;  // endpoints 1..nodeCount, in file order
    // The fourth field of every edge line as strtod converted it: p, or q where the file says
    // "probabilities q".
    std::vector<double> values;
    std::vector<int> terminals;  // the T lines' ids in order, repeats kept
    // The file's "probabilities p|q" line: whether its fourth fields are failure probabilities, and where.
    std::optional<bool> declaresFailureProbabilities;
    long long declarationLine = 0;
    // Edges whose fourth field, as written, is not 1 but reads as exactly 1 (see roundsToOne).
    std::vector<RoundedValue> roundedToOne;
};

// Parses and checks the own format; fileName only names the source in messages. Throws ProblemFileError
// for a network no estimator can handle. Without terminalLineRequired a file without any T line is
// accepted (its terminals come from elsewhere); the T lines it has are still checked.
ProblemFileContents readProblemFile(std::istream& in, const std::string& fileName, bool terminalLineRequired);

// Appends the fields of line, split at every occurrence of separator, to tokens. A line without the
// separator has no fields; a line with k separators has k + 1 (possibly empty) fields.
void splitLine(const std::string& line, char separator, std::vector<std::string>& tokens);

}  // namespace tarnwick
