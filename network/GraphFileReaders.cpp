// igraph reports through process-wide callbacks: an error handler that by default aborts the process, a
// warning handler that by default prints to standard error, and an attribute handler without which it
// drops every attribute. Its C interface gives a callback no pointer of the caller's, and this build of
// igraph is not thread-safe (IGRAPH_THREAD_SAFE is 0). So every use of igraph here runs inside one
// IgraphSession: it takes a process-wide lock, points the callbacks at the session's own report, and on
// leaving restores whatever handlers were installed before. Nothing of igraph survives the session: the
// graph is copied into plain values and destroyed inside it.

#include "network/GraphFileReaders.h"

#include "tarnwick/NetworkFormats.h"
#include "network/GraphFileScan.h"

#include <igraph.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tarnwick {

namespace {

// What igraph reported during one session: its first error message with text (igraph calls the error
// handler again with an empty reason at every level the error passes through) and its warnings.
struct IgraphReport {
    std::string error;
    std::vector<std::string> warnings;
};

std::mutex& igraphLock() {
    static std::mutex lock;
    return lock;
}

// The report of the session that holds the lock; only ever read or written under it.
IgraphReport*& activeReport() {
    static IgraphReport* report = nullptr;
    return report;
}

// Records and returns, so that the failing igraph function returns its error code to us. The handler
// must free igraph's temporary allocations itself (igraph_error_handler_ignore does the same).
void recordError(const char* reason, const char*, int, igraph_error_t) {
    IgraphReport* report = activeReport();
    if (report != nullptr && report->error.empty() && reason != nullptr) report->error = reason;
    IGRAPH_FINALLY_FREE();
}

void recordWarning(const char* reason, const char*, int) {
    IgraphReport* report = activeReport();
    if (report != nullptr && reason != nullptr) report->warnings.emplace_back(reason);
}

class IgraphSession {
public:
    explicit IgraphSession(IgraphReport& report) : guard(igraphLock()) {
        activeReport() = &report;
        previousTable = igraph_set_attribute_table(&igraph_cattribute_table);
        previousError = igraph_set_error_handler(recordError);
        previousWarning = igraph_set_warning_handler(recordWarning);
    }
    ~IgraphSession() {
        igraph_set_warning_handler(previousWarning);
        igraph_set_error_handler(previousError);
        igraph_set_attribute_table(previousTable);
        activeReport() = nullptr;
    }
    IgraphSession(const IgraphSession&) = delete;
    IgraphSession& operator=(const IgraphSession&) = delete;

private:
    std::lock_guard<std::mutex> guard;
    igraph_attribute_table_t* previousTable = nullptr;
    igraph_error_handler_t* previousError = nullptr;
    igraph_warning_handler_t* previousWarning = nullptr;
};

// An igraph_t that a reader has initialised, destroyed with it (a failed read initialises nothing).
struct IgraphGraph {
    igraph_t graph;
    bool initialised = false;
    IgraphGraph() = default;
    ~IgraphGraph() {
        if (initialised) igraph_destroy(&graph);
    }
    IgraphGraph(const IgraphGraph&) = delete;
    IgraphGraph& operator=(const IgraphGraph&) = delete;
};

// The names and types of the graph's vertex and edge attributes.
struct AttributeList {
    igraph_strvector_t graphNames, vertexNames, edgeNames;
    igraph_vector_int_t graphTypes, vertexTypes, edgeTypes;
    bool ready = false;

    explicit AttributeList(const igraph_t& graph) {
        igraph_strvector_init(&graphNames, 0);
        igraph_strvector_init(&vertexNames, 0);
        igraph_strvector_init(&edgeNames, 0);
        igraph_vector_int_init(&graphTypes, 0);
        igraph_vector_int_init(&vertexTypes, 0);
        igraph_vector_int_init(&edgeTypes, 0);
        ready = igraph_cattribute_list(&graph, &graphNames, &graphTypes, &vertexNames, &vertexTypes, &edgeNames,
                                       &edgeTypes) == IGRAPH_SUCCESS;
    }
    ~AttributeList() {
        igraph_strvector_destroy(&graphNames);
        igraph_strvector_destroy(&vertexNames);
        igraph_strvector_destroy(&edgeNames);
        igraph_vector_int_destroy(&graphTypes);
        igraph_vector_int_destroy(&vertexTypes);
        igraph_vector_int_destroy(&edgeTypes);
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
};

std::optional<igraph_attribute_type_t> typeOf(const igraph_strvector_t& names, const igraph_vector_int_t& types,
                                              const std::string& name) {
    for (igraph_integer_t k = 0; k < igraph_strvector_size(&names); ++k) {
        if (name == igraph_strvector_get(&names, k)) return static_cast<igraph_attribute_type_t>(VECTOR(types)[k]);
    }
    return std::nullopt;
}

AttributeColumn vertexColumn(const igraph_t& graph, const char* name, igraph_attribute_type_t type) {
    AttributeColumn column;
    const igraph_integer_t n = igraph_vcount(&graph);
    if (type == IGRAPH_ATTRIBUTE_NUMERIC) {
        column.kind = AttributeColumn::Kind::Numeric;
        for (igraph_integer_t v = 0; v < n; ++v) column.numbers.push_back(VAN(&graph, name, v));
    } else if (type == IGRAPH_ATTRIBUTE_BOOLEAN) {
        column.kind = AttributeColumn::Kind::Boolean;
        for (igraph_integer_t v = 0; v < n; ++v) column.flags.push_back(VAB(&graph, name, v));
    } else {
        column.kind = AttributeColumn::Kind::Text;
        for (igraph_integer_t v = 0; v < n; ++v) column.texts.emplace_back(VAS(&graph, name, v));
    }
    return column;
}

AttributeColumn edgeColumn(const igraph_t& graph, const char* name, igraph_attribute_type_t type) {
    AttributeColumn column;
    const igraph_integer_t m = igraph_ecount(&graph);
    if (type == IGRAPH_ATTRIBUTE_NUMERIC) {
        column.kind = AttributeColumn::Kind::Numeric;
        for (igraph_integer_t e = 0; e < m; ++e) column.numbers.push_back(EAN(&graph, name, e));
    } else if (type == IGRAPH_ATTRIBUTE_BOOLEAN) {
        column.kind = AttributeColumn::Kind::Boolean;
        for (igraph_integer_t e = 0; e < m; ++e) column.flags.push_back(EAB(&graph, name, e));
    } else {
        column.kind = AttributeColumn::Kind::Text;
        for (igraph_integer_t e = 0; e < m; ++e) column.texts.emplace_back(EAS(&graph, name, e));
    }
    return column;
}

// igraph's reason on one line: libxml2's messages may end in a line end, and a file's text quoted in a
// message may hold control characters.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? ' ' : c;
    }
    const auto last = out.find_last_not_of(' ');
    out.erase(last == std::string::npos ? 0 : last + 1);
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// The first "line N" in igraph's reason (GraphML: "Line 6: ...", from libxml2; GML: "..., line 6 (...)"),
// or 0 when it names none.
long long lineNamedIn(const std::string& reason) {
    for (std::size_t at = 0; at + 5 <= reason.size(); ++at) {
        if (std::tolower(static_cast<unsigned char>(reason[at])) != 'l' || reason.compare(at + 1, 4, "ine ") != 0) {
            continue;
        }
        const char* digits = reason.c_str() + at + 5;
        if (!std::isdigit(static_cast<unsigned char>(*digits))) continue;
        return std::strtoll(digits, nullptr, 10);
    }
    return 0;
}

}  // namespace

std::string AttributeColumn::text(std::size_t i) const {
    switch (kind) {
        case Kind::Numeric:
            return std::isnan(numbers[i]) ? std::string() : exactDecimal(numbers[i]);
        case Kind::Boolean:
            return flags[i] ? "true" : "false";
        case Kind::Text:
            break;
    }
    return texts[i];
}

namespace {

[[noreturn]] void refuseFile(const std::string& fileName, long long line, const std::string& what,
                             const std::string& expected) {
    throw ProblemFileError::at(fileName, line, what, expected);
}

// The whole input, for the scan and then for igraph (a pipe cannot be read twice). Read in blocks, so
// that what no GraphML or GML file holds ends the read at once: a NUL byte (XML forbids it and GML is
// text; /dev/zero and binary files hold them from the start), or more than kMaxGraphFileBytes. A
// GraphML file in UTF-16, announced by its byte order mark, holds NUL bytes legitimately.
std::string wholeText(std::istream& in, const std::string& fileName, const char* formatName) {
    std::string text;
    char block[1 << 16];
    bool utf16 = false;
    long long line = 1;
    for (;;) {
        in.read(block, sizeof block);
        const std::size_t count = static_cast<std::size_t>(in.gcount());
        if (text.empty() && count >= 2) {
            const auto b0 = static_cast<unsigned char>(block[0]), b1 = static_cast<unsigned char>(block[1]);
            utf16 = (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE);
        }
        if (!utf16) {
            for (std::size_t k = 0; k < count; ++k) {
                if (block[k] == '\n') ++line;
                if (block[k] == '\0') {
                    refuseFile(fileName, line, "a NUL byte", std::string("a ") + formatName + " file, which is text");
                }
            }
        }
        if (text.size() + count > kMaxGraphFileBytes) {
            refuseFile(fileName, 0, "the file is longer than " + std::to_string(kMaxGraphFileBytes) + " bytes",
                       std::string("a ") + formatName + " file of at most that size");
        }
        text.append(block, count);
        if (count < sizeof block) break;
    }
    if (in.bad()) refuseFile(fileName, 0, "reading stopped by an input error", "a readable file");
    return text;
}

// igraph's warnings before an error often say what the error is about; they go into its one line.
std::string withWarnings(const std::string& reason, const std::vector<std::string>& warnings) {
    if (warnings.empty()) return reason;
    std::string text = reason + " (igraph warned first: ";
    const std::size_t shown = std::min<std::size_t>(warnings.size(), 3);
    for (std::size_t k = 0; k < shown; ++k) text += (k == 0 ? "" : "; ") + oneLine(warnings[k]);
    if (warnings.size() > shown) text += "; and " + std::to_string(warnings.size() - shown) + " more";
    return text + ")";
}

}  // namespace

GraphFileContents readGraphFile(std::istream& in, const std::string& fileName, GraphFileKind kind,
                                const std::string& edgeAttribute) {
    const char* const formatName = kind == GraphFileKind::GraphML ? "GraphML" : "GML";
    const std::string text = wholeText(in, fileName, formatName);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        refuseFile(fileName, 0, text.empty() ? "the file is empty" : "the file holds only blanks",
                   std::string("a ") + formatName + " file");
    }
    const GraphFileScan scan =
        kind == GraphFileKind::GraphML ? scanGraphML(text, edgeAttribute) : scanGML(text, edgeAttribute);
    if (scan.fault) refuseFile(fileName, scan.fault->line, scan.fault->what, scan.fault->expected);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<char*>(text.data()), text.size(), "r"), &std::fclose);
    if (!file) refuseFile(fileName, 0, "the file cannot be handed to igraph", "a smaller file");

    GraphFileContents contents;
    IgraphReport report;
    {
        IgraphSession session(report);
        IgraphGraph read;
        const igraph_error_t status = kind == GraphFileKind::GraphML
                                          ? igraph_read_graph_graphml(&read.graph, file.get(), 0)
                                          : igraph_read_graph_gml(&read.graph, file.get());
        if (status == IGRAPH_SUCCESS) {
            read.initialised = true;
            const igraph_t& graph = read.graph;
            contents.nodeCount = static_cast<std::size_t>(igraph_vcount(&graph));
            contents.directed = igraph_is_directed(&graph);
            const igraph_integer_t m = igraph_ecount(&graph);
            contents.edges.reserve(static_cast<std::size_t>(m));
            for (igraph_integer_t e = 0; e < m; ++e) {
                // For an undirected graph igraph gives the smaller endpoint first, whatever the file's
                // order; a directed graph keeps source and target.
                igraph_integer_t from = 0, to = 0;
                igraph_edge(&graph, e, &from, &to);
                contents.edges.emplace_back(static_cast<int>(from) + 1, static_cast<int>(to) + 1);
            }
            AttributeList attributes(graph);
            if (!attributes.ready && report.error.empty()) report.error = "cannot list the attributes";
            if (attributes.ready) {
                if (auto type = typeOf(attributes.vertexNames, attributes.vertexTypes, "label")) {
                    contents.labels = vertexColumn(graph, "label", *type);
                }
                if (auto type = typeOf(attributes.vertexNames, attributes.vertexTypes, "id")) {
                    contents.ids = vertexColumn(graph, "id", *type);
                }
                for (igraph_integer_t k = 0; k < igraph_strvector_size(&attributes.edgeNames); ++k) {
                    contents.edgeAttributeNames.emplace_back(igraph_strvector_get(&attributes.edgeNames, k));
                }
                std::sort(contents.edgeAttributeNames.begin(), contents.edgeAttributeNames.end());
                if (auto type = typeOf(attributes.edgeNames, attributes.edgeTypes, "id")) {
                    contents.edgeIds = edgeColumn(graph, "id", *type);
                }
                if (!edgeAttribute.empty()) {
                    auto type = typeOf(attributes.edgeNames, attributes.edgeTypes, edgeAttribute);
                    if (type) contents.edgeValues = edgeColumn(graph, edgeAttribute.c_str(), *type);
                }
            }
        } else if (report.error.empty()) {
            report.error = igraph_strerror(status);
        }
    }
    if (!report.error.empty()) {
        const long long line = lineNamedIn(report.error);
        std::string reason = oneLine(report.error);
        // libxml2's "Line 6: " prefix says again what the message's own line number says.
        if (line > 0 && reason.compare(0, 5, "Line ") == 0 && reason.find(": ") != std::string::npos) {
            reason.erase(0, reason.find(": ") + 2);
        }
        refuseFile(fileName, line, withWarnings(reason, report.warnings),
                   std::string("a well-formed ") + formatName + " file");
    }
    // igraph read what the scan could not parse: the scan's checks did not cover the whole file.
    if (!scan.parseError.empty()) {
        const long long line = lineNamedIn(scan.parseError);
        std::string reason = oneLine(scan.parseError);
        if (line > 0 && reason.find(": ") != std::string::npos) reason.erase(0, reason.find(": ") + 2);
        refuseFile(fileName, line, reason, std::string("a well-formed ") + formatName + " file");
    }
    // GraphML: the <node id> strings, which igraph keeps only where the file declares no node attribute
    // "id" of its own (the Topology Zoo's files do; their values need not be the ids).
    if (kind == GraphFileKind::GraphML && scan.nodeIds.size() == contents.nodeCount) {
        AttributeColumn ids;
        ids.kind = AttributeColumn::Kind::Text;
        ids.texts = scan.nodeIds;
        contents.ids = std::move(ids);
    }
    contents.roundedToOne = scan.roundedToOne;
    for (const std::string& warning : report.warnings) {
        // The declared "id" attribute that displaces the <node id> strings: the scan has them.
        if (warning.find("already an 'id' vertex attribute") != std::string::npos) continue;
        contents.warnings.push_back(oneLine(warning));
    }
    return contents;
}

}  // namespace tarnwick
