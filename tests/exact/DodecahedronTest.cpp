// The dodecahedron (examples/dodecahedron.txt: 20 nodes, 30 edges) with every edge failing with the same
// q, checked to 12 significant digits against a computation that shares nothing with the evaluator:
//     U(q) = sum_k N_k q^k (1 - q)^(m - k),
// N_k the number of k-edge sets whose failure alone separates the terminals, counted by trying every
// set of at most 6 edges. The sets of 7 or more contribute at most C(30, 7) q^7 (1 + 30 q), which at
// q = 1e-6 is 2e-36, against U ~ 2e-18 (two terminals) or 2e-17 (all terminals): a relative 1e-18.
// Different edge orders must agree too, at every q, and the minimum cuts are the three edges at a node.

#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"

#include "tarnwick/NetworkPreparation.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

constexpr int kMaxCutSize = 6;

PreparedNetwork dodecahedron(double q, bool allTerminals) {
    NetworkInput input = readNetwork(examplePath("dodecahedron.txt"), InputOptions());
    input.graph.setFailureProbabilities(std::vector<double>(input.graph.getEdges().size(), q));
    if (allTerminals) input.terminals = input.graph.getNodes();
    return prepareNetwork(input.graph, input.terminals);
}

// N_0..N_kMaxCutSize for the terminal set: failing exactly the chosen edges separates the terminals.
std::vector<long double> cutCounts(const PreparedNetwork& network) {
    const auto& edges = network.graph.getEdges();
    const int n = static_cast<int>(network.graph.getNodes().size());
    const int m = static_cast<int>(edges.size());
    std::vector<long double> counts(kMaxCutSize + 1, 0.0L);
    std::vector<int> parent(static_cast<std::size_t>(n) + 1);
    auto find = [&](int x) {
        while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)];
        return x;
    };
    for (int k = 0; k <= kMaxCutSize; ++k) {
        std::vector<char> failed(static_cast<std::size_t>(m), 0);
        std::fill(failed.end() - k, failed.end(), 1);
        do {
            std::iota(parent.begin(), parent.end(), 0);
            for (int e = 0; e < m; ++e) {
                if (failed[static_cast<std::size_t>(e)]) continue;
                const int a = find(edges[static_cast<std::size_t>(e)].first);
                const int b = find(edges[static_cast<std::size_t>(e)].second);
                if (a != b) parent[static_cast<std::size_t>(a)] = b;
            }
            const int root = find(network.terminals.front());
            bool separated = false;
            for (int t : network.terminals) separated = separated || find(t) != root;
            counts[static_cast<std::size_t>(k)] += separated ? 1.0L : 0.0L;
        } while (std::next_permutation(failed.begin(), failed.end()));
    }
    return counts;
}

long double truncatedPolynomial(const std::vector<long double>& counts, long double q, int m) {
    long double sum = 0.0L;
    for (int k = 0; k <= kMaxCutSize; ++k) {
        sum += counts[static_cast<std::size_t>(k)] * std::pow(q, k) * std::pow(1.0L - q, m - k);
    }
    return sum;
}

TEST(DodecahedronTest, AgreesWithCutEnumerationToTwelveDigits) {
    const double q = 1e-6;
    for (bool allTerminals : {false, true}) {
        SCOPED_TRACE(allTerminals ? "all terminals" : "terminals 1 and 6");
        const PreparedNetwork network = dodecahedron(q, allTerminals);
        ASSERT_EQ(network.graph.getEdges().size(), 30u);
        const std::vector<long double> counts = cutCounts(network);
        // The minimum cuts are the stars of the terminals: 3 edges, one per terminal.
        EXPECT_EQ(counts[0] + counts[1] + counts[2], 0.0L);
        EXPECT_EQ(counts[3], allTerminals ? 20.0L : 2.0L);

        const double exact = static_cast<double>(truncatedPolynomial(counts, q, 30));
        const ExactResult result = exactUnreliability(network);
        EXPECT_LE(std::fabs(result.unreliability - exact), 1e-12 * exact)
            << "frontier " << result.unreliability << " cuts " << exact;
        // The leading term alone, U ~ N_3 q^3, to the order of the next term.
        EXPECT_NEAR(result.unreliability / (static_cast<double>(counts[3]) * q * q * q), 1.0, 1e-3);
    }
}

TEST(DodecahedronTest, EdgeOrdersAgreeAtEveryScale) {
    std::mt19937_64 rng(12);
    for (double q : {1e-1, 1e-3, 1e-6, 1e-12}) {
        for (bool allTerminals : {false, true}) {
            SCOPED_TRACE("q = " + std::to_string(q) + (allTerminals ? ", all terminals" : ", two terminals"));
            const PreparedNetwork network = dodecahedron(q, allTerminals);
            const double reference = exactUnreliability(network).unreliability;
            std::vector<std::size_t> order(network.graph.getEdges().size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::vector<std::vector<std::size_t>> orders{order, {order.rbegin(), order.rend()}};
            std::shuffle(order.begin(), order.end(), rng);
            orders.push_back(order);
            for (const std::vector<std::size_t>& o : orders) {
                const double value = exactUnreliabilityInOrder(network, o).unreliability;
                EXPECT_LE(std::fabs(value - reference), 1e-12 * reference) << value << " vs " << reference;
            }
        }
    }
}

}  // namespace
