#pragma once
// GraphML and GML files, parsed by igraph's C library and turned at once into plain values: the node
// count, the edges, and the few attributes the network needs (node "label" and "id", and the one edge
// attribute that holds the probabilities). Nothing of igraph outlives the call, so the rest of Tarnwick
// neither includes its headers nor depends on its process-wide handlers.

#include "tools/Decimal.h"
#include "network/GraphFileScan.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// The values of one attribute, one per node or per edge in file order, of the type the file declares
// (GraphML attr.type) or igraph infers (GML: numbers unless some element holds a string).
struct AttributeColumn {
    enum class Kind { Numeric, Text, Boolean };
    Kind kind = Kind::Text;
    std::vector<double> numbers;     // Numeric: NaN where an element has no value
    std::vector<std::string> texts;  // Text: "" where an element has no value
    std::vector<bool> flags;         // Boolean

    // The value of element i as text: numbers in their shortest exact form, "" for no value.
    std::string text(std::size_t i) const;
};

struct GraphFileContents {
    std::size_t nodeCount = 0;
    std::vector<std::pair<int, int>> edges;       // endpoints 1..nodeCount, in file order
    std::optional<AttributeColumn> labels;        // node attribute "label", where the file has it
    std::optional<AttributeColumn> ids;           // GraphML <node id> strings, GML node ids
    std::vector<std::string> edgeAttributeNames;  // every edge attribute of the file, sorted
    std::optional<AttributeColumn> edgeValues;    // the edge attribute asked for, where the file has it
    std::optional<AttributeColumn> edgeIds;       // edge attribute "id" (the Topology Zoo's "e60"), where present
    bool directed = false;                        // edges are arcs: first endpoint source, second target
    std::vector<RoundedValue> roundedToOne;       // edge values that, as written, read as exactly 1
    std::vector<std::string> warnings;            // igraph's own warnings, as it words them
};

// The most a GraphML or GML file may hold: it is read into memory whole before igraph parses it.
constexpr std::size_t kMaxGraphFileBytes = std::size_t{1} << 30;

enum class GraphFileKind { GraphML, GML };

// Reads the whole input (fileName only names it in messages), checks it with the scan of
// GraphFileScan.h and has igraph parse it. Throws ProblemFileError "Error in problem file <name>[, line
// L]: <what>; expected <what was expected>" for what the scan refuses, for an empty file, and for one
// that igraph refuses, with igraph's reason (and the warnings igraph gave before it) and "expected a
// well-formed GraphML (GML) file"; the line is there when the reason names one.
GraphFileContents readGraphFile(std::istream& in, const std::string& fileName, GraphFileKind kind,
                                const std::string& edgeAttribute);


}  // namespace tarnwick
