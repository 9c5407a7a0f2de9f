// The public polynomial: the GMP counts of the frontier program, handed out as decimal text and
// logarithms so that clients need neither GMP nor Boost.

#include "tarnwick/Polynomial.h"

#include "exact/ReliabilityCurve.h"
#include "exact/ReliabilityPolynomial.h"
#include "run/ExactWeight.h"
#include "tools/Clock.h"

#include <gmp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnwick {

double PolynomialResult::unreliability(double q) const {
    const std::size_t m = edgeCount();
    // Term i = N_i q^i (1 - q)^(m - i) = exp(ln N_i + i ln q + (m - i) ln(1 - q)), so that counts beyond
    // the range of a double still work.
    double sum = 0.0;
    const double logQ = std::log(q);
    const double logP = std::log1p(-q);
    for (std::size_t i = 0; i < logFailureSets.size(); ++i) {
        if (std::isinf(logFailureSets[i])) continue;
        // 0 * log(0) counts as 1 at q = 0 or q = 1.
        if ((q == 0.0 && i > 0) || (q == 1.0 && i < m)) continue;
        const double logTerm = logFailureSets[i] + (i > 0 ? static_cast<double>(i) * logQ : 0.0) +
                               (i < m ? static_cast<double>(m - i) * logP : 0.0);
        sum += std::exp(logTerm);
    }
    return sum;
}

std::optional<double> commonFailureProbability(const Graph& graph) {
    const CurveEdges edges = curveEdgesOf(graph);
    if (edges.exponents.empty() && edges.reference > 0.0) return edges.reference;
    return std::nullopt;
}

std::optional<std::string> settingsRefusal(const PolynomialSettings& settings) {
    return exactLimitRefusal(static_cast<long long>(std::min<std::size_t>(settings.exactLimit, LLONG_MAX)));
}

PolynomialResult reliabilityPolynomial(const Graph& graph, const std::vector<int>& terminals,
                                       const PolynomialSettings& settings) {
    if (const std::optional<std::string> refusal = settingsRefusal(settings)) throw std::invalid_argument(*refusal);
    const RunTimer timer;
    const std::size_t m = graph.getEdges().size();
    // A state carries up to m + 1 counts in each of two tables, each an mpz (16 bytes) with its limbs
    // on the heap (16 or more): 64 bytes per count beside the state's own 128.
    // The counts have no estimate: a refusal names the larger limit.
    const ReliabilityPolynomial counts = withWeightedLimit(
        settings.exactLimit, 1.0 + static_cast<double>(m + 1) / 2.0,
        [&](std::size_t limit) { return failureSetCounts(graph, terminals, limit, settings.stop); }, false);
    PolynomialResult result;
    result.frontierWidth = counts.frontierWidth;
    result.peakStates = counts.peakStates;
    for (const boost::multiprecision::mpz_int& n : counts.failureSets) {
        result.failureSets.push_back(n.str());
        if (n.is_zero()) {
            result.logFailureSets.push_back(-std::numeric_limits<double>::infinity());
        } else {
            long exponent = 0;
            const double mantissa = mpz_get_d_2exp(&exponent, n.backend().data());
            result.logFailureSets.push_back(std::log(mantissa) + static_cast<double>(exponent) * std::log(2.0));
        }
    }
    result.cpuSeconds = timer.cpuSeconds();
    result.elapsedSeconds = timer.wallSeconds();
    return result;
}

}  // namespace tarnwick
