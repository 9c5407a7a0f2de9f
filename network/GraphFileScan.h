#pragma once
// A pass over a GraphML or GML text before igraph reads it, for what igraph's readers would drop, merge,
// invent or choose without a word, and for what would make them slow or fail with a message that names
// nothing the user wrote:
// - GraphML: a <hyperedge> (dropped), a graph nested in a node or an edge (its nodes and edges vanish),
//   a second top-level graph (only the first is read), a node id declared twice (the nodes are merged),
//   an edge to a node the file never declares (igraph creates it), an edge whose directed attribute
//   differs from the graph's edgedefault (igraph follows edgedefault), and a value given twice where the
//   network depends on it (two <data> of one key in an element, two keys with one attr.name): the edge
//   attribute asked for and the node label; an attribute value, text or comment longer than
//   kMaxGraphMLValueBytes, and an entity that the parser leaves unexpanded (igraph reads no text there).
// - GML: a second top-level graph (dropped), an edge attribute asked for or a node label given twice in
//   one element (the last wins), an edge attribute asked for that is a list (igraph ignores lists), a
//   token longer than kMaxGmlTokenBytes (igraph's lexer takes time quadratic in a token's length: a 4 MB
//   label costs it 20 s), and a real number that igraph's lexer refuses as out of range without saying
//   which (a subnormal such as 1e-320, or one beyond the largest double), and a number run into a
//   letter, such as 0.5p, which igraph's lexer splits into a number and a key the scan would not see.
// The scan also collects what the network needs from the text itself: the GraphML <node id> strings in
// igraph's vertex order (igraph drops them where the file declares a node attribute "id" of its own)
// and the edges whose probability, as written, reads as exactly 1 (see roundsToOne).

#include "network/ProbabilityText.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

constexpr std::size_t kMaxGmlTokenBytes = std::size_t{1} << 16;
// The longest GraphML attribute value, text, comment or processing instruction let through: igraph
// spends 20 to 120 s of CPU on one of 16 to 32 MiB, which the scan itself reads in milliseconds.
constexpr std::size_t kMaxGraphMLValueBytes = std::size_t{1} << 16;

// Something the file holds that cannot be read faithfully: the line (0 when unknown), what was found and
// what was expected, for a refusal in the readers' shape.
struct ScanFault {
    long long line = 0;
    std::string what;
    std::string expected;
};

struct GraphFileScan {
    std::optional<ScanFault> fault;  // the first one found
    // GraphML: libxml2's reason where the scan could not parse the text (igraph, on the same parser,
    // usually says the same, and its message is the one shown); empty otherwise.
    std::string parseError;
    std::vector<std::string> nodeIds;  // GraphML: <node id> in order of first mention, igraph's vertex order
    std::vector<RoundedValue> roundedToOne;
};

// edgeAttribute: the edge attribute that holds the probabilities ("" when none is asked for).
GraphFileScan scanGraphML(const std::string& text, const std::string& edgeAttribute);
GraphFileScan scanGML(const std::string& text, const std::string& edgeAttribute);

}  // namespace tarnwick
