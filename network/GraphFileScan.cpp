/*
 * Checks a GraphML or GML text, before igraph reads it, for what igraph would drop, merge, invent
 * or choose on its own, and collects the node ids and the probability texts the network needs.
 * Every check writes into one GraphFileScan through setFault, which keeps the first fault and
 * ignores later ones. GraphML goes through two passes: a byte-level pass bounds the length of
 * every value, and only then does libxml2's streaming reader feed each element to
 * GraphMLScanner::element. The scanner tracks a stack of open element names and checks edge
 * endpoints after the whole document is read. GML goes through GmlLexer, whose tokens scanGmlText
 * reads as key–value pairs while it tracks the open lists.
 */
#include "network/GraphFileScan.h"

#include "network/InputChecks.h"
#include "network/ProbabilityText.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace tarnwick {

namespace {

// A short name for quotedText, the double-quoted and escaped form that every message uses.
std::string quoted(const std::string& text) { return quotedText(text); }

// Strips blanks and line ends from both ends. For example, "  0.5\n" has first = 2 and last = 4,
// which gives substr(2, 3) = "0.5". An all-blank text gives "".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Only the first fault is kept. Later checks still run but cannot replace it, so the message names
// the earliest problem found.
void setFault(GraphFileScan& scan, long long line, std::string what, std::string expected) {
    if (!scan.fault) scan.fault = ScanFault{line, std::move(what), std::move(expected)};
}

// ---------------------------------------------------------------------------------------------------
// GraphML, read with libxml2's streaming reader: the same parser igraph uses, so both see the same
// elements, but here every element is seen, not only those igraph keeps.

struct Key {
    // id is the key's id attribute, domain comes from "for", and name comes from "attr.name". line
    // is where the key was declared, for messages about duplicates.
    std::string id, domain, name;
    long long line = 0;
};

// Which element a <data> belongs to, so that matters() can pick the node label or the edge
// attribute.
enum class Element { Node, Edge };

// Deleter for the unique_ptr in run, so the reader is freed on every return path.
struct XmlReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// libxml2 reports through this handler instead of printing to standard error; the first error is kept.
void recordXmlError(void* target, xmlErrorPtr error) {
    // target is scan.parseError, as registered in run. Once the string is non-empty, later errors
    // leave it unchanged.
    auto* message = static_cast<std::string*>(target);
    if (message->empty() && error != nullptr && error->message != nullptr) {
        *message = error->message;
        while (!message->empty() && (message->back() == '\n' || message->back() == ' ')) message->pop_back();
        if (error->line > 0) *message = "Line " + std::to_string(error->line) + ": " + *message;
    }
}

// present, when given, tells an absent attribute apart from an empty one; both return "". xmlFree
// releases the copy that libxml2 allocated.
std::string attributeOf(xmlTextReader* reader, const char* name, bool* present = nullptr) {
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    if (present != nullptr) *present = value != nullptr;
    if (value == nullptr) return std::string();
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// libxml2 refuses a text node or a lookahead of more than 10 MB ("Huge input lookup"), and igraph, which
// lets its parser take huge input, then spends minutes on it; the values are measured here on the bytes,
// before either parser runs. Markup is skipped as XML delimits it: a comment to "-->", a CDATA section
// to "]]>", a processing instruction or declaration to its '>', a tag to its '>' outside quotes; text
// runs to the next '<'. The first value beyond the bound is a fault.
void checkValueLengths(const std::string& text, GraphFileScan& scan) {
    // line always counts the newlines in text before at. advance keeps it in step, and refuse
    // counts on from at to the start of an oversized value.
    long long line = 1;
    std::size_t at = 0;
    auto refuse = [&](const char* what, std::size_t start, std::size_t length) {
        // The value may start past at (for example, inside a tag), so its own line is line plus
        // the newlines between at and start.
        const long long startLine = line + std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                                      text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
        setFault(scan, startLine,
                 std::string(what) + " of " + std::to_string(length) + " bytes, longer than " +
                     std::to_string(kMaxGraphMLValueBytes),
                 "attribute values, texts and comments of at most " + std::to_string(kMaxGraphMLValueBytes) + " bytes");
    };
    // Moves at to end, counting lines.
    auto advance = [&](std::size_t end) {
        line += std::count(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
        at = end;
    };
    // Measures the content after open up to close. An unterminated comment, CDATA section or
    // processing instruction is measured to the end of the text.
    auto delimited = [&](const char* open, const char* close, const char* what) {
        const std::size_t start = at + std::strlen(open);
        std::size_t end = text.find(close, start);
        if (end == std::string::npos) end = text.size();
        // The bound is strict: a value of exactly kMaxGraphMLValueBytes bytes passes.
        if (end - start > kMaxGraphMLValueBytes) {
            refuse(what, start, end - start);
            return false;
        }
        // When close was not found, end is text.size(), and the min keeps at within the text.
        advance(std::min(text.size(), end + std::strlen(close)));
        return true;
    };
    // The loop stops at the first oversized value, since each refusal sets scan.fault.
    while (at < text.size() && !scan.fault) {
        if (text[at] != '<') {
            std::size_t end = text.find('<', at);
            if (end == std::string::npos) end = text.size();
            // Text between tags runs up to the next '<', or to the end of the text.
            if (end - at > kMaxGraphMLValueBytes) return refuse("a text", at, end - at);
            advance(end);
        } else if (text.compare(at, 4, "<!--") == 0) {
            if (!delimited("<!--", "-->", "a comment")) return;
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            if (!delimited("<![CDATA[", "]]>", "a text")) return;
        } else if (text.compare(at, 2, "<?") == 0) {
            if (!delimited("<?", "?>", "a processing instruction")) return;
        } else {
            // A tag or a declaration: its quoted values are bounded; it ends at the first '>' outside
            // quotes (a DOCTYPE's internal subset, in brackets, is passed as a whole).
            std::size_t i = at + 1;
            // Counts '[' against ']' so that a '>' inside a DOCTYPE's internal subset does not end
            // the declaration.
            int brackets = 0;
            while (i < text.size() && (text[i] != '>' || brackets > 0)) {
                if (text[i] == '[') ++brackets;
                if (text[i] == ']' && brackets > 0) --brackets;
                // A quoted value is skipped whole, so a '>' or bracket inside it is not counted.
                // An unterminated quote runs to the end of the text and is measured from there.
                if (text[i] == '"' || text[i] == '\'') {
                    std::size_t end = text.find(text[i], i + 1);
                    if (end == std::string::npos) end = text.size();
                    if (end - i - 1 > kMaxGraphMLValueBytes) return refuse("an attribute value", i + 1, end - i - 1);
                    i = end;
                }
                // After an unterminated quote, i already equals text.size(), so the guard keeps i
                // from passing it.
                if (i < text.size()) ++i;
            }
            // Moves past the closing '>', or to the end of the text when no '>' was found.
            advance(std::min(text.size(), i + 1));
        }
    }
}

// Holds the state of one streaming pass over a GraphML document. run drives the reader, element
// sees every start tag, and the members keep what later checks need: keys, open elements, declared
// nodes, edges, and the node or edge that <data> belongs to.
class GraphMLScanner {
public:
    // Keeps a reference to result, so the GraphFileScan must outlive the scanner. edgeAttribute is
    // empty when no edge attribute is asked for.
    GraphMLScanner(GraphFileScan& result, std::string attribute) : scan(result), edgeAttribute(std::move(attribute)) {}

    void run(const std::string& text) {
        // The byte-level check comes first, so an oversized value never reaches libxml2.
        checkValueLengths(text, scan);
        if (scan.fault) return;
        std::unique_ptr<xmlTextReader, XmlReaderFree> reader(xmlReaderForMemory(
            text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES));
        if (!reader) {
            scan.parseError = "cannot start the XML parser";
            return;
        }
        // From here on, parser errors go into scan.parseError instead of standard error.
        xmlTextReaderSetStructuredErrorHandler(reader.get(), recordXmlError, &scan.parseError);
        int status = 0;
        // xmlTextReaderRead returns 1 for each node, 0 at the end, and a negative value on error.
        while ((status = xmlTextReaderRead(reader.get())) == 1) {
            const int type = xmlTextReaderNodeType(reader.get());
            // The reader yields an entity reference node where an entity is left unexpanded.
            // igraph would read no text there, so this is a fault.
            if (type == XML_READER_TYPE_ENTITY_REFERENCE) {
                const xmlChar* entity = xmlTextReaderConstName(reader.get());
                setFault(scan, xmlGetLineNo(xmlTextReaderCurrentNode(reader.get())),
                         "entity &" + std::string(entity != nullptr ? reinterpret_cast<const char*>(entity) : "") +
                             "; is not expanded, and igraph reads no text in its place",
                         "text without entities other than the five of XML and character references");
            } else if (type == XML_READER_TYPE_ELEMENT) {
                // An empty element such as <node id="a"/> has no end element. Pushing it would
                // leave the stack one name too deep from then on.
                const bool empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
                const char* local = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
                const std::string name = local != nullptr ? local : "";
                // The parser reads ahead of the element the reader stands on; the element's own line is
                // the one its start tag began on.
                element(reader.get(), name, xmlGetLineNo(xmlTextReaderCurrentNode(reader.get())));
                if (!empty) stack.push_back(name);
            } else if (type == XML_READER_TYPE_END_ELEMENT) {
                if (!stack.empty()) stack.pop_back();
            }
        }
        // A negative status without a message from the handler still produces a parse error, so
        // the caller can tell that the text was not read.
        if (status < 0 && scan.parseError.empty()) scan.parseError = "the file is not well-formed XML";
        // Endpoints are checked only after a complete parse. An edge may come before the node it
        // joins, so declared is complete only once the document has been read.
        if (status < 0) return;
        for (std::size_t edge = 0; edge < edgeEnds.size(); ++edge) {
            for (const std::string& end : {edgeEnds[edge].first, edgeEnds[edge].second}) {
                if (declared.count(end) == 0) {
                    setFault(scan, edgeLines[edge],
                             edgeName(edge) + " joins node " + quoted(end) + ", which the file does not declare",
                             "a <node> element for every endpoint");
                }
            }
        }
    }

private:
    // Edge numbers in messages are 1-based. Index 0 joining "a" and "b" reads as edge 1 ("a" -
    // "b").
    std::string edgeName(std::size_t edge) const {
        return "edge " + std::to_string(edge + 1) + " (" + quoted(edgeEnds.at(edge).first) + " - " +
               quoted(edgeEnds.at(edge).second) + ")";
    }

    // For nodes, only a "label" key counts. For edges, only a key named after the asked-for
    // attribute counts. Each applies in its own domain or in "all".
    bool matters(const Key& key, Element kind) const {
        if (kind == Element::Node) return key.name == "label" && (key.domain == "node" || key.domain == "all");
        return !edgeAttribute.empty() && key.name == edgeAttribute && (key.domain == "edge" || key.domain == "all");
    }

    // order removes repeats, so nodeIds lists each id once, in first-mention order. For example,
    // an edge a–b before <node id="c"> gives a, b, c, whether an id first appears on a node or as
    // an endpoint.
    void mention(const std::string& id) {
        if (order.insert(id).second) scan.nodeIds.push_back(id);
    }

    void element(xmlTextReader* reader, const std::string& name, long long line) {
        // The name of the innermost open element, or "" at the top level.
        const std::string parent = stack.empty() ? "" : stack.back();
        if (name == "key") {
            Key key{attributeOf(reader, "id"), attributeOf(reader, "for"), attributeOf(reader, "attr.name"), line};
            // A key without a "for" attribute applies to all elements.
            if (key.domain.empty()) key.domain = "all";
            // Compares the new key with every earlier key. A conflict is reported only when both
            // keys matter for the same kind of element. The same id counts as a repeated
            // declaration, while different ids with the same role count as a clash.
            for (const Key& other : keys) {
                for (Element kind : {Element::Node, Element::Edge}) {
                    if (!matters(key, kind) || !matters(other, kind)) continue;
                    const std::string what = kind == Element::Node ? "the node label" : "the edge attribute " + quoted(edgeAttribute);
                    if (other.id == key.id) {
                        setFault(scan, line, "key id " + quoted(key.id) + " is declared twice (lines " +
                                                 std::to_string(other.line) + " and " + std::to_string(line) + ")",
                                 "one declaration per key id");
                    } else {
                        setFault(scan, line,
                                 "keys " + quoted(other.id) + " (line " + std::to_string(other.line) + ") and " +
                                     quoted(key.id) + " both declare " + what,
                                 "one key per attribute name, so that each element has one value of it");
                    }
                }
            }
            keys.push_back(key);
        } else if (name == "graph") {
            // A graph anywhere inside another graph is a nested graph, whatever its direct parent
            // is.
            if (std::find(stack.begin(), stack.end(), "graph") != stack.end()) {
                setFault(scan, line, "a graph nested inside a <" + parent + ">, whose nodes and edges igraph drops",
                         "one flat graph");
            } else if (++topGraphs == 2) {
                setFault(scan, line, "a second graph, which igraph does not read", "one graph per file");
            }
            // Every graph element, nested or not, overwrites the default that later edges are
            // compared against.
            directedDefault = attributeOf(reader, "edgedefault") == "directed";
        } else if (name == "hyperedge") {
            setFault(scan, line, "a hyperedge, which igraph drops", "edges between two nodes");
        } else if (name == "node" && parent == "graph") {
            const std::string id = attributeOf(reader, "id");
            // emplace keeps the line of the first declaration, which the message for a repeat
            // cites.
            const auto [at, isNew] = declared.emplace(id, line);
            if (!isNew) {
                setFault(scan, line,
                         "node id " + quoted(id) + " is declared twice (lines " + std::to_string(at->second) + " and " +
                             std::to_string(line) + "), which would merge the two nodes",
                         "one <node> per id");
            }
            // A duplicate id is still passed to mention, where order ignores it.
            mention(id);
            // From here on, <data> children belong to this node. seen restarts empty, so repeats
            // are counted per element.
            current = Element::Node;
            currentName = "node " + quoted(id);
            seen.clear();
        } else if (name == "edge" && parent == "graph") {
            // The edge's index is taken before the push, and that is the index edgeName and
            // messages use.
            const std::size_t edge = edgeEnds.size();
            edgeEnds.emplace_back(attributeOf(reader, "source"), attributeOf(reader, "target"));
            edgeLines.push_back(line);
            mention(edgeEnds.back().first);
            mention(edgeEnds.back().second);
            bool present = false;
            const std::string directed = attributeOf(reader, "directed", &present);
            // Only a present attribute is compared. Any value other than "true" counts as
            // undirected, so directed="false" in a graph whose edgedefault is "directed" is a
            // fault.
            if (present && (directed == "true") != directedDefault) {
                setFault(scan, line,
                         edgeName(edge) + " has directed=\"" + directed + "\" in a graph whose edgedefault is " +
                             (directedDefault ? "directed" : "undirected") + ", which igraph ignores",
                         "edges of the one kind that edgedefault declares");
            }
            current = Element::Edge;
            currentName = edgeName(edge);
            seen.clear();
        } else if (name == "data" && (parent == "node" || parent == "edge") && current) {
            const std::string keyId = attributeOf(reader, "key");
            const Key* key = nullptr;
            // The loop has no break, so when ids repeat, the last key with this id is used.
            for (const Key& k : keys) {
                if (k.id == keyId) key = &k;
            }
            // Data of an undeclared key, or of a key that is neither the label nor the asked-for
            // attribute, is skipped.
            if (key == nullptr || !matters(*key, *current)) return;
            const auto [at, isNew] = seen.emplace(keyId, line);
            if (!isNew) {
                setFault(scan, line,
                         currentName + " has two values of " + quoted(key->name) + " (lines " +
                             std::to_string(at->second) + " and " + std::to_string(line) + "), of which igraph keeps one",
                         "one value per attribute");
            }
            if (*current == Element::Edge) {
                // Reads the whole text content of the <data> element and trims it before
                // roundsToOne sees it. edgeEnds.size() - 1 is the 0-based index of the edge this
                // data sits in.
                xmlChar* value = xmlTextReaderReadString(reader);
                if (value != nullptr) {
                    const std::string text = trimmed(reinterpret_cast<const char*>(value));
                    xmlFree(value);
                    if (roundsToOne(text)) scan.roundedToOne.push_back({edgeEnds.size() - 1, text});
                }
            }
        }
    }

    GraphFileScan& scan;
    std::string edgeAttribute;
    std::vector<Key> keys;
    // Names of the open non-empty elements, outermost first. It is popped on each end element.
    std::vector<std::string> stack;
    int topGraphs = 0;
    bool directedDefault = false;
    // Ids already added to scan.nodeIds.
    std::set<std::string> order;
    // Declared <node> ids, each mapped to the line of its first declaration.
    std::unordered_map<std::string, long long> declared;
    std::vector<std::pair<std::string, std::string>> edgeEnds;  // source and target of every edge
    // Parallel to edgeEnds: the line of each edge's start tag.
    std::vector<long long> edgeLines;
    // The kind of the last node or edge opened. It is empty until the first one.
    std::optional<Element> current;
    std::string currentName;
    // Key ids already given a value in the current element, with their lines. It is cleared at
    // each new node or edge.
    std::map<std::string, long long> seen;
};

// ---------------------------------------------------------------------------------------------------
// GML: keys, numbers, strings in double quotes and brackets, as igraph's lexer takes them; '#' starts a
// comment to the end of the line. Where the text stops following that grammar the scan stops, and
// igraph reports the error with its own line.

struct GmlToken {
    // Other marks anything outside the grammar, or a refused token. The scan stops on it.
    enum class Kind { Key, Number, String, Open, Close, End, Other };
    Kind kind = Kind::End;
    std::string text;
    // The line where the token starts. A string spanning lines moves the lexer's line only after
    // this is set.
    long long line = 1;
};

class GmlLexer {
public:
    // Keeps references to both arguments, so the text and the scan must outlive the lexer.
    GmlLexer(const std::string& input, GraphFileScan& result) : text(input), scan(result) {}

    // Returns one token per call. At the end of the text it returns End, and a bare '[' or ']'
    // gives Open or Close with empty text.
    GmlToken next() {
        skipBlanksAndComments();
        GmlToken token;
        token.line = line;
        if (at == text.size()) return token;
        const char c = text[at];
        if (c == '[' || c == ']') {
            token.kind = c == '[' ? GmlToken::Kind::Open : GmlToken::Kind::Close;
            ++at;
            return token;
        }
        std::size_t end = at;
        // A string runs to the next double quote, since there is no escape. An unterminated string
        // gives Other.
        if (c == '"') {
            end = text.find('"', at + 1);
            if (end == std::string::npos) return other(token);
            if (!withinBound(end - at - 1, "a string", token.line)) return other(token);
            token.kind = GmlToken::Kind::String;
            token.text = text.substr(at + 1, end - at - 1);
            // Newlines inside the string are counted, so later tokens keep the right line.
            for (char d : token.text) line += d == '\n' ? 1 : 0;
            at = end + 1;
            return token;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
            if (!withinBound(end - at, "a key", token.line)) return other(token);
            token.kind = GmlToken::Kind::Key;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-') {
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                         std::string(".+-").find(text[end]) != std::string::npos)) {
                ++end;
            }
            if (!withinBound(end - at, "a number", token.line)) return other(token);
            token.kind = GmlToken::Kind::Number;
            const std::size_t number = numberLength(at, end);
            // For "0.5p", number = 3 < 4 and text[3] is 'p', which is a fault. For "1e", the
            // exponent has no digits, so number = 1 and 'e' follows, also a fault. For "1e5",
            // number = 3 covers the whole token.
            if (number < end - at && number > 0 &&
                (std::isalpha(static_cast<unsigned char>(text[at + number])) || text[at + number] == '_')) {
                const std::string whole = text.substr(at, end - at);
                setFault(scan, token.line,
                         "number " + quoted(whole) + " runs into " + quoted(whole.substr(number)) +
                             ", which igraph reads as the number " + whole.substr(0, number) + " followed by a key",
                         "a blank between a number and what follows it");
                return other(token);
            }
        } else {
            // Any other first character is outside the grammar.
            return other(token);
        }
        token.text = text.substr(at, end - at);
        at = end;
        // Only numbers need the strtod range check; keys and strings end here.
        if (token.kind == GmlToken::Kind::Number) checkRange(token);
        return token;
    }

private:
    // Only a '\n' advances line. A comment is skipped up to its newline, which the next iteration
    // counts.
    void skipBlanksAndComments() {
        while (at < text.size()) {
            const char c = text[at];
            if (c == '\n') {
                ++line;
                ++at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at;
            } else if (c == '#') {
                while (at < text.size() && text[at] != '\n') ++at;
            } else {
                break;
            }
        }
    }

    // The length of the longest prefix of text[from, end) that igraph's lexer takes as a number:
    //   [+-]? digits (. digits)? ([eE] [+-]? digits)?
    // (the fraction and the exponent are taken only whole); 0 where it takes none.
    std::size_t numberLength(std::size_t from, std::size_t end) const {
        auto digits = [&](std::size_t i) {
            while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            return i;
        };
        std::size_t i = from;
        if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t integer = digits(i);
        // Without a digit after the optional sign there is no number. For example, "-" or "+-"
        // gives 0.
        if (integer == i) return 0;
        i = integer;
        // A fraction is taken only when a digit follows the '.', so "1." stops at 1.
        if (i + 1 < end && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1]))) i = digits(i + 1);
        if (i < end && (text[i] == 'e' || text[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < end && (text[j] == '+' || text[j] == '-')) ++j;
            const std::size_t exponent = digits(j);
            // An exponent is taken only with at least one digit. Otherwise i stays before the 'e'.
            if (exponent > j) i = exponent;
        }
        // "-2.5e-3x" gives 7, everything but the 'x'.
        return i - from;
    }

    GmlToken other(GmlToken token) {
        token.kind = GmlToken::Kind::Other;
        return token;
    }

    // The bound is strict: a token of exactly kMaxGmlTokenBytes bytes passes.
    bool withinBound(std::size_t length, const char* what, long long tokenLine) {
        if (length <= kMaxGmlTokenBytes) return true;
        setFault(scan, tokenLine,
                 std::string(what) + " of " + std::to_string(length) + " bytes, longer than " +
                     std::to_string(kMaxGmlTokenBytes),
                 "keys, numbers and strings of at most " + std::to_string(kMaxGmlTokenBytes) + " bytes");
        return false;
    }

    // igraph converts numbers with strtod and refuses any result out of range: subnormal ones (which
    // strtod flags although it returns them) as well as those beyond the largest double.
    void checkRange(const GmlToken& token) {
        // errno is reset first, since strtod sets it only on a range error and does not clear it
        // on success.
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(token.text.c_str(), &end);
        if (errno != ERANGE) return;
        // On underflow, strtod returns a value smaller than DBL_MIN in magnitude, and on overflow
        // it returns HUGE_VAL. For example, 1e-320 counts as small and 1e400 as large.
        const bool small = std::fabs(value) < DBL_MIN;
        setFault(scan, token.line,
                 "number " + quoted(token.text) + " is " +
                     (small ? "below the smallest normal double, 2.2250738585072014e-308, in magnitude"
                            : "beyond the largest double, 1.7976931348623157e308, in magnitude") +
                     ", which igraph's GML reader cannot hold",
                 small ? "0 or a number of magnitude at least 2.2250738585072014e-308"
                       : "a number of magnitude at most 1.7976931348623157e308");
    }

    // A reference, never a copy, so the lexer reads the caller's text as it stands.
    const std::string& text;
    GraphFileScan& scan;
    std::size_t at = 0;
    long long line = 1;
};

// Reads the text as key–value pairs. A value that opens a list pushes its key onto lists, and a
// ']' pops it. The pass ends at the first token that breaks this shape, leaving the error to
// igraph.
void scanGmlText(const std::string& text, const std::string& edgeAttribute, GraphFileScan& scan) {
    GmlLexer lexer(text, scan);
    std::vector<std::string> lists;  // the keys of the open lists, outermost first
    int graphs = 0;
    std::size_t nodes = 0, edges = 0;
    std::map<std::string, long long> seen;  // keys that matter in the current node or edge, with their lines
    for (;;) {
        const GmlToken key = lexer.next();
        // A ']' with no open list is not a key, so it ends the scan at the next check.
        if (key.kind == GmlToken::Kind::Close && !lists.empty()) {
            lists.pop_back();
            continue;
        }
        if (key.kind != GmlToken::Kind::Key) return;
        const GmlToken value = lexer.next();
        // A key followed by nothing, by a ']' or by a refused token ends the scan.
        if (value.kind == GmlToken::Kind::Other || value.kind == GmlToken::Kind::End ||
            value.kind == GmlToken::Kind::Close) {
            return;
        }
        const bool open = value.kind == GmlToken::Kind::Open;
        // Only a top-level graph list counts. Because of the &&, graphs is incremented only for
        // such a list.
        if (lists.empty() && key.text == "graph" && open && ++graphs == 2) {
            setFault(scan, key.line, "a second graph, which igraph does not read", "one graph per file");
        }
        // Only keys directly inside a node or edge list of the top-level graph are checked. Deeper
        // lists are not.
        const bool inElement = lists.size() == 2 && lists[0] == "graph" && (lists[1] == "node" || lists[1] == "edge");
        if (inElement) {
            const bool isEdge = lists[1] == "edge";
            const bool matters = isEdge ? !edgeAttribute.empty() && key.text == edgeAttribute : key.text == "label";
            if (matters) {
                // nodes and edges were incremented when this list opened, so the numbers are
                // 1-based: the first edge is "edge 1".
                const std::string element =
                    isEdge ? "edge " + std::to_string(edges) : "node " + std::to_string(nodes);
                // emplace keeps the line of the first value, which the message cites.
                const auto [at, isNew] = seen.emplace(key.text, key.line);
                if (!isNew) {
                    setFault(scan, key.line,
                             element + " has two values of " + quoted(key.text) + " (lines " +
                                 std::to_string(at->second) + " and " + std::to_string(key.line) +
                                 "), of which igraph keeps the last",
                             "one value per attribute");
                }
                if (isEdge && open) {
                    setFault(scan, key.line, element + ": " + quoted(key.text) + " is a list, which igraph drops",
                             "a number or a string");
                }
                // edges - 1 is the 0-based index of the current edge, matching what the GraphML
                // path records.
                if (isEdge && !open && roundsToOne(value.text)) scan.roundedToOne.push_back({edges - 1, value.text});
            }
        }
        if (open) {
            // A new node or edge starts a fresh set of seen keys.
            if (lists.size() == 1 && lists[0] == "graph" && (key.text == "node" || key.text == "edge")) {
                ++(key.text == "node" ? nodes : edges);
                seen.clear();
            }
            // Every list is pushed, not only node and edge lists, so a ']' always closes the
            // innermost one.
            lists.push_back(key.text);
        }
    }
}

}  // namespace

// Each call works on a fresh GraphFileScan, so no fault or id carries over between files.
GraphFileScan scanGraphML(const std::string& text, const std::string& edgeAttribute) {
    GraphFileScan scan;
    GraphMLScanner scanner(scan, edgeAttribute);
    scanner.run(text);
    return scan;
}

// Unlike the GraphML path, this path fills in neither nodeIds nor parseError.
GraphFileScan scanGML(const std::string& text, const std::string& edgeAttribute) {
    GraphFileScan scan;
    scanGmlText(text, edgeAttribute, scan);
    return scan;
}

}  // namespace tarnwick
