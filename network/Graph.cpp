// The network's own checks and the edge rates taken from whichever of p and q was given.

#include "tarnwick/Graph.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick {

namespace {

// A probability of the library's input: a number in [0, 1] (NaN compares false and is refused too).
void checkProbabilities(const std::vector<double>& values, std::size_t edgeCount, const char* what) {
    if (values.size() != edgeCount) {
        throw std::invalid_argument(std::string("Graph: ") + std::to_string(values.size()) + " " + what +
                                    " for " + std::to_string(edgeCount) + " edges; expected one per edge");
    }
    for (std::size_t e = 0; e < values.size(); ++e) {
        if (!(values[e] >= 0.0 && values[e] <= 1.0)) {
            std::ostringstream text;
            text.precision(17);
            text << "Graph: edge " << e + 1 << " has " << what << " " << values[e] << "; expected a number in [0, 1]";
            throw std::invalid_argument(text.str());
        }
    }
}

}  // namespace

// The estimators index per-node tables by the endpoints and take -ln(1 - p) of every probability, so a
// network built in memory is held to what the readers guarantee: nodes 1..n, endpoints among them, one
// probability in [0, 1] per edge.
Graph::Graph(std::vector<int> nodeIds, std::vector<std::pair<int, int>> edgeList,
             std::vector<double> workingProbabilities)
    : nodes(std::move(nodeIds)), edges(std::move(edgeList)), probabilities(std::move(workingProbabilities)) {
    for (std::size_t v = 0; v < nodes.size(); ++v) {
        if (static_cast<std::size_t>(nodes[v]) != v + 1 || nodes[v] <= 0) {
            throw std::invalid_argument("Graph: node " + std::to_string(v + 1) + " has id " + std::to_string(nodes[v]) +
                                        "; expected the ids 1.." + std::to_string(nodes.size()) + " in order");
        }
    }
    const long long n = static_cast<long long>(nodes.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        for (int end : {edges[e].first, edges[e].second}) {
            if (end < 1 || end > n) {
                throw std::invalid_argument("Graph: edge " + std::to_string(e + 1) + " (" +
                                            std::to_string(edges[e].first) + " - " + std::to_string(edges[e].second) +
                                            ") has endpoint " + std::to_string(end) + "; expected a node id in 1.." +
                                            std::to_string(n));
            }
        }
    }
    checkProbabilities(probabilities, edges.size(), "probability p");
}

void Graph::setFailureProbabilities(std::vector<double> q) {
    checkProbabilities(q, edges.size(), "failure probability q");
    failureProbabilities = std::move(q);
    probabilities.resize(failureProbabilities.size());
    for (std::size_t e = 0; e < failureProbabilities.size(); ++e) probabilities[e] = 1.0 - failureProbabilities[e];
}

void Graph::setComplementaryProbabilities(std::vector<double> p, std::vector<double> q) {
    checkProbabilities(p, edges.size(), "probability p");
    checkProbabilities(q, edges.size(), "failure probability q");
    // Each of p and q is within a few units of rounding of its true value, so their sum is 1 to about
    // 1e-16; a sum further off is two vectors that do not belong together (swapped, or misaligned).
    for (std::size_t e = 0; e < p.size(); ++e) {
        if (!(std::fabs(p[e] + q[e] - 1.0) <= 1e-12)) {
            std::ostringstream text;
            text.precision(17);
            text << "Graph: edge " << e + 1 << " has p " << p[e] << " and q " << q[e] << "; expected p + q = 1";
            throw std::invalid_argument(text.str());
        }
    }
    probabilities = std::move(p);
    failureProbabilities = std::move(q);
}

double Graph::failureProbability(std::size_t e) const {
    return failureProbabilities.empty() ? 1.0 - probabilities[e] : failureProbabilities[e];
}

bool Graph::alwaysWorks(std::size_t e) const {
    return failureProbabilities.empty() ? probabilities[e] >= 1.0 : failureProbabilities[e] <= 0.0;
}

// p is either given or 1 - q, which is 0 exactly where q = 1: p decides in every case, and it alone can
// tell an edge with p = 1e-30 from one that never works.
bool Graph::neverWorks(std::size_t e) const { return probabilities[e] <= 0.0; }

// From p, lambda = -log1p(-p): the same value wherever 1 - p is exact, but for p below about 1e-16 the
// difference 1 - p rounds to 1 and log(1 - p) to 0 (an edge that is never born), while log1p keeps the
// full relative accuracy, lambda = p + p^2/2 + .... From a given q below 1/2, lambda = -log(q) has full
// relative accuracy however small q is, where 1 - q may have rounded to 1; above 1/2, p = 1 - q is exact
// (Sterbenz), or p was formed beside q with its own full accuracy, and the log1p form serves again.
double Graph::rate(std::size_t e) const {
    if (!failureProbabilities.empty() && failureProbabilities[e] < 0.5) return -std::log(failureProbabilities[e]);
    return -std::log1p(-probabilities[e]);
}

std::vector<double> Graph::rates() const {
    std::vector<double> lambda(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) lambda[e] = rate(e);
    return lambda;
}

}  // namespace tarnwick
