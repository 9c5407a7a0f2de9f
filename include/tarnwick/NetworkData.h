#pragma once
// A network handed over in memory by a host program (a Python graph, a pair of arrays) instead of a
// file. It ends in the same NetworkInput as every file format, under the same rules: one value per edge
// or one for all (InputOptions::p, InputOptions::q), failure probabilities kept as given, and the same
// refusals in the same words, with the host's description of the network where a file would be named.

#include "tarnwick/NetworkFormats.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

struct NetworkData {
    // Node id v (1..n) is known to the user as nodeNames[v - 1]; n is the size.
    std::vector<std::string> nodeNames;
    // Endpoint ids in 1..n; parallel edges and self-loops are kept.
    std::vector<std::pair<int, int>> edges;
    // One value per edge: q where failureProbabilities, else p. Not-a-number stands for an edge without a
    // value. Ignored, and may be empty, when the options give one value for every edge.
    std::vector<double> values;
    bool failureProbabilities = true;
    // The name under which the values were found (an edge attribute), for messages.
    std::string valueName = "q";
    // Terminal ids in 1..n, repeats kept; replaced by every node when the options say allTerminal.
    std::vector<int> terminals;
    // The edges are arcs (u, v) of a directed graph: read as undirected edges, as a directed file is, so
    // two opposite arcs are refused and otherwise the NetworkInput carries a warning.
    bool directed = false;
};

// Builds the NetworkInput of the data. Of the options, p, q and allTerminal apply; names of terminals,
// attributes and a format belong to files and must be absent. Throws InputOptionError as readNetwork
// does for contradictory options (--p with --q, a value outside [0, 1], terminals with allTerminal) and
// for a network without terminals, and ProblemFileError, "Error in network <source>: ...; expected ...",
// for an endpoint outside 1..n, a network without edges, an edge without a probability or with one
// outside [0, 1], or opposite arcs of a directed network. Warnings, "Warning for network <source>: ...",
// go into the NetworkInput's warnings.
NetworkInput networkFromData(NetworkData data, const InputOptions& options, const std::string& source);

}  // namespace tarnwick
