#pragma once
// The checks and message pieces that every way into a NetworkInput shares, so that a network read from a
// file and one handed over in memory are refused in the same words.

#include "tarnwick/NetworkFormats.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// Text from a file in double quotes for a one-line message: tabs, line ends, other control characters
// and bytes of 0x80 and above are written as escapes (\t, \r, \n, \xNN), quotes and backslashes escaped.
std::string quotedText(const std::string& text);

// "a failure probability q with 0 <= q <= 1" or "a probability p with 0 <= p <= 1".
std::string expectedProbability(bool failure);

// Why a value is no probability, or "" when it is one; shown is the value as the message writes it.
std::string probabilityFault(double value, const std::string& shown);

// "edge <e + 1> (\"<name of u>\" - \"<name of v>\")", names[id - 1] naming node id.
std::string edgeDescription(const std::vector<std::pair<int, int>>& edges, const std::vector<std::string>& names,
                            std::size_t e);

// A directed network read as undirected: every arc becomes an edge, which is faithful only where no two
// arcs join the same nodes in opposite directions. Two opposite arcs usually model one link (its two
// directions, as a directed copy of an undirected graph has them), and as two parallel edges they would
// make the link fail only when both fail (q^2 where the network means q). Returns why the first such pair
// cannot be read ("the graph is directed, and edge 3 (...) and edge 1 (...) are opposite arcs, ..."), or
// "" when there is none.
std::string oppositeArcsFault(const std::vector<std::pair<int, int>>& edges, const std::vector<std::string>& names);

// The note that goes with a directed network read as undirected: "the graph is directed; its m arcs are
// read as undirected edges".
std::string directedNote(std::size_t arcs);

// The options that contradict each other, or one another and the format: throws InputOptionError with the
// first such contradiction, in a fixed order.
void checkOptions(const InputOptions& options, InputFormat format);

}  // namespace tarnwick
