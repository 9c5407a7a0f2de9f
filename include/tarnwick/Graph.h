#pragma once
// The network as read from a problem file: node ids 1..n, the edges in file order and the probability
// that each edge works. A Graph is filled once by readProblemFile and read-only afterwards; the
// estimators copy what they need from it.
//
// An edge's probability may also be known by its failure probability q. Where q was given (and only
// there) it is kept beside p = 1 - q: a q of 1e-17 is exactly representable, its complement is not (it
// rounds to p = 1), so every decision and every rate that depends on a small q is taken from q itself.

#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// A problem file that no estimator can handle, or that cannot be opened. It carries the whole line the
// driver prints: "Error in problem file <name>[, line <L>]: <what is wrong>; expected <what was
// expected>"; a file that cannot be opened carries "Error in openening file", its name and the system's
// reason (see cannotOpen).
class ProblemFileError : public std::runtime_error {
public:
    explicit ProblemFileError(std::string message, bool endsLine = true)
        : std::runtime_error(std::move(message)), lineEnd(endsLine) {}
    // The one shape of a refusal of a file's content: "Error in problem file <name>[, line <L>]: <what is
    // wrong>; expected <what was expected>" (no line part for line <= 0).
    static ProblemFileError at(const std::string& fileName, long long line, const std::string& what,
                               const std::string& expected);
    // A file that cannot be opened or read at all: "Error in openening file \"<name>\": <the system's
    // reason>" (No such file or directory, Permission denied, Is a directory), endsLine() false.
    static ProblemFileError cannotOpen(const std::string& fileName);
    std::string message() const { return what(); }
    // False for a file that cannot be opened (cannotOpen), whose message has always stood apart.
    bool endsLine() const { return lineEnd; }

private:
    bool lineEnd;
};

// Text from a file in double quotes for a one-line message: tabs, line ends, other control characters
// and bytes of 0x80 and above are written as escapes (\t, \r, \n, \xNN), quotes and backslashes escaped.
std::string quotedText(const std::string& text);

// An edge (0-based, in file order) whose probability, as written, is not 1 but reads as exactly 1 in
// double precision, with the text written.
struct RoundedValue {
    std::size_t edge = 0;
    std::string text;
};

// What a read of the own format found besides the network.
struct ProblemFileNotes {
    // The file's "probabilities p|q" line: whether its fourth fields are failure probabilities, and where.
    std::optional<bool> declaresFailureProbabilities;
    long long declarationLine = 0;
    // Edges whose fourth field, as written, is not 1 but reads as exactly 1 (see roundsToOne).
    std::vector<RoundedValue> roundedToOne;
};

class Graph {
public:
    Graph() = default;
    // A network built in memory: nodes are the ids 1..n in order, every endpoint is one of them and
    // probabilities holds one working probability in [0, 1] per edge; otherwise std::invalid_argument
    // (the estimators index tables by the endpoints and would read out of bounds).
    Graph(std::vector<int> nodes, std::vector<std::pair<int, int>> edges, std::vector<double> probabilities);

    // Reads the problem file and appends to the members and to terminals. Throws ProblemFileError for a
    // file that cannot be opened or that no estimator can handle, leaving both unchanged.
    void readProblemFile(std::string fileName, std::vector<int>& terminals);

    // The parsing and checking behind readProblemFile, on any stream; fileName only names the source in
    // messages. Throws ProblemFileError for a network no estimator can handle, and then leaves the Graph
    // and terminals unchanged; otherwise appends exactly as readProblemFile does. Without
    // terminalLineRequired a file without any T line is accepted (its terminals come from elsewhere);
    // the T lines it has are still checked.
    // A line "probabilities q" makes every fourth field a failure probability q, kept as written (see
    // setFailureProbabilities); "probabilities p" says the default. notes, where given, receives what
    // the caller may want to tell the user.
    void readProblem(std::istream& in, const std::string& fileName, std::vector<int>& terminals,
                     bool terminalLineRequired = true, ProblemFileNotes* notes = nullptr);

    // Appends the fields of line, split at every occurrence of separator, to tokens. A line without the
    // separator has no fields; a line with k separators has k + 1 (possibly empty) fields.
    void splitLine(const std::string& line, char separator, std::vector<std::string>& tokens) const;

    const std::vector<int>& getNodes() const { return nodes; }
    const std::vector<std::pair<int, int>>& getEdges() const { return edges; }
    const std::vector<double>& getProbabilities() const { return probabilities; }
    // The failure probabilities as given, one per edge, or empty when every edge was given by p.
    const std::vector<double>& getFailureProbabilities() const { return failureProbabilities; }

    // Gives every edge by its failure probability: q is kept and p becomes 1 - q. One q in [0, 1] per
    // edge, else std::invalid_argument.
    void setFailureProbabilities(std::vector<double> q);

    // q of edge e: as given, or 1 - p.
    double failureProbability(std::size_t e) const;
    // The edge never fails (q = 0) or never works (p = 0), decided on the value that was given.
    bool alwaysWorks(std::size_t e) const;
    bool neverWorks(std::size_t e) const;
    // The birth rate lambda = -ln(1 - p) = -ln(q) of the evolution process, so that the edge is born
    // before time 1 with probability p; infinite for q = 0, 0 for p = 0.
    double rate(std::size_t e) const;

private:
    std::vector<int> nodes;
    std::vector<std::pair<int, int>> edges;
    std::vector<double> probabilities;
    std::vector<double> failureProbabilities;
};

}  // namespace tarnwick
