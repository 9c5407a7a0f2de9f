#pragma once
// One pass of a problem text through everything a run does before and during sampling: the reader and
// its checks, the preparation of the network, a few Turnip samples and one small Split-Turnip estimate.
// The fuzz target feeds it arbitrary bytes; the regression test replays every input the fuzzer ever
// broke. Returns normally for every input; a refusal of the reader is a normal outcome.

#include <string>
#include <vector>

namespace tarnwick {

void exerciseProblemText(const std::string& text);

class Graph;
// The part after the reader, for a network read from any format.
void exerciseNetwork(const Graph& graph, const std::vector<int>& terminals);

}  // namespace tarnwick
