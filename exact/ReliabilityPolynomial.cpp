// The counts behind the reliability polynomial. A state's mass, as a polynomial in the failure
// indicator x, is c(x) = sum_i c_i x^i with c_i the number of decided-edge subsets of i failures that
// lead to it; an edge's failure branch multiplies by x, its working branch by 1. Mass that closes
// unreliable after the k-th decided edge is still free in every undecided edge, each of which fails or
// not: it counts c(x) (1 + x)^(m - k - 1) failure sets. Summing those by Horner's rule over the layers,
//   D = (((c^(0)) (1 + x) + c^(1)) (1 + x) + ... + c^(R-1)) (1 + x)^(m - R),
// R the number of decided edges, needs one multiplication by (1 + x) per layer instead of one binomial
// expansion per closing state.

#include "exact/ReliabilityPolynomial.h"

#include "tarnwick/NetworkPreparation.h"

#include <gmp.h>

#include <cmath>

namespace tarnwick {

using boost::multiprecision::mpz_int;

namespace {

// c(x) <- c(x) (1 + x), in place from the top.
void timesOnePlusX(std::vector<mpz_int>& c) {
    c.push_back(0);
    for (std::size_t i = c.size() - 1; i > 0; --i) c[i] += c[i - 1];
}

class CountPass : public FrontierLayerVisitor {
public:
    CountPass() : mass(1, mpz_int(1)) {}

    // Layer k holds polynomials of degree at most k, stored as k + 1 coefficients per state.
    void layer(const FrontierLayer& layer) override {
        const std::size_t width = layers + 1;
        const std::size_t nextWidth = width + 1;
        nextMass.assign(layer.nextStates * nextWidth, mpz_int(0));
        std::vector<mpz_int> closedHere(nextWidth, mpz_int(0));
        for (std::size_t s = 0; s < layer.states; ++s) {
            const mpz_int* c = &mass[s * width];
            for (std::size_t works = 0; works < 2; ++works) {
                const std::int32_t to = layer.target[2 * s + works];
                if (to == kFrontierJoined) continue;
                // Failing shifts the counts up by one.
                const std::size_t shift = works ? 0 : 1;
                mpz_int* y = to >= 0 ? &nextMass[static_cast<std::size_t>(to) * nextWidth] : closedHere.data();
                for (std::size_t i = 0; i < width; ++i) {
                    if (!c[i].is_zero()) y[i + shift] += c[i];
                }
            }
        }
        timesOnePlusX(closed);
        closed.resize(nextWidth, mpz_int(0));
        for (std::size_t i = 0; i < nextWidth; ++i) closed[i] += closedHere[i];
        mass.swap(nextMass);
        ++layers;
    }

    std::vector<mpz_int> closed;
    std::size_t layers = 0;

private:
    std::vector<mpz_int> mass, nextMass;
};

}  // namespace

double ReliabilityPolynomial::unreliability(double q) const {
    const std::size_t m = edgeCount();
    if (failureSets.empty()) return 0.0;
    // Term i = N_i q^i (1 - q)^(m - i), formed as exp(ln N_i + i ln q + (m - i) ln(1 - q)) with ln N_i
    // from GMP's mantissa and exponent, so that counts beyond the range of a double still work.
    double sum = 0.0;
    const double logQ = std::log(q);
    const double logP = std::log1p(-q);
    for (std::size_t i = 0; i <= m; ++i) {
        const mpz_int& n = failureSets[i];
        if (n.is_zero()) continue;
        const double failed = static_cast<double>(i);
        const double working = static_cast<double>(m - i);
        // 0 * log(0) must count as 1 for q = 0 or q = 1.
        if ((q == 0.0 && i > 0) || (q == 1.0 && i < m)) continue;
        long exponent = 0;
        const double mantissa = mpz_get_d_2exp(&exponent, n.backend().data());
        const double logTerm = std::log(mantissa) + static_cast<double>(exponent) * std::log(2.0) +
                               (i > 0 ? failed * logQ : 0.0) + (i < m ? working * logP : 0.0);
        sum += std::exp(logTerm);
    }
    return sum;
}

ReliabilityPolynomial failureSetCounts(const Graph& graph, const std::vector<int>& terminals,
                                      std::size_t stateLimit, const StopToken& stop) {
    const std::size_t m = graph.getEdges().size();
    // Every edge a fallible one; which it is, is all the structure needs.
    PreparedNetwork network;
    network.graph = Graph(graph.getNodes(), graph.getEdges(), std::vector<double>(m, 0.5));
    network.terminals = terminals;
    CountPass pass;
    const FrontierShape shape = frontierLayers(network, pass, stateLimit, stop);

    ReliabilityPolynomial polynomial;
    polynomial.frontierWidth = shape.frontierWidth;
    polynomial.peakStates = shape.peakStates;
    std::vector<mpz_int> counts(1, mpz_int(0));
    std::size_t decided = 0;
    if (shape.outcome == FrontierOutcome::NeverJoined) {
        counts[0] = 1;
    } else if (shape.outcome == FrontierOutcome::Layers) {
        counts = pass.closed;
        decided = pass.layers;
    }
    for (std::size_t k = decided; k < m; ++k) timesOnePlusX(counts);
    counts.resize(m + 1, mpz_int(0));
    polynomial.failureSets = std::move(counts);
    return polynomial;
}

}  // namespace tarnwick
