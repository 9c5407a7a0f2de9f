#pragma once
// The reliability polynomial of a network whose edges all fail with one probability q:
//   U(q) = sum over i of N_i q^i (1 - q)^(m - i),
// N_i the number of sets of i edges (of all m, self-loops and edges no terminal reaches included) whose
// failure alone leaves the terminals apart, counted exactly (the counts reach 2^m).

#include "tarnwick/Exact.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Stop.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

struct PolynomialSettings {
    // The live states allowed (as for exactUnreliability); a state carries one count per number of
    // failed edges, up to m + 1 of them, so each counts for 1 + (m + 1) / 4 states.
    std::size_t exactLimit = kDefaultExactStateLimit;
    StopToken stop;
};

struct PolynomialResult {
    // N_0 .. N_m in decimal, exactly.
    std::vector<std::string> failureSets;
    // ln N_i (minus infinity for N_i = 0), to evaluate U(q) in double.
    std::vector<double> logFailureSets;
    int frontierWidth = 0;
    std::size_t peakStates = 0;
    double cpuSeconds = 0.0;
    double elapsedSeconds = 0.0;

    std::size_t edgeCount() const { return failureSets.empty() ? 0 : failureSets.size() - 1; }
    // U(q) in double: the terms are positive and each is formed from its logarithm, so the result has a
    // relative error of a few roundings per term for every q in [0, 1].
    double unreliability(double q) const;
};

// The failure probability q that every edge of graph has, when they share one with 0 < q < 1: the q at
// which the polynomial gives the graph's own U.
std::optional<double> commonFailureProbability(const Graph& graph);

// Why these settings cannot run, in the command line's words (a state limit below 1); nothing when they
// can. reliabilityPolynomial throws std::invalid_argument with it.
std::optional<std::string> settingsRefusal(const PolynomialSettings& settings);

// The polynomial of graph with these terminals (ids 1..n); the graph's probabilities are not used.
// Throws std::invalid_argument for settings out of range or a terminal that is not a node,
// ExactLimitError when more states would be needed than allowed (before they are allocated), and
// Interrupted soon after the stop token fires.
PolynomialResult reliabilityPolynomial(const Graph& graph, const std::vector<int>& terminals,
                                       const PolynomialSettings& settings);

}  // namespace tarnwick
