#pragma once
// The order in which the frontier evaluator takes the edges. After the first k edges of an order have
// been decided, the only nodes whose state still matters are the frontier: nodes that have met a decided
// edge and still have an undecided one. The evaluator's states are partitions of the frontier, and the
// number of non-crossing partitions of w nodes alone is the Catalan number C_w ~ 4^w / w^1.5, so the
// frontier width w decides whether an exact answer is affordable at all. Finding the order of least
// maximum width is the NP-hard vertex-separation (pathwidth) problem; the heuristics here try a few
// node orders and keep the best.
//
// Node orders become edge orders one way throughout: node v is introduced at its position, and all edges
// from v to nodes introduced earlier are taken right then (parallel edges together). A node then sits on
// the frontier from its first edge to its last.

#include <cstddef>
#include <utility>
#include <vector>

namespace tarnwick {

struct FrontierProfile {
    // The largest number of nodes on the frontier while an edge is decided (its endpoints counted).
    int maxWidth = 0;
    // Sum over the edges of 4^width (width capped at 500): the growth of the state count, so that of
    // two orders of equal maximum width the one that stays narrow for longer is preferred.
    double cost = 0.0;
};

// The profile of taking the edges in the given order (a sequence of edge indices; node ids 1..nodeCount).
FrontierProfile frontierProfile(int nodeCount, const std::vector<std::pair<int, int>>& edges,
                                const std::vector<std::size_t>& order);

// A permutation of 0..edges.size()-1 with a small maximum frontier width: the best, by (maxWidth, cost),
// of the identity node order, Cuthill-McKee breadth-first orders and greedy least-width growth from
// several start nodes. The edges must not be self-loops. Deterministic: the number of candidates tried is
// bounded by a count of elementary steps, never by time.
std::vector<std::size_t> frontierEdgeOrder(int nodeCount, const std::vector<std::pair<int, int>>& edges);

}  // namespace tarnwick
