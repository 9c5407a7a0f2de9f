// The readers of every input format and the options that complete what a file leaves open. Each reader
// first builds the same three things -- edges between nodes 1..n, one name per node, and per edge either
// its p or its q with the place it came from -- and only then are the probabilities overridden, the
// terminals resolved and the Graph built, so that every format obeys the options in the same way.
//
// Failure probabilities stay failure probabilities: a q read from a file or an option goes into the Graph
// by Graph::setFailureProbabilities exactly as strtod (or igraph) produced it, and the edge rate is later
// -ln(q) of that value. Converting to p = 1 - q first would round every q below 2^-53 (about 1.1e-16)
// to an edge that never fails.

#include "tarnwick/NetworkFormats.h"

#include "network/GraphFileReaders.h"
#include "network/InputChecks.h"
#include "network/ProbabilityText.h"
#include "network/ProblemFileReader.h"
#include "network/TextLines.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Spelling.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unordered_map>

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

namespace {

std::string quoted(const std::string& text) { return quotedText(text); }

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string aFileOf(InputFormat format) {
    switch (format) {
        case InputFormat::Tarnwick:
            return "a Tarnwick-format file";
        case InputFormat::GraphML:
            return "a GraphML file";
        case InputFormat::GML:
            return "a GML file";
        case InputFormat::EdgeList:
            return "an edge list";
    }
    return "";
}

bool readByIgraph(InputFormat format) { return format == InputFormat::GraphML || format == InputFormat::GML; }

[[noreturn]] void refuseOptions(const std::string& what, const std::string& expected) {
    throw InputOptionError("Error in input options: " + what + "; expected " + expected);
}

[[noreturn]] void refuse(const std::string& fileName, long long line, const std::string& what,
                         const std::string& expected) {
    throw ProblemFileError::at(fileName, line, what, expected);
}

}  // namespace

std::string expectedProbability(bool failure) {
    return failure ? "a failure probability q with 0 <= q <= 1" : "a probability p with 0 <= p <= 1";
}

// Why a value is no probability, or "" when it is one; shown is the value as the message writes it.
std::string probabilityFault(double value, const std::string& shown) {
    if (std::isnan(value)) return shown + " is not a number";
    if (value < 0.0) return shown + " is below 0";
    if (value > 1.0) return shown + " is above 1";
    return "";
}

namespace {

// Converts text with strtod's syntax, surrounding white space allowed; sets fault to why it is no
// probability (empty when it is one). Text of white space only is handled by the callers as missing.
double probabilityFromText(const std::string& text, std::string& fault) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) {
        fault = quoted(text) + " is not a number";
        return value;
    }
    // The text's own length bounds the scan: a NUL byte inside it is text after the number.
    const char* stop = text.data() + text.size();
    const char* rest = end;
    while (rest != stop && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
    if (rest != stop) {
        fault = quoted(text) + " has " + quoted(std::string(static_cast<const char*>(end), stop)) + " after the number";
        return value;
    }
    fault = probabilityFault(value, quoted(text));
    return value;
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// What every reader produces before the options are applied.
struct ReadNetwork {
    std::size_t nodeCount = 0;
    std::vector<std::pair<int, int>> edges;
    std::vector<std::string> nodeNames;
    // One value per edge, or none when the file gives no probabilities (then --p or --q must).
    std::vector<double> values;
    bool valuesAreFailureProbabilities = false;
    std::vector<int> fileTerminals;              // the own format's T lines
    std::optional<AttributeColumn> labels, ids;  // GraphML and GML: what terminal names are matched against
    std::vector<std::string> edgeIds;            // GraphML and GML: the edges' own "id", where the file has it
    std::vector<std::string> warnings;
    std::vector<RoundedValue> roundedToOne;  // values read as p that were written below 1 and read as 1
};

// A directory opens on POSIX systems and fails only at the first read, so peek makes that read happen
// now and report it as a file that cannot be opened.
std::ifstream openText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in || (in.peek(), in.bad())) throw ProblemFileError::cannotOpen(fileName);
    return in;
}

ReadNetwork readOwnFormat(std::istream& in, const std::string& fileName, const InputOptions& options) {
    const bool terminalsReplaced = !options.terminals.empty() || options.allTerminal;
    ProblemFileContents file = readProblemFile(in, fileName, !terminalsReplaced);
    ReadNetwork read;
    read.nodeCount = file.nodeCount;
    read.edges = std::move(file.edges);
    read.fileTerminals = std::move(file.terminals);
    const bool declaredFailure = file.declaresFailureProbabilities.value_or(false);
    if (options.failureProbabilities && file.declaresFailureProbabilities && !declaredFailure) {
        refuse(fileName, file.declarationLine,
               "the file says \"probabilities p\" and --failure-probabilities says they are q",
               "either the line or the option");
    }
    // The fourth field as strtod converted it, whether it is read as p or as q.
    read.values = std::move(file.values);
    read.valuesAreFailureProbabilities = options.failureProbabilities || declaredFailure;
    if (!read.valuesAreFailureProbabilities) read.roundedToOne = std::move(file.roundedToOne);
    for (std::size_t v = 1; v <= read.nodeCount; ++v) read.nodeNames.push_back(std::to_string(v));
    return read;
}

// "u v [p]" lines: fields separated by runs of blanks and tabs, '#' starting a comment anywhere.
ReadNetwork readEdgeList(std::istream& in, const std::string& fileName, const InputOptions& options) {
    ReadNetwork read;
    const bool failure = options.failureProbabilities;
    const bool overridden = options.p.has_value() || options.q.has_value();
    const std::string expectedLine = "\"<node> <node> [<probability>]\": two node names and an optional " +
                                     std::string(failure ? "failure probability q" : "probability p");
    std::unordered_map<std::string, int> idOf;
    auto nodeId = [&](const std::string& name) {
        auto found = idOf.find(name);
        if (found != idOf.end()) return found->second;
        read.nodeNames.push_back(name);
        const int id = static_cast<int>(read.nodeNames.size());
        idOf.emplace(name, id);
        return id;
    };

    std::string line;
    long long lineNumber = 0;
    std::vector<std::string> fields;
    bool someValue = false, someWithout = false;
    long long firstWithout = 0;
    // LF, CRLF and CR-only line ends alike: a file saved with classic Mac OS line ends would otherwise be
    // one long line whose fields run across the edges.
    LineReader lines(in, kMaxLineBytes, true);
    while (lines.next(line)) {
        lineNumber = lines.lineNumber();
        if (lines.tooLong()) {
            refuse(fileName, lineNumber, "line is longer than " + std::to_string(kMaxLineBytes) + " bytes",
                   "a text file of short lines");
        }
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const auto comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        fields.clear();
        std::size_t at = 0;
        while (true) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string::npos) break;
            const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
            fields.push_back(line.substr(at, end - at));
            at = end;
        }
        if (fields.empty()) continue;
        if (fields.size() == 1 || fields.size() > 3) {
            refuse(fileName, lineNumber,
                   "edge line has " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields"),
                   expectedLine);
        }
        double value = 0.0;
        if (fields.size() == 3) {
            std::string fault;
            value = probabilityFromText(fields[2], fault);
            if (!fault.empty()) refuse(fileName, lineNumber, "field 3 " + fault, expectedProbability(failure));
            if (!failure && roundsToOne(fields[2])) read.roundedToOne.push_back({read.edges.size(), fields[2]});
            someValue = true;
        } else if (!someWithout) {
            someWithout = true;
            firstWithout = lineNumber;
        }
        const int u = nodeId(fields[0]);
        const int v = nodeId(fields[1]);
        read.edges.emplace_back(u, v);
        read.values.push_back(value);
    }
    if (in.bad()) {
        refuse(fileName, 0, "reading stopped by an input error after line " + std::to_string(lineNumber),
               "a readable text file");
    }
    if (read.edges.empty()) refuse(fileName, 0, "no edge line", "at least one line " + expectedLine);
    if (someWithout && !overridden) {
        refuse(fileName, firstWithout, "edge line has no probability",
               std::string("a third field ") + (failure ? "q" : "p") + ", or --p or --q for every edge");
    }
    if (!someValue || overridden) {
        read.values.clear();
        read.roundedToOne.clear();
    }
    read.valuesAreFailureProbabilities = failure;
    read.nodeCount = read.nodeNames.size();
    return read;
}

}  // namespace

std::string edgeDescription(const std::vector<std::pair<int, int>>& edges, const std::vector<std::string>& names,
                            std::size_t e) {
    return "edge " + std::to_string(e + 1) + " (" + quoted(names[edges[e].first - 1]) + " - " +
           quoted(names[edges[e].second - 1]) + ")";
}

std::string oppositeArcsFault(const std::vector<std::pair<int, int>>& edges, const std::vector<std::string>& names) {
    std::map<std::pair<int, int>, std::size_t> firstArc;
    for (std::size_t e = 0; e < edges.size(); ++e) firstArc.emplace(edges[e], e);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto [u, v] = edges[e];
        const auto opposite = firstArc.find({v, u});
        if (u != v && opposite != firstArc.end()) {
            return "the graph is directed, and " + edgeDescription(edges, names, e) + " and " +
                   edgeDescription(edges, names, opposite->second) +
                   " are opposite arcs, which as undirected edges would be two parallel links";
        }
    }
    return "";
}

std::string directedNote(std::size_t arcs) {
    return "the graph is directed; its " + std::to_string(arcs) + (arcs == 1 ? " arc is" : " arcs are") +
           " read as undirected edges";
}

namespace {

std::string attributeList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + quoted(name);
    return list;
}

// A directed file is read as undirected where that keeps its meaning (see oppositeArcsFault).
void checkArcs(const std::string& fileName, ReadNetwork& read) {
    const std::string fault = oppositeArcsFault(read.edges, read.nodeNames);
    if (!fault.empty()) {
        refuse(fileName, 0, fault,
               "an undirected graph (edgedefault=\"undirected\" in GraphML, directed 0 in GML) with one edge "
               "per link");
    }
    read.warnings.push_back("Warning for problem file " + fileName + ": " + directedNote(read.edges.size()));
}

ReadNetwork readIgraphFormat(std::istream& in, const std::string& fileName, InputFormat format,
                             const InputOptions& options) {
    const bool failure = !options.qAttribute.empty();
    const std::string& attribute = failure ? options.qAttribute : options.pAttribute;
    const GraphFileContents contents = readGraphFile(
        in, fileName, format == InputFormat::GraphML ? GraphFileKind::GraphML : GraphFileKind::GML, attribute);

    ReadNetwork read;
    read.nodeCount = contents.nodeCount;
    read.edges = contents.edges;
    read.labels = contents.labels;
    read.ids = contents.ids;
    if (contents.edgeIds) {
        for (std::size_t e = 0; e < read.edges.size(); ++e) read.edgeIds.push_back(contents.edgeIds->text(e));
    }
    for (const std::string& warning : contents.warnings) {
        read.warnings.push_back("Warning for problem file " + fileName + ": igraph: " + warning);
    }
    if (read.edges.empty()) refuse(fileName, 0, "no edge", "at least one edge");

    // A label names its node when no other node has the same label; otherwise the id does.
    std::unordered_map<std::string, int> labelCount;
    if (contents.labels) {
        for (std::size_t v = 0; v < read.nodeCount; ++v) ++labelCount[contents.labels->text(v)];
    }
    for (std::size_t v = 0; v < read.nodeCount; ++v) {
        const std::string label = contents.labels ? contents.labels->text(v) : std::string();
        const std::string id = contents.ids ? contents.ids->text(v) : std::string();
        if (!label.empty() && labelCount[label] == 1)
            read.nodeNames.push_back(label);
        else if (!id.empty())
            read.nodeNames.push_back(id);
        else
            read.nodeNames.push_back(std::to_string(v + 1));
    }

    if (contents.directed) checkArcs(fileName, read);

    if (options.p || options.q) return read;
    if (!failure) read.roundedToOne = contents.roundedToOne;
    const std::string attributes = contents.edgeAttributeNames.empty()
                                       ? std::string("(the file has no edge attributes)")
                                       : attributeList(contents.edgeAttributeNames);
    if (attribute.empty()) {
        refuse(fileName, 0, "no edge probabilities given",
               "--p, --q, or --p-attribute or --q-attribute with one of the file's edge attributes: " + attributes);
    }
    if (!contents.edgeValues) {
        refuse(fileName, 0, "no edge attribute " + quoted(attribute),
               "one of the file's edge attributes: " + attributes);
    }
    const AttributeColumn& column = *contents.edgeValues;
    if (column.kind == AttributeColumn::Kind::Boolean) {
        refuse(fileName, 0, "edge attribute " + quoted(attribute) + " holds true/false values",
               std::string("an attribute that holds ") + (failure ? "failure probabilities" : "probabilities"));
    }
    for (std::size_t e = 0; e < read.edges.size(); ++e) {
        double value = 0.0;
        std::string fault;
        bool missing = false;
        if (column.kind == AttributeColumn::Kind::Numeric) {
            // igraph gives NaN to an element without a value, as to one whose value is NaN.
            value = column.numbers[e];
            missing = std::isnan(value);
            if (!missing) fault = probabilityFault(value, exactDecimal(value));
        } else {
            missing = blank(column.texts[e]);
            if (!missing) value = probabilityFromText(column.texts[e], fault);
        }
        if (missing) {
            refuse(fileName, 0,
                   edgeDescription(read.edges, read.nodeNames, e) + " has no value of " + quoted(attribute),
                   "a value for every edge, or --p or --q for every edge");
        }
        if (!fault.empty()) {
            refuse(fileName, 0, edgeDescription(read.edges, read.nodeNames, e) + ": " + quoted(attribute) + " " + fault,
                   expectedProbability(failure));
        }
        read.values.push_back(value);
    }
    read.valuesAreFailureProbabilities = failure;
    return read;
}

}  // namespace

void checkOptions(const InputOptions& options, InputFormat format) {
    const bool attribute = !options.pAttribute.empty() || !options.qAttribute.empty();
    const std::string attributeOption = options.pAttribute.empty() ? "--q-attribute" : "--p-attribute";
    if (options.p && options.q) refuseOptions("--p and --q both given", "at most one of them");
    if (!options.pAttribute.empty() && !options.qAttribute.empty()) {
        refuseOptions("--p-attribute and --q-attribute both given", "at most one of them");
    }
    if (attribute && (options.p || options.q)) {
        refuseOptions(attributeOption + " and " + (options.p ? "--p" : "--q") + " both given",
                      "either an edge attribute or one value for every edge");
    }
    if (attribute && !readByIgraph(format)) {
        refuseOptions(attributeOption + " given for " + aFileOf(format),
                      "edge attributes only with GraphML or GML files");
    }
    if (options.failureProbabilities && readByIgraph(format)) {
        refuseOptions("--failure-probabilities given for " + aFileOf(format),
                      "--q-attribute (or --q) to give failure probabilities in GraphML or GML files");
    }
    for (const auto& [name, value] : {std::make_pair("--p", options.p), std::make_pair("--q", options.q)}) {
        if (!value) continue;
        const std::string fault = probabilityFault(*value, std::string(name) + " " + exactDecimal(*value));
        if (!fault.empty()) refuseOptions(fault, "a probability between 0 and 1");
    }
    if (!options.terminals.empty() && options.allTerminal) {
        refuseOptions("--terminals and --all-terminal both given", "at most one of them");
    }
    if (format != InputFormat::Tarnwick && options.terminals.empty() && !options.allTerminal) {
        refuseOptions("no terminals given for " + aFileOf(format), "--terminals with node names, or --all-terminal");
    }
}

namespace {

// Own format: --terminals are node ids, whole numbers in 1..n.
int terminalById(const std::string& fileName, const std::string& text, std::size_t n) {
    const std::string expected = "a node id in 1.." + std::to_string(n);
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long id = std::strtoll(begin, &end, 10);
    const char* stop = text.data() + text.size();
    while (end != stop && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (text.empty() || end == begin || end != stop) {
        refuse(fileName, 0, "terminal " + quoted(text) + " is not a node id", expected);
    }
    if (id < 1 || static_cast<unsigned long long>(id) > n) {
        refuse(fileName, 0, "terminal " + quoted(text) + " names no node", expected);
    }
    return static_cast<int>(id);
}

// Edge lists: a terminal is a node's name exactly as the edge lines write it.
// ": did you mean "Lisbon"?" for the names nearest to a name that matched none; empty when none is near.
std::string nearestNames(const std::string& name, const std::vector<std::string>& names) {
    const std::vector<std::string> near = closestWords(name, names);
    std::string text;
    for (std::size_t k = 0; k < near.size(); ++k) text += (k == 0 ? ": did you mean " : " or ") + quoted(near[k]);
    return near.empty() ? text : text + "?";
}

int terminalByName(const std::string& fileName, const std::string& name, const ReadNetwork& read) {
    const auto found = std::find(read.nodeNames.begin(), read.nodeNames.end(), name);
    if (found == read.nodeNames.end()) {
        refuse(fileName, 0, "terminal " + quoted(name) + " names no node",
               "the name of a node of an edge line" + nearestNames(name, read.nodeNames));
    }
    return static_cast<int>(found - read.nodeNames.begin()) + 1;
}

std::string listOfIds(const std::vector<int>& nodes, const std::optional<AttributeColumn>& ids) {
    std::string list;
    const std::size_t shown = std::min<std::size_t>(nodes.size(), 5);
    for (std::size_t k = 0; k < shown; ++k) {
        const std::size_t v = static_cast<std::size_t>(nodes[k] - 1);
        std::string id = ids ? ids->text(v) : std::string();
        if (id.empty()) id = "node " + std::to_string(nodes[k]) + " of the file";
        list += (k == 0 ? "" : ", ") + quoted(id);
    }
    if (nodes.size() > shown) list += ", ...";
    return list;
}

// GraphML and GML: the labels first, as what a person calls a node; the ids only where no label is the name.
int terminalByLabelOrId(const std::string& fileName, const std::string& name, const ReadNetwork& read) {
    for (const std::optional<AttributeColumn>* column : {&read.labels, &read.ids}) {
        if (!*column) continue;
        std::vector<int> matches;
        for (std::size_t v = 0; v < read.nodeCount; ++v) {
            const std::string text = (*column)->text(v);
            if (!text.empty() && text == name) matches.push_back(static_cast<int>(v) + 1);
        }
        if (matches.size() == 1) return matches.front();
        if (matches.size() > 1) {
            const bool byLabel = column == &read.labels;
            refuse(fileName, 0,
                   "terminal " + quoted(name) + " matches the " + (byLabel ? "labels" : "ids") + " of " +
                       std::to_string(matches.size()) + " nodes (ids " + listOfIds(matches, read.ids) + ")",
                   byLabel ? "a name that picks one node: the id of the node meant" : "a name that picks one node");
        }
    }
    std::vector<std::string> names;
    for (const std::optional<AttributeColumn>* column : {&read.labels, &read.ids}) {
        if (!*column) continue;
        for (std::size_t v = 0; v < read.nodeCount; ++v) names.push_back((*column)->text(v));
    }
    refuse(fileName, 0, "terminal " + quoted(name) + " matches no node label or id",
           "the label or id of a node of the file" + nearestNames(name, names));
}

// One warning per file, however many edges: p within 1e-15 of 1 leaves q = 1 - p with at most two
// significant digits (the spacing of doubles just below 1 is 2^-53, about 1.1e-16), and below 2^-53 it
// rounds to p = 1, an edge that never fails. 1 - p is exact here (Sterbenz: p >= 1/2).
std::optional<std::string> nearOneWarning(const std::string& fileName, InputFormat format, const NetworkInput& input,
                                          bool fromOption) {
    const std::vector<double>& p = input.graph.getProbabilities();
    std::size_t count = 0, first = 0;
    for (std::size_t e = 0; e < p.size(); ++e) {
        const double q = 1.0 - p[e];
        if (q > 0.0 && q <= 1e-15 && count++ == 0) first = e;
    }
    if (count == 0) return std::nullopt;
    const std::string consequence =
        ", where p in double precision keeps at most two significant digits of the failure probability 1 - p; ";
    std::string message = "Warning for problem file " + fileName + ": ";
    if (fromOption) {
        return message + "--p " + exactDecimal(p[first]) + " lies within 1e-15 of 1" + consequence +
               "--q gives it exactly";
    }
    const std::string edge =
        edgeDescription(input.graph.getEdges(), input.nodeNames, first) + ", p = " + exactDecimal(p[first]);
    if (count == 1)
        message += edge + ", lies within 1e-15 of 1";
    else
        message += std::to_string(count) + " edges have p within 1e-15 of 1 (the first: " + edge + ")";
    return message + consequence + "give q instead (" +
           (readByIgraph(format) ? "--q-attribute" : "--failure-probabilities") + ")";
}

// One warning per file: a p written below 1 that reads as exactly 1 (within 2^-54 of 1 it cannot be told
// from 1 in double precision) makes its edge one that never fails, and nothing else would show it.
std::optional<std::string> roundedToOneWarning(const std::string& fileName, InputFormat format,
                                               const NetworkInput& input, const std::vector<RoundedValue>& rounded) {
    if (rounded.empty()) return std::nullopt;
    const std::string edge = edgeDescription(input.graph.getEdges(), input.nodeNames, rounded.front().edge) +
                             " has p " + quoted(rounded.front().text);
    std::string message = "Warning for problem file " + fileName + ": ";
    if (rounded.size() == 1) {
        message += edge + ", which double precision reads as exactly 1: the edge would never fail";
    } else {
        message += std::to_string(rounded.size()) +
                   " edges have a p below 1 that double precision reads as exactly 1 (the first: " + edge +
                   "): they would never fail";
    }
    return message + "; give q instead (" + (readByIgraph(format) ? "--q-attribute" : "--failure-probabilities") +
           ")";
}

}  // namespace

InputFormat inputFormatFor(const std::string& fileName, const std::optional<InputFormat>& format) {
    if (format) return *format;
    const auto dot = fileName.find_last_of('.');
    const auto slash = fileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return InputFormat::Tarnwick;
    const std::string extension = lowerCase(fileName.substr(dot + 1));
    if (extension == "graphml" || extension == "xml") return InputFormat::GraphML;
    if (extension == "gml") return InputFormat::GML;
    if (extension == "edges" || extension == "edgelist" || extension == "el") return InputFormat::EdgeList;
    return InputFormat::Tarnwick;
}

std::optional<InputFormat> parseInputFormat(const std::string& name) {
    const std::string lower = lowerCase(name);
    if (lower == "tarnwick") return InputFormat::Tarnwick;
    if (lower == "graphml") return InputFormat::GraphML;
    if (lower == "gml") return InputFormat::GML;
    if (lower == "edgelist") return InputFormat::EdgeList;
    return std::nullopt;
}

std::vector<std::string> splitNameList(const std::string& list) {
    // As a CSV record: a name that begins with a double quote runs to the matching quote, with a doubled
    // quote standing for one, so that it may hold commas; any other name runs to the next comma, quotes
    // and all. Blanks (spaces, tabs) around a name are the list's layout, "New York, Chicago", and not
    // part of it; a name that begins or ends with a blank is written in quotes.
    const std::string expected =
        "names separated by commas, a name that holds a comma (or begins with a quote) in double quotes, a "
        "quote inside them doubled: \"Washington, DC\",Chicago";
    const auto blank = [&list](std::size_t k) { return k < list.size() && (list[k] == ' ' || list[k] == '\t'); };
    std::vector<std::string> names;
    std::size_t at = 0;
    for (;;) {
        while (blank(at)) ++at;
        std::string name;
        if (at < list.size() && list[at] == '"') {
            std::size_t k = at + 1;
            for (;; ++k) {
                if (k == list.size()) {
                    refuseOptions("--terminals " + quoted(list) + " has a quote that does not end", expected);
                }
                if (list[k] != '"') {
                    name += list[k];
                } else if (k + 1 < list.size() && list[k + 1] == '"') {
                    name += '"';
                    ++k;
                } else {
                    break;
                }
            }
            at = k + 1;
            while (blank(at)) ++at;
            if (at < list.size() && list[at] != ',') {
                refuseOptions("--terminals " + quoted(list) + " has " + quoted(list.substr(at, 1)) +
                                  " after the quoted name " + quoted(name),
                              expected);
            }
        } else {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            std::size_t end = comma;
            while (end > at && (list[end - 1] == ' ' || list[end - 1] == '\t')) --end;
            name = list.substr(at, end - at);
            at = comma;
        }
        names.push_back(std::move(name));
        if (at >= list.size()) return names;
        ++at;  // the comma
    }
}

NetworkInput readNetwork(const std::string& fileName, const InputOptions& options) {
    checkOptions(options, inputFormatFor(fileName, options.format));
    std::ifstream in = openText(fileName);
    return readNetwork(in, fileName, options);
}

NetworkInput readNetwork(std::istream& in, const std::string& fileName, const InputOptions& options) {
    const InputFormat format = inputFormatFor(fileName, options.format);
    checkOptions(options, format);

    ReadNetwork read;
    switch (format) {
        case InputFormat::Tarnwick:
            read = readOwnFormat(in, fileName, options);
            break;
        case InputFormat::EdgeList:
            read = readEdgeList(in, fileName, options);
            break;
        case InputFormat::GraphML:
        case InputFormat::GML:
            read = readIgraphFormat(in, fileName, format, options);
            break;
    }

    NetworkInput input;
    input.warnings = std::move(read.warnings);
    input.edgeIds = std::move(read.edgeIds);

    // The options replace the own format's T lines.
    if (options.allTerminal) {
        for (std::size_t v = 1; v <= read.nodeCount; ++v) input.terminals.push_back(static_cast<int>(v));
    } else if (options.terminals.empty()) {
        input.terminals = read.fileTerminals;
    } else {
        for (const std::string& name : options.terminals) {
            int id = 0;
            switch (format) {
                case InputFormat::Tarnwick:
                    id = terminalById(fileName, name, read.nodeCount);
                    break;
                case InputFormat::EdgeList:
                    id = terminalByName(fileName, name, read);
                    break;
                case InputFormat::GraphML:
                case InputFormat::GML:
                    id = terminalByLabelOrId(fileName, name, read);
                    break;
            }
            input.terminals.push_back(id);
        }
    }

    std::vector<int> nodes;
    for (std::size_t v = 1; v <= read.nodeCount; ++v) nodes.push_back(static_cast<int>(v));
    const std::size_t m = read.edges.size();
    bool failure = read.valuesAreFailureProbabilities;
    std::vector<double> values = std::move(read.values);
    if (options.p || options.q) {
        failure = options.q.has_value();
        values.assign(m, failure ? *options.q : *options.p);
    }
    if (failure) {
        input.graph = Graph(std::move(nodes), std::move(read.edges), std::vector<double>(m, 0.0));
        input.graph.setFailureProbabilities(std::move(values));
    } else {
        input.graph = Graph(std::move(nodes), std::move(read.edges), std::move(values));
    }
    input.nodeNames = std::move(read.nodeNames);

    if (!failure) {
        if (auto warning = nearOneWarning(fileName, format, input, options.p.has_value())) {
            input.warnings.push_back(*warning);
        }
        // Values from --p replace the file's: what the file wrote no longer matters, what --p wrote does.
        if (!options.p) {
            if (auto warning = roundedToOneWarning(fileName, format, input, read.roundedToOne)) {
                input.warnings.push_back(*warning);
            }
        } else if (roundsToOne(options.pText)) {
            input.warnings.push_back("Warning for problem file " + fileName + ": --p " + quoted(options.pText) +
                                     " is below 1 but double precision reads it as exactly 1: no edge would ever "
                                     "fail; --q gives the failure probability exactly");
        }
    }
    return input;
}

void writeTarnwickFormat(std::ostream& out, const NetworkInput& input) {
    const Graph& graph = input.graph;
    const std::size_t n = graph.getNodes().size();
    const auto& edges = graph.getEdges();
    const bool failure = !graph.getFailureProbabilities().empty();
    const std::vector<double>& values = failure ? graph.getFailureProbabilities() : graph.getProbabilities();

    std::vector<bool> hasEdge(n + 1, false);
    for (const auto& [u, v] : edges) hasEdge[u] = hasEdge[v] = true;
    std::size_t isolated = 0;
    for (std::size_t v = 1; v <= n; ++v) isolated += hasEdge[v] ? 0 : 1;

    // Comment lines begin with "c " and quote every name, so no name can start a T or e line.
    out << "c " << n << " nodes, " << edges.size() << " edges\n";
    for (std::size_t v = 1; v <= n && v <= input.nodeNames.size(); ++v) {
        const std::string& name = input.nodeNames[v - 1];
        if (name != std::to_string(v)) out << "c node " << v << ' ' << quoted(name) << '\n';
    }
    if (failure) {
        // The line makes the reader take the fourth fields as q, with or without --failure-probabilities.
        out << "c the fourth field of every edge line is the failure probability q = 1 - p\n"
               "probabilities q\n";
    }
    if (isolated > 0) {
        out << "c the last " << isolated
            << " edge line(s) are self-loops that never work: they only keep the ids"
               " of nodes without any edge, which the format lists only as endpoints\n";
    }
    if (!input.terminals.empty()) {
        out << 'T';
        for (int t : input.terminals) out << ' ' << t;
        out << '\n';
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        out << "e " << edges[e].first << ' ' << edges[e].second << ' ' << exactDecimal(values[e]) << '\n';
    }
    for (std::size_t v = 1; v <= n; ++v) {
        if (!hasEdge[v]) out << "e " << v << ' ' << v << ' ' << (failure ? "1" : "0") << '\n';
    }
}

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The edge (0-based) that item names among the m edges, or InputOptionError in the command line's words.
std::size_t namedEdge(const NetworkInput& read, const std::string& option, const std::string& list,
                      const std::string& item) {
    const std::size_t m = read.graph.getEdges().size();
    const bool ids = !read.edgeIds.empty();
    const std::string expected = std::string("; expected edge numbers 1..") + std::to_string(m) +
                                 (ids ? " or the file's edge ids" : "") +
                                 " separated by commas, as --list-edges prints them";
    const std::string refusal = "Error in input options: --" + option + " \"" + list + "\" ";
    const bool digits = !item.empty() && item.size() <= 18 && item.find_first_not_of("0123456789") == std::string::npos;
    std::optional<std::size_t> byNumber, byId;
    if (digits) {
        const unsigned long long e = std::stoull(item);
        if (e >= 1 && e <= m) byNumber = static_cast<std::size_t>(e - 1);
    }
    for (std::size_t e = 0; e < read.edgeIds.size() && !item.empty(); ++e) {
        if (read.edgeIds[e] == item) {
            byId = e;
            break;
        }
    }
    if (byNumber && byId && *byNumber != *byId) {
        throw InputOptionError(refusal + "is ambiguous at \"" + item + "\": edge number " + item +
                               " or the edge whose file id it is (number " + std::to_string(*byId + 1) +
                               "); expected one edge per item");
    }
    if (byNumber) return *byNumber;
    if (byId) return *byId;
    std::string message = refusal + "names no edge \"" + item + "\"" + expected;
    if (ids && !digits) {
        const std::vector<std::string> near = closestWords(item, read.edgeIds);
        for (std::size_t k = 0; k < near.size(); ++k) message += (k == 0 ? "; did you mean " : " or ") + near[k];
        if (!near.empty()) message += "?";
    }
    throw InputOptionError(message);
}

std::vector<std::size_t> namedEdges(const NetworkInput& read, const std::string& option,
                                    const std::vector<std::string>& items) {
    std::string list;
    for (std::size_t k = 0; k < items.size(); ++k) list += (k == 0 ? "" : ",") + trimmed(items[k]);
    std::vector<std::size_t> edges;
    if (list.empty()) {
        throw InputOptionError("Error in input options: --" + option + " is empty; expected edge numbers 1.." +
                               std::to_string(read.graph.getEdges().size()) +
                               " separated by commas, as --list-edges prints them");
    }
    for (const std::string& item : items) edges.push_back(namedEdge(read, option, list, trimmed(item)));
    return edges;
}

}  // namespace

void conditionOnEdges(NetworkInput& read, const std::optional<std::vector<std::string>>& fail,
                      const std::optional<std::vector<std::string>>& work) {
    if (!fail && !work) return;
    const std::vector<std::size_t> failed = fail ? namedEdges(read, "fail", *fail) : std::vector<std::size_t>();
    const std::vector<std::size_t> working = work ? namedEdges(read, "work", *work) : std::vector<std::size_t>();
    for (std::size_t e : working) {
        if (std::find(failed.begin(), failed.end(), e) != failed.end()) {
            throw InputOptionError("Error in input options: edge " + std::to_string(e + 1) +
                                   " is in both --fail and --work; expected each edge in at most one of them");
        }
    }
    read.graph = conditionedGraph(read.graph, failed, working);
    read.failedEdges = failed;
    read.workingEdges = working;
}

std::string edgeNumbersText(const std::vector<std::size_t>& edges) {
    std::string text;
    for (std::size_t e : edges) text += (text.empty() ? "" : " ") + std::to_string(e + 1);
    return text;
}

}  // namespace tarnwick
