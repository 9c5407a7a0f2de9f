// Generalized splitting against the truth: the mean of the estimates against the exact evaluator on
// networks from the bridge to a 10 x 10 grid, rare and common failures, two-terminal, K-terminal and
// all-terminal, a multigraph, and every network of the oracle table; the Gibbs move against the
// conditional law it must keep, by enumeration; the pilot's levels; the answers without sampling.

#include "splitting/GeneralizedSplitting.h"

#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"
#include "support/GridNetworks.h"
#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

struct Moments {
    double mean = 0.0;
    double standardError = 0.0;
};

// N estimates with the levels of a pilot of the same budget, from fixed streams.
Moments estimates(const PreparedNetwork& network, int B, double rho, int N, std::uint64_t seed) {
    SimTools pilotRandom(RandomStream{true, seed, 0, 1000000});
    const GeneralizedSplitting::Levels levels = GeneralizedSplitting::chooseLevels(network, B, rho, pilotRandom);
    GeneralizedSplitting::Sampler sampler(network, B, levels.levels);
    SimTools random(RandomStream{true, seed, 0, 0});
    double sum = 0.0, sumSquares = 0.0;
    for (int i = 0; i < N; ++i) {
        const double x = sampler.sample(random);
        sum += x;
        sumSquares += x * x;
    }
    Moments m;
    m.mean = sum / N;
    const double variance = std::max(0.0, (sumSquares - N * m.mean * m.mean) / (N - 1));
    m.standardError = std::sqrt(variance / N);
    return m;
}

PreparedNetwork dodecahedron(double q) {
    NetworkInput input = readNetwork(examplePath("dodecahedron.txt"), InputOptions());
    input.graph.setFailureProbabilities(std::vector<double>(input.graph.getEdges().size(), q));
    return prepareNetwork(input.graph, input.terminals, false);
}

std::vector<int> allNodes(int n) {
    std::vector<int> nodes;
    for (int v = 1; v <= n; ++v) nodes.push_back(v);
    return nodes;
}

// The mean of N estimates lies within 4 of its standard errors of the exact unreliability.
TEST(GeneralizedSplitting, MeanMatchesTheExactEvaluator) {
    struct Case {
        std::string name;
        PreparedNetwork network;
        int B;
        double rho;
        int N;
    };
    const auto uniform = [](double q) { return [q](int) { return q; }; };
    // Failure probabilities 0.02 .. 0.3 spread over the edges.
    const auto mixed = [](int i) { return 0.02 + 0.07 * (i % 5); };
    const std::vector<Case> cases{
        {"bridge", prepareNetwork(bridgeNetwork().graph(), {1, 4}, false), 50, 0.2, 2000},
        {"dodecahedron q = 0.1", dodecahedron(0.1), 100, 0.1, 400},
        {"dodecahedron q = 1e-3", dodecahedron(1e-3), 100, 0.1, 300},
        {"6x6 grid corners q = 0.2", preparedGrid(6, 6, uniform(0.2), {1, 36}), 100, 0.2, 400},
        {"6x6 grid corners, mixed q", preparedGrid(6, 6, mixed, {1, 36}), 100, 0.1, 400},
        {"10x10 grid corners q = 0.1", preparedGrid(10, 10, uniform(0.1), {1, 100}), 100, 0.1, 300},
        {"10x10 grid, centre to corner q = 0.05", preparedGrid(10, 10, uniform(0.05), {45, 100}), 100, 0.1, 300},
        {"6x6 grid, four corners q = 0.1", preparedGrid(6, 6, uniform(0.1), {1, 6, 31, 36}), 100, 0.1, 400},
        {"4x5 grid, all-terminal q = 0.1", preparedGrid(4, 5, uniform(0.1), allNodes(20)), 100, 0.1, 400},
        {"5x5 multigraph corners q = 0.3", preparedGrid(5, 5, uniform(0.3), {1, 25}, 3), 100, 0.2, 400},
        {"dodecahedron all-terminal q = 0.05",
         prepareNetwork(dodecahedron(0.05).graph, allNodes(20), false), 100, 0.1, 400},
    };
    for (const Case& c : cases) {
        const double exact = exactUnreliability(c.network).unreliability;
        const Moments m = estimates(c.network, c.B, c.rho, c.N, 11);
        ASSERT_GT(m.standardError, 0.0) << c.name;
        const double z = (m.mean - exact) / m.standardError;
        EXPECT_LE(std::fabs(z), 4.0) << c.name << ": estimate " << m.mean << " exact " << exact << " z " << z;
        // An estimator that keeps no information between levels would have a relative error near 1 at
        // q = 1e-3; the splitting's stays a fraction of the estimate.
        EXPECT_LT(m.standardError * std::sqrt(c.N) / exact, 3.0) << c.name;
    }
}

// Every network of the oracle table: parallel edges, self-loops, p = 1 and p = 0 edges (contracted and
// removed by the preparation), several terminals, and the answers 0 and 1.
TEST(GeneralizedSplitting, OracleNetworksMatchTheirExactValues) {
    for (const TestNetwork& net : oracleNetworks()) {
        const PreparedNetwork network = prepareNetwork(net.graph(), net.terminals, false);
        const double exact = net.exact();
        const Moments m = estimates(network, 40, 0.2, 400, 5);
        if (m.standardError == 0.0) {
            EXPECT_NEAR(m.mean, exact, 1e-12) << net.name;
            continue;
        }
        EXPECT_LE(std::fabs(m.mean - exact), 4.0 * m.standardError)
            << net.name << ": estimate " << m.mean << " exact " << exact;
    }
}

// The Gibbs move keeps the law of the birth times conditioned on S > gamma: a long chain started in that
// event visits each edge state "born by gamma" with the conditional probability that enumeration of the
// 2^m states at gamma gives, and exceeds a higher level h with P(S > h | S > gamma). The chain's values
// are correlated; the error is judged by batch means. The network mixes rates and has a parallel edge
// and a bridge-like core, where removing a born edge splits a component (the union-find goes stale).
TEST(GeneralizedSplitting, GibbsMoveKeepsTheConditionalLaw) {
    const std::vector<std::pair<int, int>> edges{{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {1, 2}, {3, 5}, {4, 5}};
    const std::vector<double> p{0.5, 0.7, 0.4, 0.6, 0.8, 0.3, 0.5, 0.65};
    const Graph graph(allNodes(5), edges, p);
    struct Case {
        std::vector<int> terminals;
        double gamma, higher;
    };
    for (const Case& c : {Case{{1, 4}, 0.6, 1.3}, Case{{1, 4, 5}, 0.8, 1.5}, Case{{1, 5}, 0.3, 0.9}}) {
        const PreparedNetwork network = prepareNetwork(graph, c.terminals, false);
        const std::size_t m = edges.size();
        // Enumeration at a time t: each edge born by t with 1 - exp(-lambda t).
        const auto joinedProbabilities = [&](double t, std::vector<double>& bornAndApart) {
            double apart = 0.0;
            bornAndApart.assign(m, 0.0);
            for (unsigned mask = 0; mask < (1u << m); ++mask) {
                double w = 1.0;
                std::vector<int> parent(6);
                for (int v = 0; v < 6; ++v) parent[static_cast<std::size_t>(v)] = v;
                const auto find = [&](int x) {
                    while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)];
                    return x;
                };
                for (std::size_t e = 0; e < m; ++e) {
                    const double born = 1.0 - std::exp(-graph.rate(e) * t);
                    if (mask & (1u << e)) {
                        w *= born;
                        parent[static_cast<std::size_t>(find(edges[e].first))] = find(edges[e].second);
                    } else {
                        w *= 1.0 - born;
                    }
                }
                bool joined = true;
                for (int x : c.terminals) joined = joined && find(x) == find(c.terminals[0]);
                if (joined) continue;
                apart += w;
                for (std::size_t e = 0; e < m; ++e) {
                    if (mask & (1u << e)) bornAndApart[e] += w;
                }
            }
            return apart;
        };
        std::vector<double> bornAndApart, unused;
        const double apart = joinedProbabilities(c.gamma, bornAndApart);
        const double apartHigher = joinedProbabilities(c.higher, unused);

        GeneralizedSplitting::Population population(GeneralizedSplitting::networkOf(network), 2, 1, StopToken());
        SimTools random(RandomStream{true, 3, 0, 0});
        std::vector<double> y(m, 100.0);  // nothing born: S > gamma
        const int batches = 50, perBatch = 2000;
        std::vector<std::vector<double>> batchMeans(m + 1, std::vector<double>(batches, 0.0));
        for (int b = 0; b < batches; ++b) {
            for (int i = 0; i < perBatch; ++i) {
                population.gibbsSweep(y.data(), c.gamma, random);
                for (std::size_t e = 0; e < m; ++e) batchMeans[e][static_cast<std::size_t>(b)] += y[e] <= c.gamma;
                // S > higher: the edges born by then leave the terminals apart.
                std::vector<int> parent(6);
                for (int v = 0; v < 6; ++v) parent[static_cast<std::size_t>(v)] = v;
                const auto find = [&](int x) {
                    while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)];
                    return x;
                };
                bool joinedAtGamma = true;
                for (std::size_t e = 0; e < m; ++e) {
                    if (y[e] <= c.gamma) parent[static_cast<std::size_t>(find(edges[e].first))] = find(edges[e].second);
                }
                for (int x : c.terminals) joinedAtGamma = joinedAtGamma && find(x) == find(c.terminals[0]);
                ASSERT_FALSE(joinedAtGamma) << "the move left the event S > gamma";
                for (std::size_t e = 0; e < m; ++e) {
                    if (y[e] > c.gamma && y[e] <= c.higher)
                        parent[static_cast<std::size_t>(find(edges[e].first))] = find(edges[e].second);
                }
                bool joined = true;
                for (int x : c.terminals) joined = joined && find(x) == find(c.terminals[0]);
                batchMeans[m][static_cast<std::size_t>(b)] += !joined;
            }
        }
        for (std::size_t k = 0; k <= m; ++k) {
            double mean = 0.0, squares = 0.0;
            for (double& v : batchMeans[k]) {
                v /= perBatch;
                mean += v;
                squares += v * v;
            }
            mean /= batches;
            const double se = std::sqrt(std::max(0.0, squares / batches - mean * mean) / (batches - 1));
            const double truth = k < m ? bornAndApart[k] / apart : apartHigher / apart;
            EXPECT_LE(std::fabs(mean - truth), 4.0 * se + 1e-3)
                << "terminals " << c.terminals.size() << (k < m ? " edge " + std::to_string(k) : " higher level")
                << ": chain " << mean << " exact " << truth;
        }
    }
}

// The pilot's levels rise strictly to 1, each passed by about rho of its population; a network whose
// terminals are apart at time 1 more often than rho needs the single level 1.
TEST(GeneralizedSplitting, PilotLevelsRiseToOne) {
    const PreparedNetwork rare = dodecahedron(1e-3);
    SimTools random(RandomStream{true, 1, 0, 0});
    const auto levels = GeneralizedSplitting::chooseLevels(rare, 200, 0.1, random);
    ASSERT_GE(levels.levels.size(), 5u);
    EXPECT_EQ(levels.levels.back(), 1.0);
    for (std::size_t t = 0; t + 1 < levels.levels.size(); ++t) {
        EXPECT_LT(levels.levels[t], levels.levels[t + 1]);
        EXPECT_EQ(levels.passageFractions[t], 0.1);
    }
    const PreparedNetwork common = prepareNetwork(bridgeNetwork().graph(), {1, 4}, false);
    const auto one = GeneralizedSplitting::chooseLevels(common, 100, 0.01, random);
    ASSERT_EQ(one.levels.size(), 1u);
    EXPECT_EQ(one.levels[0], 1.0);
}

TEST(GeneralizedSplitting, RefusesAndAnswersWithoutSampling) {
    const PreparedNetwork bridge = prepareNetwork(bridgeNetwork().graph(), {1, 4}, false);
    SimTools random(RandomStream{true, 1, 0, 0});
    EXPECT_THROW(GeneralizedSplitting::chooseLevels(bridge, 1, 0.1, random), std::invalid_argument);
    for (double rho : {0.0, 1.0, -0.5, std::nan("")}) {
        EXPECT_THROW(GeneralizedSplitting::chooseLevels(bridge, 10, rho, random), std::invalid_argument) << rho;
    }
    EXPECT_TRUE(std::isnan(GeneralizedSplitting::Sampler(bridge, 10, {}).sample(random)));
    EXPECT_TRUE(std::isnan(GeneralizedSplitting::Sampler(bridge, 1, {1.0}).sample(random)));

    PreparedNetwork joined = bridge;
    joined.status = TerminalStatus::AlwaysJoined;
    PreparedNetwork apart = bridge;
    apart.status = TerminalStatus::NeverJoined;
    EXPECT_TRUE(GeneralizedSplitting::chooseLevels(joined, 10, 0.1, random).levels.empty());
    EXPECT_EQ(GeneralizedSplitting::Sampler(joined, 10, {}).sample(random), 0.0);
    EXPECT_EQ(GeneralizedSplitting::Sampler(apart, 10, {}).sample(random), 1.0);

    // A fired stop token ends the pilot without levels and an estimate without a value.
    StopToken stop;
    stop.requestStop();
    EXPECT_TRUE(GeneralizedSplitting::chooseLevels(bridge, 10, 0.1, random, 1, stop).stopped);
    EXPECT_TRUE(std::isnan(GeneralizedSplitting::Sampler(bridge, 10, {0.5, 1.0}, 1, stop).sample(random)));
}

}  // namespace
