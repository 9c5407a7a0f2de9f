#pragma once
// GraphML and GML files, parsed by igraph's C library and turned at once into plain values: the node
// count, the edges, and the few attributes the network needs (node "label" and "id", and the one edge
// attribute that holds the probabilities). Nothing of igraph outlives the call, so the rest of Tarnwick
// neither includes its headers nor depends on its process-wide handlers.

#include "tools/Decimal.h"

#include <cstddef>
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
    std::optional<AttributeColumn> ids;           // node attribute "id": GraphML <node id> or GML id
    std::vector<std::string> edgeAttributeNames;  // every edge attribute of the file, sorted
    std::optional<AttributeColumn> edgeValues;    // the edge attribute asked for, where the file has it
    std::vector<std::string> warnings;            // igraph's own warnings, as it words them
};

enum class GraphFileKind { GraphML, GML };

// Throws ProblemFileError("Error in openening file", false) for a file that cannot be opened or read, and
// "Error in problem file <name>[, line L]: <igraph's reason>; expected a well-formed GraphML (GML) file"
// for one that igraph refuses; the line is there when igraph's reason names one.
GraphFileContents readGraphFile(const std::string& fileName, GraphFileKind kind, const std::string& edgeAttribute);


}  // namespace tarnwick
