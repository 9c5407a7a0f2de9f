#pragma once
// A network: node ids 1..n, the edges in order and the probability that each edge works. The readers
// (NetworkFormats.h) and the in-memory hand-over (NetworkData.h) build it once, checked; it is read-only
// afterwards and the estimators copy what they need from it.
//
// An edge's probability may also be known by its failure probability q. Where q was given (and only
// there) it is kept beside p: a q of 1e-17 is exactly representable, its complement is not (it rounds to
// p = 1), so every decision and every rate that depends on a small q is taken from q itself. The same
// holds the other way for a small p (an edge formed from a chain of edges with p = 3e-18 has p = 9e-36,
// whose q rounds to 1), so p is kept as given or formed and decides whether the edge can ever work.

#include <cstddef>
#include <utility>
#include <vector>

namespace tarnwick {

class Graph {
public:
    Graph() = default;
    // A network built in memory: nodes are the ids 1..n in order, every endpoint is one of them and
    // probabilities holds one working probability in [0, 1] per edge; otherwise std::invalid_argument
    // (the estimators index tables by the endpoints and would read out of bounds).
    Graph(std::vector<int> nodes, std::vector<std::pair<int, int>> edges, std::vector<double> probabilities);

    const std::vector<int>& getNodes() const { return nodes; }
    const std::vector<std::pair<int, int>>& getEdges() const { return edges; }
    const std::vector<double>& getProbabilities() const { return probabilities; }
    // The failure probabilities as given, one per edge, or empty when every edge was given by p.
    const std::vector<double>& getFailureProbabilities() const { return failureProbabilities; }

    // Gives every edge by its failure probability: q is kept and p becomes 1 - q. One q in [0, 1] per
    // edge, else std::invalid_argument.
    void setFailureProbabilities(std::vector<double> q);
    // Gives every edge by both complements, each with its own full relative accuracy (as the network
    // preparation forms them from positive terms): both are kept as given. One p and one q in [0, 1] per
    // edge with p + q = 1 to within 1e-12, else std::invalid_argument.
    void setComplementaryProbabilities(std::vector<double> p, std::vector<double> q);

    // q of edge e: as given, or 1 - p.
    double failureProbability(std::size_t e) const;
    // The edge never fails (q = 0) or never works (p = 0), decided on the value that was given (p and q
    // both, where both were).
    bool alwaysWorks(std::size_t e) const;
    bool neverWorks(std::size_t e) const;
    // The birth rate lambda = -ln(1 - p) = -ln(q) of the evolution process, so that the edge is born
    // before time 1 with probability p; infinite for q = 0, 0 for p = 0.
    double rate(std::size_t e) const;
    // rate(e) of every edge, in edge order.
    std::vector<double> rates() const;

private:
    std::vector<int> nodes;
    std::vector<std::pair<int, int>> edges;
    std::vector<double> probabilities;
    std::vector<double> failureProbabilities;
};

}  // namespace tarnwick
