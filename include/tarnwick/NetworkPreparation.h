#pragma once
// The step between reading a problem file and sampling: the estimators never see an edge that cannot
// fail (p = 1) or one that never works (p = 0), they are told when the answer needs no sampling, and
// (unless asked not to) they sample a smaller network of exactly the same unreliability, in which the
// parts that a closed formula settles -- series chains, parallel bundles, dangling trees, components
// without a terminal, self-loops -- have been replaced by what they amount to.

#include "tarnwick/Graph.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

enum class TerminalStatus {
    Separable,     // some edge failures separate the terminals: the estimators sample
    AlwaysJoined,  // one terminal, or all terminals in one node after contraction: unreliability 0
    NeverJoined    // the edges of positive probability cannot join the terminals: unreliability 1
};

// What the estimators sample: edges with 0 < p < 1 only, nodes numbered 1..n without gaps.
struct PreparedNetwork {
    Graph graph;
    std::vector<int> terminals;
    TerminalStatus status = TerminalStatus::Separable;

    // The size of the prepared network; terminalCount counts distinct terminal nodes.
    std::size_t nodeCount = 0;
    std::size_t edgeCount = 0;
    std::size_t terminalCount = 0;

    // How often each step applied: each edge merged into a parallel one counts once, and so does each
    // non-terminal node of degree 2 replaced in series.
    std::size_t contractedEdges = 0;    // p = 1: its endpoints became one node
    std::size_t removedEdges = 0;       // p = 0, or a reduced edge whose p underflowed to 0
    std::size_t droppedComponents = 0;  // connected components without a terminal, with all they hold
    std::size_t removedSelfLoops = 0;
    std::size_t prunedNodes = 0;       // non-terminal nodes in dangling trees or in cycles hanging at one node
    std::size_t parallelMerges = 0;    // two edges between the same nodes became one
    std::size_t seriesReductions = 0;  // a non-terminal node of degree 2 and its two edges became one edge
};

// Contracts every edge with p = 1 (its endpoints become one node; nodes are renumbered 1..n' in order of
// their smallest original id; terminals are mapped), removes every edge with p = 0 and classifies the
// terminals. The input must have passed the checks of the readers (ids in 1..n, 0 <= p <= 1,
// at least one terminal).
//
// With reduce, the network is then reduced to a fixed point: components without a terminal and
// self-loops go, non-terminal nodes of degree 1 are pruned, parallel edges merge (q = q1 q2) and every
// non-terminal node of degree 2 is replaced by one edge between its neighbours (q = q1 + q2 p1). The
// result has no self-loop, no parallel edges and no non-terminal node of degree below 3; its nodes are
// renumbered 1..n' in the order of their ids before reduction, its edges keep the order of the first
// file position each stands for. If some edge left stands for several of the input's, every edge
// carries its q (see Graph::setFailureProbabilities); otherwise the probabilities are those of the
// input, bit for bit, in the input's form. Without reduce the result is the contraction alone.
PreparedNetwork prepareNetwork(const Graph& graph, const std::vector<int>& terminals, bool reduce = true);

// The network given that the edges of failed are down and those of working are up (edge indices 0..m-1 in
// file order). The edges fail independently, so conditioning on an edge's state is fixing it:
// U(G | e down) = U(G with q_e = 1), in which e never works and prepareNetwork removes it, and
// U(G | e up) = U(G with q_e = 0), in which e never fails and is contracted. Every edge then carries its
// failure probability (the others' as before, see Graph::failureProbability). Throws
// std::invalid_argument for an index out of range or in both lists.
Graph conditionedGraph(const Graph& graph, const std::vector<std::size_t>& failed,
                       const std::vector<std::size_t>& working);

}  // namespace tarnwick
