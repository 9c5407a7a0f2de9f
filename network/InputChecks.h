#pragma once
// The checks and message pieces that every way into a NetworkInput shares, so that a network read from a
// file and one handed over in memory are refused in the same words.

#include "tarnwick/NetworkFormats.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// "a failure probability q with 0 <= q <= 1" or "a probability p with 0 <= p <= 1".
std::string expectedProbability(bool failure);

// Why a value is no probability, or "" when it is one; shown is the value as the message writes it.
std::string probabilityFault(double value, const std::string& shown);

// "edge <e + 1> (\"<name of u>\" - \"<name of v>\")", names[id - 1] naming node id.
std::string edgeDescription(const std::vector<std::pair<int, int>>& edges, const std::vector<std::string>& names,
                            std::size_t e);

// The options that contradict each other, or one another and the format: throws InputOptionError with the
// first such contradiction, in a fixed order.
void checkOptions(const InputOptions& options, InputFormat format);

}  // namespace tarnwick
