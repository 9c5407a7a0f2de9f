// The problem-file reader. The file format is deliberately loose (every single blank separates a field,
// unknown keywords are comments), but the estimators are not: they index per-node tables by node id and
// take -ln(1 - p) of every probability. So everything the format lets through that would make an
// estimator read out of bounds, or answer from a network the user did not mean, is refused here with one
// line that names the file, the line, the offending text and what was expected.

#include "tarnwick/Graph.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "network/ProbabilityText.h"
#include "network/TextLines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tarnwick {

ProblemFileError ProblemFileError::at(const std::string& fileName, long long line, const std::string& what,
                                      const std::string& expected) {
    std::string message = "Error in problem file " + fileName;
    if (line > 0) message += ", line " + std::to_string(line);
    return ProblemFileError(message + ": " + what + "; expected " + expected);
}

ProblemFileError ProblemFileError::cannotOpen(const std::string& fileName) {
    // The reason is asked of the system again, by name: a stream keeps no errno of its own. The open fails
    // (no such file, no permission) or, for a directory, the first read does.
    std::string reason = "it cannot be read";
    const int fd = ::open(fileName.c_str(), O_RDONLY);
    if (fd < 0) {
        reason = std::strerror(errno);
    } else {
        char byte = 0;
        if (::read(fd, &byte, 1) < 0) reason = std::strerror(errno);
        ::close(fd);
    }
    return ProblemFileError("Error in openening file \"" + fileName + "\": " + reason, false);
}


namespace {

// A probability of the library's input: a number in [0, 1] (NaN compares false and is refused too).
void checkProbabilities(const std::vector<double>& values, std::size_t edgeCount, const char* what) {
    if (values.size() != edgeCount) {
        throw std::invalid_argument(std::string("Graph: ") + std::to_string(values.size()) + " " + what +
                                    " for " + std::to_string(edgeCount) + " edges; expected one per edge");
    }
    for (std::size_t e = 0; e < values.size(); ++e) {
        if (!(values[e] >= 0.0 && values[e] <= 1.0)) {
            std::ostringstream text;
            text.precision(17);
            text << "Graph: edge " << e + 1 << " has " << what << " " << values[e] << "; expected a number in [0, 1]";
            throw std::invalid_argument(text.str());
        }
    }
}

}  // namespace

// The estimators index per-node tables by the endpoints and take -ln(1 - p) of every probability, so a
// network built in memory is held to what the readers guarantee: nodes 1..n, endpoints among them, one
// probability in [0, 1] per edge.
Graph::Graph(std::vector<int> nodeIds, std::vector<std::pair<int, int>> edgeList,
             std::vector<double> workingProbabilities)
    : nodes(std::move(nodeIds)), edges(std::move(edgeList)), probabilities(std::move(workingProbabilities)) {
    for (std::size_t v = 0; v < nodes.size(); ++v) {
        if (static_cast<std::size_t>(nodes[v]) != v + 1 || nodes[v] <= 0) {
            throw std::invalid_argument("Graph: node " + std::to_string(v + 1) + " has id " + std::to_string(nodes[v]) +
                                        "; expected the ids 1.." + std::to_string(nodes.size()) + " in order");
        }
    }
    const long long n = static_cast<long long>(nodes.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        for (int end : {edges[e].first, edges[e].second}) {
            if (end < 1 || end > n) {
                throw std::invalid_argument("Graph: edge " + std::to_string(e + 1) + " (" +
                                            std::to_string(edges[e].first) + " - " + std::to_string(edges[e].second) +
                                            ") has endpoint " + std::to_string(end) + "; expected a node id in 1.." +
                                            std::to_string(n));
            }
        }
    }
    checkProbabilities(probabilities, edges.size(), "probability p");
}

void Graph::setFailureProbabilities(std::vector<double> q) {
    checkProbabilities(q, edges.size(), "failure probability q");
    failureProbabilities = std::move(q);
    probabilities.resize(failureProbabilities.size());
    for (std::size_t e = 0; e < failureProbabilities.size(); ++e) probabilities[e] = 1.0 - failureProbabilities[e];
}

double Graph::failureProbability(std::size_t e) const {
    return failureProbabilities.empty() ? 1.0 - probabilities[e] : failureProbabilities[e];
}

bool Graph::alwaysWorks(std::size_t e) const {
    return failureProbabilities.empty() ? probabilities[e] >= 1.0 : failureProbabilities[e] <= 0.0;
}

bool Graph::neverWorks(std::size_t e) const {
    return failureProbabilities.empty() ? probabilities[e] <= 0.0 : failureProbabilities[e] >= 1.0;
}

// From p, lambda = -log1p(-p): the same value wherever 1 - p is exact, but for p below about 1e-16 the
// difference 1 - p rounds to 1 and log(1 - p) to 0 (an edge that is never born), while log1p keeps the
// full relative accuracy, lambda = p + p^2/2 + .... From a given q below 1/2, lambda = -log(q) has full
// relative accuracy however small q is, where 1 - q may have rounded to 1; above 1/2, p = 1 - q is exact
// (Sterbenz) and the log1p form serves again.
double Graph::rate(std::size_t e) const {
    if (!failureProbabilities.empty() && failureProbabilities[e] < 0.5) return -std::log(failureProbabilities[e]);
    return -std::log1p(-probabilities[e]);
}

void Graph::splitLine(const std::string& line, char separator, std::vector<std::string>& tokens) const {
    // k separators give exactly k + 1 fields, empty ones included, so that the position of a field in a
    // line never depends on its neighbours' contents; no separator gives no field at all.
    std::string::size_type pos = line.find(separator);
    if (pos == std::string::npos) return;
    std::string::size_type start = 0;
    while (pos != std::string::npos) {
        tokens.push_back(line.substr(start, pos - start));
        start = pos + 1;
        pos = line.find(separator, start);
    }
    tokens.push_back(line.substr(start));
}

namespace {

const char* const expectedEndpoint = "a node id, a whole number in 1..n";
const char* const expectedTerminal = "a terminal node id, a whole number";
const char* const expectedProbability = "a probability p with 0 <= p <= 1";

// The conversions skip leading white space themselves; trailing white space (a tab, the carriage return
// of a CRLF line) is accepted here, anything else after the number is not.
// The field's own length bounds the scan, not a terminating NUL: a NUL byte inside a field is text
// after the number, not its end.
bool onlyWhiteSpace(const std::string& text, const char* p) {
    for (const char* end = text.data() + text.size(); p != end; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// Converts the fields of a line and builds the refusal messages, which all name the same file.
class FieldReader {
public:
    explicit FieldReader(std::string name) : fileName(std::move(name)) {}

    [[noreturn]] void refuse(long long line, const std::string& what, const std::string& expected) const {
        throw ProblemFileError::at(fileName, line, what, expected);
    }

    // A whole number with atoi's syntax (leading white space, optional sign, decimal digits). Kept as
    // long long until the node count is known; only values beyond long long are refused here.
    long long id(const std::vector<std::string>& tokens, std::size_t field, long long line,
                 const char* expected) const {
        const std::string& text = tokens[field];
        if (text.empty()) refuse(line, emptyField(field), expected);
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        long long value = std::strtoll(begin, &end, 10);
        if (end == begin) notANumber(text, field, line, expected);
        if (!onlyWhiteSpace(text, end)) {
            // "1.5" and "2e0" are decimal numbers, just not node ids: say so rather than "trailing .5".
            // (Hex "0x1", "inf" and "nan" also convert with strtod but are better shown as trailing text.)
            char* realEnd = nullptr;
            std::strtod(begin, &realEnd);
            bool decimal = *end == '.' || *end == 'e' || *end == 'E';
            if (decimal && onlyWhiteSpace(text, realEnd)) {
                refuse(line, fieldName(field) + quotedText(text) + " is not a whole number", expected);
            }
            trailingText(text, end, field, line, expected);
        }
        if (errno == ERANGE)
            refuse(line, fieldName(field) + quotedText(text) + " is out of range for a node id", expected);
        return value;
    }

    double probability(const std::vector<std::string>& tokens, std::size_t field, long long line) const {
        const std::string& text = tokens[field];
        if (text.empty()) refuse(line, emptyField(field), expectedProbability);
        const char* begin = text.c_str();
        char* end = nullptr;
        // Underflow (ERANGE towards 0) still yields a valid tiny probability and overflow yields
        // +-HUGE_VAL, which the range check below refuses, so errno is not consulted.
        double value = std::strtod(begin, &end);
        if (end == begin) notANumber(text, field, line, expectedProbability);
        if (!onlyWhiteSpace(text, end)) trailingText(text, end, field, line, expectedProbability);
        // strtod accepts "nan"; every comparison with it is false, so it must be caught before the range.
        if (std::isnan(value))
            refuse(line, "probability " + quotedText(text) + " is not a number", expectedProbability);
        if (value < 0.0) refuse(line, "probability " + quotedText(text) + " is below 0", expectedProbability);
        if (value > 1.0) refuse(line, "probability " + quotedText(text) + " is above 1", expectedProbability);
        return value;
    }

private:
    // Fields are counted from 1, the keyword being field 1, as a reader of the file counts them.
    static std::string fieldName(std::size_t field) { return "field " + std::to_string(field + 1) + " "; }

    static std::string emptyField(std::size_t field) {
        return fieldName(field) + "is empty (a doubled or trailing blank?)";
    }

    [[noreturn]] void notANumber(const std::string& text, std::size_t field, long long line,
                                 const char* expected) const {
        refuse(line, fieldName(field) + quotedText(text) + " is not a number", expected);
    }

    [[noreturn]] void trailingText(const std::string& text, const char* end, std::size_t field, long long line,
                                   const char* expected) const {
        const std::string rest(end, static_cast<std::size_t>(text.data() + text.size() - end));
        refuse(line, fieldName(field) + quotedText(text) + " has " + quotedText(rest) + " after the number", expected);
    }

    std::string fileName;
};

struct EdgeLine {
    long long u, v;
    double p;
    long long line;
};

struct TerminalEntry {
    long long id;
    long long line;
};

}  // namespace

// Text from a file in double quotes, with tabs, line ends, other control characters and
// bytes of 0x80 and above written as escapes, so that the message stays on one visible line and a
// stray byte cannot make a terminal take it for a control sequence.
std::string quotedText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(u));
            out += hex;
        } else
            out += c;
    }
    return out + "\"";
}

void Graph::readProblem(std::istream& in, const std::string& fileName, std::vector<int>& terminals,
                        bool terminalLineRequired, ProblemFileNotes* notes) {
    FieldReader reader(fileName);
    ProblemFileNotes foundNotes;
    std::vector<EdgeLine> edgeLines;
    std::vector<TerminalEntry> terminalEntries;
    std::vector<long long> endpointIds;

    std::string line;
    long long lineNumber = 0;
    std::vector<std::string> tokens;
    // Lines end at '\n' only: a trailing '\r' is dropped below, and any other one stays in its field.
    LineReader lines(in, kMaxLineBytes, false);
    while (lines.next(line)) {
        lineNumber = lines.lineNumber();
        if (lines.tooLong()) {
            reader.refuse(lineNumber, "line is longer than " + std::to_string(kMaxLineBytes) + " bytes",
                          "a text file of short lines");
        }
        // An editor's UTF-8 byte order mark would make the first keyword unrecognised and the first line
        // (perhaps an edge) silently a comment.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        // A CRLF line is read with its carriage return; dropping it makes "T 1 \r" an empty trailing
        // field exactly like "T 1 " and keeps "\r" out of every message.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        tokens.clear();
        splitLine(line, ' ', tokens);
        // A line without a blank (empty, a lone "c" or "T") has no keyword field: nothing to classify.
        if (tokens.empty()) continue;
        const std::string& keyword = tokens[0];
        if (keyword == "T") {
            for (std::size_t field = 1; field < tokens.size(); ++field) {
                terminalEntries.push_back({reader.id(tokens, field, lineNumber, expectedTerminal), lineNumber});
            }
        } else if (keyword == "e") {
            if (tokens.size() < 4) {
                std::size_t given = tokens.size() - 1;
                reader.refuse(
                    lineNumber,
                    "edge line has " + std::to_string(given) + (given == 1 ? " field" : " fields") + " after \"e\"",
                    "three: two node ids and a probability");
            }
            EdgeLine edge;
            edge.u = reader.id(tokens, 1, lineNumber, expectedEndpoint);
            edge.v = reader.id(tokens, 2, lineNumber, expectedEndpoint);
            edge.p = reader.probability(tokens, 3, lineNumber);
            edge.line = lineNumber;
            if (roundsToOne(tokens[3])) foundNotes.roundedToOne.push_back({edgeLines.size(), tokens[3]});
            edgeLines.push_back(edge);
            endpointIds.push_back(edge.u);
            endpointIds.push_back(edge.v);
        } else if (keyword == "probabilities") {
            // Says what the fourth fields are for the whole file, wherever the line stands; it is what
            // --failure-probabilities says on the command line, kept with the values it describes.
            const std::string expected = "\"probabilities p\" or \"probabilities q\", once";
            if (tokens.size() != 2 || (tokens[1] != "p" && tokens[1] != "q")) {
                reader.refuse(lineNumber, "probabilities line " + quotedText(line) + " names neither p nor q", expected);
            }
            const bool failure = tokens[1] == "q";
            if (foundNotes.declaresFailureProbabilities && *foundNotes.declaresFailureProbabilities != failure) {
                reader.refuse(lineNumber,
                              "probabilities line " + quotedText(line) + " contradicts the one of line " +
                                  std::to_string(foundNotes.declarationLine),
                              expected);
            }
            foundNotes.declaresFailureProbabilities = failure;
            foundNotes.declarationLine = lineNumber;
        }
        // Any other first field, "c" included, makes the line a comment.
    }
    if (in.bad()) {
        reader.refuse(0, "reading stopped by an input error after line " + std::to_string(lineNumber),
                      "a readable text file");
    }

    if (edgeLines.empty()) reader.refuse(0, "no edge line", "at least one line \"e <node> <node> <probability>\"");
    if (terminalLineRequired && terminalEntries.empty()) {
        reader.refuse(0, "no terminal", "at least one line \"T <node> ...\"");
    }

    // The node list is 1..n with n the count of distinct endpoint ids. As n ids are distinct, all of them
    // lie in 1..n exactly when they are 1..n, so checking the range of each id is enough to rule out gaps.
    std::sort(endpointIds.begin(), endpointIds.end());
    const long long n = std::unique(endpointIds.begin(), endpointIds.end()) - endpointIds.begin();
    const std::string range = "1.." + std::to_string(n);
    for (const EdgeLine& edge : edgeLines) {
        for (long long id : {edge.u, edge.v}) {
            if (id < 1 || id > n) {
                reader.refuse(edge.line,
                              "node id " + std::to_string(id) + " is outside " + range + " (" + std::to_string(n) +
                                  " distinct endpoint ids)",
                              "nodes numbered 1..n without gaps, n the number of distinct endpoint ids");
            }
        }
    }
    for (const TerminalEntry& terminal : terminalEntries) {
        if (terminal.id < 1 || terminal.id > n) {
            reader.refuse(terminal.line, "terminal " + std::to_string(terminal.id) + " names no node",
                          "a node id in " + range);
        }
    }

    // Every check has passed: only now is anything appended, so a refused file leaves no partial network.
    for (long long v = 1; v <= n; ++v) nodes.push_back(static_cast<int>(v));
    // Failure probabilities are kept as written, beside p = 1 - q, for every edge of the Graph once any
    // edge has one.
    const bool failure = foundNotes.declaresFailureProbabilities.value_or(false);
    if ((failure || !failureProbabilities.empty()) && failureProbabilities.size() != probabilities.size()) {
        for (double p : probabilities) failureProbabilities.push_back(1.0 - p);
    }
    for (const EdgeLine& edge : edgeLines) {
        edges.emplace_back(static_cast<int>(edge.u), static_cast<int>(edge.v));
        probabilities.push_back(failure ? 1.0 - edge.p : edge.p);
        if (failure || !failureProbabilities.empty()) failureProbabilities.push_back(failure ? edge.p : 1.0 - edge.p);
    }
    for (const TerminalEntry& terminal : terminalEntries) terminals.push_back(static_cast<int>(terminal.id));
    if (notes != nullptr) *notes = std::move(foundNotes);
}

void Graph::readProblemFile(std::string fileName, std::vector<int>& terminals) {
    std::ifstream in(fileName);
    // A directory opens without error on POSIX systems and fails only at the first read; peek makes that
    // read happen now, so that it is reported as a file that cannot be opened.
    if (!in || (in.peek(), in.bad())) throw ProblemFileError::cannotOpen(fileName);
    readProblem(in, fileName, terminals);
}

}  // namespace tarnwick
