#pragma once
// The network as read from a problem file: node ids 1..n, the edges in file order and the probability
// that each edge works. A Graph is filled once by readProblemFile and read-only afterwards; the
// estimators copy what they need from it.

#include <istream>
#include <string>
#include <utility>
#include <vector>

// A problem file that no estimator can handle. It carries the whole line that readProblemFile prints:
// "Error in problem file <name>[, line <L>]: <what is wrong>; expected <what was expected>".
// Deliberately not a std::exception: the driver answers any std::exception with the option table, and
// this error must end in its own message.
class ProblemFileError {
public:
    explicit ProblemFileError(std::string message) : text(std::move(message)) {}
    const std::string& message() const { return text; }

private:
    std::string text;
};

class Graph {
public:
    Graph() = default;
    // A network built in memory (the preparation step and the tests use it); no check is made here.
    Graph(std::vector<int> nodes, std::vector<std::pair<int, int>> edges, std::vector<double> probabilities);

    // Reads the problem file, appends to the members and to terminals, and refuses (one line on standard
    // output, exit status 1) a file that cannot be opened or that no estimator can handle.
    void readProblemFile(std::string fileName, std::vector<int>& terminals);

    // The parsing and checking behind readProblemFile, on any stream; fileName only names the source in
    // messages. Throws ProblemFileError for a network no estimator can handle, and then leaves the Graph
    // and terminals unchanged; otherwise appends exactly as readProblemFile does.
    void readProblem(std::istream& in, const std::string& fileName, std::vector<int>& terminals);

    // Appends the fields of line, split at every occurrence of separator, to tokens. A line without the
    // separator has no fields; a line with k separators has k + 1 (possibly empty) fields.
    void splitLine(const std::string& line, char separator, std::vector<std::string>& tokens) const;

    std::vector<int>& getNodes() { return nodes; }
    const std::vector<int>& getNodes() const { return nodes; }
    std::vector<std::pair<int, int>>& getEdges() { return edges; }
    const std::vector<std::pair<int, int>>& getEdges() const { return edges; }
    std::vector<double>& getProbabilities() { return probabilities; }
    const std::vector<double>& getProbabilities() const { return probabilities; }

private:
    std::vector<int> nodes;
    std::vector<std::pair<int, int>> edges;
    std::vector<double> probabilities;
};
