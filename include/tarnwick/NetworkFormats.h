#pragma once
// Networks from files that other tools write: GraphML and GML (as the Internet Topology Zoo publishes
// them, read through igraph) and named edge lists, besides Tarnwick's own problem format. Every reader
// ends in the same NetworkInput: the Graph with nodes 1..n, the terminal ids and the name by which the
// user knows each node, so that the estimators never learn where a network came from.
//
// Such files carry no reliability data of their own, or carry it under a name of the user's choosing,
// and name their nodes by text rather than by 1..n. So the options say where the edge probabilities
// come from (an attribute, a field, or one value for every edge), whether they are failure
// probabilities q, and which nodes are terminals. A failure probability is kept as given all the way
// into the edge rate -ln(q): a q of 1e-17 has no complement in double precision (1 - q rounds to 1).
//
// Refusals are one line each, in the own reader's shape: ProblemFileError for what the file holds
// (and for terminals that name no node, which only the file can decide), InputOptionError for options
// that contradict each other whatever the file holds.

#include "tarnwick/Graph.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// A problem file that no estimator can handle, or that cannot be opened. It carries the whole line the
// driver prints: "Error in problem file <name>[, line <L>]: <what is wrong>; expected <what was
// expected>"; a file that cannot be opened carries "Error in openening file", its name and the system's
// reason (see cannotOpen).
class ProblemFileError : public std::runtime_error {
public:
    explicit ProblemFileError(std::string message, bool endsLine = true)
        : std::runtime_error(std::move(message)), lineEnd(endsLine) {}
    // The one shape of a refusal of a file's content: "Error in problem file <name>[, line <L>]: <what is
    // wrong>; expected <what was expected>" (no line part for line <= 0).
    static ProblemFileError at(const std::string& fileName, long long line, const std::string& what,
                               const std::string& expected);
    // A file that cannot be opened or read at all: "Error in openening file \"<name>\": <the system's
    // reason>" (No such file or directory, Permission denied, Is a directory), endsLine() false.
    static ProblemFileError cannotOpen(const std::string& fileName);
    std::string message() const { return what(); }
    // False for a file that cannot be opened (cannotOpen), whose message has always stood apart.
    bool endsLine() const { return lineEnd; }

private:
    bool lineEnd;
};

enum class InputFormat { Tarnwick, GraphML, GML, EdgeList };

// Options that contradict each other or a value outside its range: "Error in input options: <what was
// found>; expected <what was expected>", one line, without a line end.
class InputOptionError : public std::runtime_error {
public:
    explicit InputOptionError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

struct InputOptions {
    // --input-format; absent: by the file's extension, ignoring case: .graphml and .xml are GraphML,
    // .gml is GML, .edges, .edgelist and .el are edge lists, anything else is the own format.
    std::optional<InputFormat> format;
    // --p-attribute NAME / --q-attribute NAME: the GraphML or GML edge attribute that holds p, or q.
    std::string pAttribute, qAttribute;
    // --p P / --q Q: one value for every edge, in place of whatever the file gives.
    std::optional<double> p, q;
    // The --p value as written, where the caller has it: a text below 1 that reads as exactly 1 (such as
    // 0.99999999999999999) is warned as a file's p is, since it makes every edge one that never fails.
    std::string pText;
    // --failure-probabilities: the own format's fourth field and the edge list's third field are q.
    bool failureProbabilities = false;
    // --terminals a,b,c: node ids for the own format (replacing its T lines), node names otherwise.
    std::vector<std::string> terminals;
    // --all-terminal: every node is a terminal (replacing the own format's T lines).
    bool allTerminal = false;
};

struct NetworkInput {
    // Nodes 1..n in file order (own format: its ids), edges in file order with parallel edges and
    // self-loops kept. Where failure probabilities were given, the Graph carries them
    // (Graph::getFailureProbabilities non-empty) and p = 1 - q beside them.
    Graph graph;
    std::vector<int> terminals;          // ids 1..n, in the order given, repeats kept
    std::vector<std::string> nodeNames;  // nodeNames[id - 1]: the name the user knows the node by
    // edgeIds[e]: the file's own name of edge e (the GraphML or GML edge attribute "id"), "" where an edge
    // has none; empty when the file names no edge.
    std::vector<std::string> edgeIds;
    // The edges the network is conditioned on (conditionOnEdges): down (failedEdges) or up (workingEdges),
    // 0-based in file order, as named; empty: none.
    std::vector<std::size_t> failedEdges, workingEdges;
    // One line each, "Warning for problem file <name>: ...", for the caller to print where it prints
    // messages; nothing is written to any stream by the readers.
    std::vector<std::string> warnings;
};

// The format the options choose, or the one the file's extension implies.
InputFormat inputFormatFor(const std::string& fileName, const std::optional<InputFormat>& format);

// The format named on a command line: "tarnwick", "graphml", "gml" or "edgelist", ignoring case;
// nothing for any other text.
std::optional<InputFormat> parseInputFormat(const std::string& name);

// The names of a comma-separated list as --terminals gives them: "a,b" is {"a", "b"}, empty names kept
// (they name no node and are refused as such). A name in double quotes may hold commas, with "" for a
// quote in it, as in CSV: "\"Washington, DC\",Chicago" is {"Washington, DC", "Chicago"}; a name that does
// not begin with a quote is taken as written. Blanks (spaces, tabs) around a name are dropped:
// "New York, Chicago" is {"New York", "Chicago"}; a name with blanks at its ends is written in quotes.
// Throws InputOptionError for a quote that does not end or text after a closing quote.
std::vector<std::string> splitNameList(const std::string& list);

// Reads the network in the format the options choose and applies the options. Throws InputOptionError
// for contradictory options (before the file is opened), ProblemFileError("Error in openening file",
// false) for a file that cannot be opened, and ProblemFileError with one line for everything else.
//
// Own format: read with all its rules; --terminals (ids) and --all-terminal
// replace the T lines (which are still checked, and may then be missing); --failure-probabilities takes
// the fourth field as q, exactly as written.
// GraphML and GML: nodes 1..n in file order, directed graphs read as undirected. A terminal name is
// matched against the node labels first and only when no label equals it against the node ids (the
// GraphML <node id>, or the file's own node attribute "id" where it declares one, since igraph then keeps
// that attribute; the GML id); a name that matches several labels (or, failing a label, several ids) is
// refused with the ids of the nodes it matches. nodeNames: the label where it is present and unique,
// else the id, else the number 1..n.
// Edge lists: "u v [p]" per line, names any text without blanks, tabs or '#'; nodes numbered in order of
// first appearance.
NetworkInput readNetwork(const std::string& fileName, const InputOptions& options);
// The same from a stream that is open already (the fuzz targets read from memory); the format comes from
// options.format, else from fileName's extension, and fileName names the input in messages.
NetworkInput readNetwork(std::istream& in, const std::string& fileName, const InputOptions& options);

// Conditions the network as read on edges being down (fail: they never work) or up (work: they always
// work), as the command line's --fail and --work do, and keeps them in failedEdges and workingEdges. Each
// item names one edge: a whole number is its number 1..m in file order, as --list-edges prints it; any
// other text the file's own edge id (the GraphML or GML edge "id", edgeIds). A number that is also the id
// of another edge is refused as ambiguous. Blanks around an item are dropped. Nothing (nullopt) leaves
// the list out. Throws InputOptionError in the command line's words: an item that names no edge (with
// the closest ids where the file has them), an empty list, an edge both down and up.
void conditionOnEdges(NetworkInput& read, const std::optional<std::vector<std::string>>& fail,
                      const std::optional<std::vector<std::string>>& work);

// Edges (0-based) as records write them: their numbers from 1, blank-separated ("3 17"); "" for none.
std::string edgeNumbersText(const std::vector<std::size_t>& edges);

// Writes the network in the own format so that readNetwork reads back the same nodes, edges,
// probabilities and terminals. Every value is written in the shortest form that strtod turns back into
// the same double. Where the Graph carries failure probabilities, the fourth field of every edge line is
// q, as a line "probabilities q" tells the reader. Node names go into comment lines. A node without any edge, which the own format
// cannot list, is written as a self-loop that never works (p = 0, or q = 1): it keeps the node's id and
// changes no connection.
void writeTarnwickFormat(std::ostream& out, const NetworkInput& input);

}  // namespace tarnwick
