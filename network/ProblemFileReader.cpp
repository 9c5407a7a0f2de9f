// The own problem format's reader. The format is deliberately loose (every single blank separates a
// field, unknown keywords are comments), but the estimators are not: they index per-node tables by node
// id and take -ln(1 - p) of every probability. So everything the format lets through that would make an
// estimator read out of bounds, or answer from a network the user did not mean, is refused here with one
// line that names the file, the line, the offending text and what was expected.

#include "network/ProblemFileReader.h"

#include "network/InputChecks.h"
#include "network/ProbabilityText.h"
#include "network/TextLines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tarnwick {

void splitLine(const std::string& line, char separator, std::vector<std::string>& tokens) {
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
                 const std::string& expected) const {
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
        const std::string expected = expectedProbability(false);
        const std::string& text = tokens[field];
        if (text.empty()) refuse(line, emptyField(field), expected);
        const char* begin = text.c_str();
        char* end = nullptr;
        // Underflow (ERANGE towards 0) still yields a valid tiny probability and overflow yields
        // +-HUGE_VAL, which the range check below refuses, so errno is not consulted.
        double value = std::strtod(begin, &end);
        if (end == begin) notANumber(text, field, line, expected);
        if (!onlyWhiteSpace(text, end)) trailingText(text, end, field, line, expected);
        // strtod accepts "nan"; every comparison with it is false, so it must be caught before the range.
        if (std::isnan(value))
            refuse(line, "probability " + quotedText(text) + " is not a number", expected);
        if (value < 0.0) refuse(line, "probability " + quotedText(text) + " is below 0", expected);
        if (value > 1.0) refuse(line, "probability " + quotedText(text) + " is above 1", expected);
        return value;
    }

private:
    // Fields are counted from 1, the keyword being field 1, as a reader of the file counts them.
    static std::string fieldName(std::size_t field) { return "field " + std::to_string(field + 1) + " "; }

    static std::string emptyField(std::size_t field) {
        return fieldName(field) + "is empty (a doubled or trailing blank?)";
    }

    [[noreturn]] void notANumber(const std::string& text, std::size_t field, long long line,
                                 const std::string& expected) const {
        refuse(line, fieldName(field) + quotedText(text) + " is not a number", expected);
    }

    [[noreturn]] void trailingText(const std::string& text, const char* end, std::size_t field, long long line,
                                   const std::string& expected) const {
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

ProblemFileContents readProblemFile(std::istream& in, const std::string& fileName, bool terminalLineRequired) {
    FieldReader reader(fileName);
    ProblemFileContents file;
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
            if (roundsToOne(tokens[3])) file.roundedToOne.push_back({edgeLines.size(), tokens[3]});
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
            if (file.declaresFailureProbabilities && *file.declaresFailureProbabilities != failure) {
                reader.refuse(lineNumber,
                              "probabilities line " + quotedText(line) + " contradicts the one of line " +
                                  std::to_string(file.declarationLine),
                              expected);
            }
            file.declaresFailureProbabilities = failure;
            file.declarationLine = lineNumber;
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

    file.nodeCount = static_cast<std::size_t>(n);
    for (const EdgeLine& edge : edgeLines) {
        file.edges.emplace_back(static_cast<int>(edge.u), static_cast<int>(edge.v));
        file.values.push_back(edge.p);
    }
    for (const TerminalEntry& terminal : terminalEntries) file.terminals.push_back(static_cast<int>(terminal.id));
    return file;
}

}  // namespace tarnwick
