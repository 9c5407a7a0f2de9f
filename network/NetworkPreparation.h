#pragma once
// The step between reading a problem file and sampling: the estimators never see an edge that cannot
// fail (p = 1) or one that never works (p = 0), and they are told when the answer needs no sampling.

#include "network/Graph.h"

#include <vector>

enum class TerminalStatus {
    Separable,      // some edge failures separate the terminals: the estimators sample
    AlwaysJoined,   // one terminal, or all terminals in one node after contraction: unreliability 0
    NeverJoined     // the edges of positive probability cannot join the terminals: unreliability 1
};

// What the estimators sample: edges with 0 < p < 1 only, nodes numbered 1..n without gaps.
struct PreparedNetwork {
    Graph graph;
    std::vector<int> terminals;
    TerminalStatus status = TerminalStatus::Separable;
};

// Contracts every edge with p = 1 (its endpoints become one node; nodes are renumbered 1..n' in order of
// their smallest original id; terminals are mapped), removes every edge with p = 0 and classifies the
// terminals. The input must have passed the checks of Graph::readProblemFile (ids in 1..n, 0 <= p <= 1,
// at least one terminal).
PreparedNetwork prepareNetwork(const Graph& graph, const std::vector<int>& terminals);
