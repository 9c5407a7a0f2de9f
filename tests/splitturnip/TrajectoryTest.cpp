// The parts of one Split-Turnip estimate: trajectories, their records and copies, the level-by-level
// merge process of both kernels, and the splitting.

#include "splitturnip/SplitTurnip.h"
#include "SplitTurnipTestSupport.h"

#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

using Kernel = MergeKernel;
using Population = std::vector<SplitTurnip::TrjStr>;

// Each kernel test loops over this array, so every check runs once on the full scan and once on
// incidence lists.
const std::array<Kernel, 2> kKernels{Kernel::FullScan, Kernel::IncidenceLists};

std::string kernelName(Kernel kernel) { return kernel == Kernel::IncidenceLists ? "incidence lists" : "full scan"; }

// A reproducible stream with replication 0, so two calls with one seed give the same draws; the
// kernel comparison and the split tests rebuild identical populations this way.
SimTools seeded(std::uint64_t seed) { return SimTools(RandomStream{true, seed, 0}); }

// The template trajectory that createTrajectories is given; it is built from the merge network for
// the chosen kernel.
SplitTurnip::TrjStr prototypeOf(const Graph& graph, const std::vector<int>& terminals, Kernel kernel) {
    return SplitTurnip::TrjStr(mergeNetworkOf(graph, terminals, kernel));
}

// The bridge network with one trajectory whose birth order is (1,2), (2,3), (1,3), (3,4), (2,4), i.e.
// the edges 0, 2, 1, 4, 3 of the file.
Population bridgeTrajectory(Kernel kernel, const Graph& graph) {
    SplitTurnip st;
    SimTools tools = seeded(1);
    Population population;
    st.createTrajectories(1, population, prototypeOf(graph, {1, 4}, kernel), tools);
    // These times rise in the wanted birth order and overwrite the drawn ones, so the order does
    // not depend on the seed.
    const std::map<int, double> timeOfEdge{{0, 0.1}, {2, 0.2}, {1, 0.3}, {4, 0.4}, {3, 0.5}};
    for (auto& record : population[0].edgeRecords) record.birthTime = timeOfEdge.at(record.edgeIndex);
    // Re-sorting from record 0 puts every record in birth-time order, so record m becomes the m-th
    // birth: records 0..4 hold edges 0, 2, 1, 4, 3.
    population[0].sortFrom(0);
    return population;
}

// Linear search by name; an unknown name throws, so a renamed network stops the test instead of
// passing quietly.
TestNetwork networkNamed(const std::string& name) {
    for (const TestNetwork& net : oracleNetworks()) {
        if (net.name == name) return net;
    }
    throw std::runtime_error("no test network " + name);
}

// Random multigraph on nodes 1..n with self-loops and parallel edges, and two or three terminals.
TestNetwork randomMultigraph(std::mt19937& rng) {
    // The nodes range over 3..8 and the edges over 1..24, and the probabilities lie in [0.05,
    // 0.999), so every edge can both fail and work.
    std::uniform_int_distribution<int> nodeCount(3, 8);
    TestNetwork net;
    net.name = "random";
    net.nodeCount = nodeCount(rng);
    std::uniform_int_distribution<int> node(1, net.nodeCount);
    std::uniform_int_distribution<int> edgeCount(1, 24);
    std::uniform_real_distribution<double> probability(0.05, 0.999);
    const int m = edgeCount(rng);
    for (int e = 0; e < m; ++e) {
        int u = node(rng);
        // One edge in five is a self-loop, one in five repeats an earlier edge.
        int kind = static_cast<int>(rng() % 5);
        // The first edge cannot repeat one, so its kind 1 falls through to a random pair, and a
        // random pair may itself be a loop.
        if (kind == 0)
            net.edges.push_back({u, u});
        else if (kind == 1 && !net.edges.empty())
            net.edges.push_back(net.edges[rng() % net.edges.size()]);
        else
            net.edges.push_back({u, node(rng)});
        // Each edge, a repeated one too, gets its own probability, so parallel edges differ in
        // rate.
        net.probabilities.push_back(probability(rng));
    }
    // The first two terminals are distinct; an optional third may repeat one of them, so duplicate
    // terminal ids are exercised as well.
    int t1 = node(rng), t2 = node(rng);
    while (t2 == t1) t2 = node(rng);
    net.terminals = {t1, t2};
    if (rng() % 2) net.terminals.push_back(node(rng));
    return net;
}

TEST(SplitTurnipTrajectory, ConstructionFromTheNetwork) {
    const Graph graph = bridgeNetwork().graph();
    const SplitTurnip::TrjStr t = prototypeOf(graph, {1, 4}, Kernel::IncidenceLists);
    // The four-node bridge gives six elements, all still separate before any birth; the general
    // count of nodeCount + 2 is checked further below.
    EXPECT_EQ(t.components().getElementCount(), 6);
    EXPECT_EQ(t.components().getComponentCount(), 6);
    ASSERT_EQ(t.edgeRecords.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
        const auto& record = t.edgeRecords[j];
        EXPECT_EQ(record.edge, graph.getEdges()[j]);
        // A rate is -ln(1 - p), so ln 10 means each bridge edge has p = 0.9.
        EXPECT_EQ(record.rate, std::log(10.0));
        EXPECT_EQ(record.birthTime, 0.0);
        EXPECT_EQ(record.edgeIndex, static_cast<int>(j));
        EXPECT_FALSE(record.internal);
        // Before any sort the records keep file order, so levelOfEdge is the identity.
        EXPECT_EQ(t.levelOfEdge[j], static_cast<int>(j));
    }
    ASSERT_EQ(t.rates.size(), 1u);
    // The single starting stage is the sum of all five edge rates, 5 ln 10.
    EXPECT_NEAR(t.rates[0], 5.0 * std::log(10.0), 1e-15);
    EXPECT_FALSE(t.connected);
}

TEST(SplitTurnipTrajectory, AssignmentIsADeepCopy) {
    Graph graph = bridgeNetwork().graph();
    SplitTurnip st;
    SimTools tools = seeded(2);
    Population population;
    st.createTrajectories(2, population, prototypeOf(graph, {1, 4}, Kernel::IncidenceLists), tools);
    // Advancing level 0 gives population[0] merged components, so the comparison below covers more
    // than the initial state.
    st.advanceLevel(0, population);
    // A snapshot taken by value, before b is overwritten.
    const SplitTurnip::TrjStr before = population[0];

    SplitTurnip::TrjStr& b = population[1];
    // b is first made equal to a, and then every part of b is changed; if assignment shared
    // storage, the checks on a below would see the changes.
    b = population[0];
    // Births that change b's components, crossing lists and rate.
    for (int level = 1; level < 5 && !b.connected; ++level) {
        // Births of b's later records until b connects change its union-find, its internal set and
        // its current rate.
        b.process.birth(b.edgeRecords[static_cast<std::size_t>(level)].edgeIndex);
    }
    b.edgeRecords[2].internal = !b.edgeRecords[2].internal;
    b.rates.push_back(0.5);
    b.connected = true;
    b.levelOfEdge[0] = -1;

    const SplitTurnip::TrjStr& a = population[0];
    EXPECT_EQ(a.components().getParent(), before.components().getParent());
    EXPECT_EQ(a.components().getComponentCount(), before.components().getComponentCount());
    EXPECT_EQ(a.edgeRecords[2].internal, before.edgeRecords[2].internal);
    EXPECT_EQ(a.rates, before.rates);
    EXPECT_FALSE(a.connected);
    EXPECT_EQ(a.process.currentRate(), before.process.currentRate());
    EXPECT_EQ(a.levelOfEdge, before.levelOfEdge);
    for (int e = 0; e < 5; ++e) EXPECT_EQ(a.process.isInternal(e), before.process.isInternal(e)) << e;

    // Assigning a trajectory to itself through a reference must leave every part of it intact.
    const SplitTurnip::TrjStr& alias = population[0];
    population[0] = alias;
    EXPECT_EQ(population[0].rates, before.rates);
    EXPECT_EQ(population[0].components().getParent(), before.components().getParent());
}

// Exactly E uniform draws per trajectory, in edge order, trajectory after trajectory; records sorted
// by birth time; the fast kernel's table of levels is the inverse of the order.
TEST(SplitTurnipTrajectory, CreateTrajectoriesDrawsInEdgeOrderAndSorts) {
    const TestNetwork net = networkNamed("triangle with loops and parallels");
    Graph graph = net.graph();
    const std::size_t E = net.edges.size();
    for (Kernel kernel : kKernels) {
        SCOPED_TRACE(kernelName(kernel));
        SplitTurnip st;
        SimTools tools = seeded(3);
        Population population;
        st.createTrajectories(3, population, prototypeOf(graph, net.terminals, kernel), tools);
        // A second stream with the same seed replays the uniforms, so it matches only if
        // createTrajectories draws them in edge order, one trajectory after another.
        SimTools replay = seeded(3);
        ASSERT_EQ(population.size(), 3u);
        double L = 0.0;
        // L is the total rate, the sum of -ln(1 - p) over all edges; it is the one starting stage.
        for (double p : net.probabilities) L += -std::log1p(-p);
        for (const auto& t : population) {
            std::vector<double> expected(E);
            for (std::size_t j = 0; j < E; ++j)
                expected[j] = -std::log(replay.uniform()) / -std::log1p(-net.probabilities[j]);
            ASSERT_EQ(t.edgeRecords.size(), E);
            std::set<int> seen;
            for (std::size_t m = 0; m < E; ++m) {
                const auto& record = t.edgeRecords[m];
                const std::size_t j = static_cast<std::size_t>(record.edgeIndex);
                seen.insert(record.edgeIndex);
                EXPECT_EQ(record.edge, net.edges[j]);
                EXPECT_EQ(record.rate, -std::log1p(-net.probabilities[j]));
                EXPECT_EQ(record.birthTime, expected[j]);
                EXPECT_FALSE(record.internal);
                if (m > 0) {
                    EXPECT_LE(t.edgeRecords[m - 1].birthTime, record.birthTime);
                }
                // The table of levels is the inverse of the sort: edge j sits at record
                // levelOfEdge[j].
                EXPECT_EQ(t.levelOfEdge[j], static_cast<int>(m));
            }
            EXPECT_EQ(seen.size(), E);
            ASSERT_EQ(t.rates.size(), 1u);
            EXPECT_NEAR(t.rates[0], L, 1e-14 * L);
            EXPECT_FALSE(t.connected);
            // nodeCount + 2 separate components before any birth.
            EXPECT_EQ(t.components().getComponentCount(), net.nodeCount + 2);
        }
    }
}

// The bridge with every rate L = ln 10: level 0 unites 1 and 2 (rates 5L, 4L); level 1 unites 2 and 3
// and makes (1,3) internal (2L); level 2 meets the internal (1,3) and changes nothing; level 3 joins
// the terminals and adds no stage.
TEST(SplitTurnipTrajectory, BridgeWalkedLevelByLevel) {
    const double L = std::log(10.0);
    // The tolerance is scaled by the largest stage rate, 5L.
    const double tol = 1e-12 * 5 * L;
    for (Kernel kernel : kKernels) {
        SCOPED_TRACE(kernelName(kernel));
        Graph graph = bridgeNetwork().graph();
        Population population = bridgeTrajectory(kernel, graph);
        const SplitTurnip::TrjStr& t = population[0];
        SplitTurnip st;
        auto advance = [&](int level) { st.advanceLevel(level, population); };
        advance(0);
        ASSERT_EQ(t.rates.size(), 2u);
        EXPECT_NEAR(t.rates[0], 5 * L, tol);
        // (1,2) is born and its rate leaves the sum while the other four edges still cross
        // components: 5L - L = 4L.
        EXPECT_NEAR(t.rates[1], 4 * L, tol);
        EXPECT_FALSE(t.connected);

        advance(1);
        ASSERT_EQ(t.rates.size(), 3u);
        // Of the three unborn edges, only (3,4) and (2,4) still cross components, which gives 2L;
        // the internal (1,3) no longer counts.
        EXPECT_NEAR(t.rates[2], 2 * L, tol);
        EXPECT_TRUE(t.edgeRecords[2].internal);
        EXPECT_EQ(t.edgeRecords[2].edge, std::make_pair(1, 3));
        EXPECT_FALSE(t.edgeRecords[3].internal);
        EXPECT_FALSE(t.edgeRecords[4].internal);

        // This snapshot of the parents shows that meeting an internal edge at level 2 leaves the
        // components as they are.
        const std::vector<int> parentBefore = t.components().getParent();
        advance(2);
        EXPECT_EQ(t.rates.size(), 3u);
        EXPECT_EQ(t.components().getParent(), parentBefore);
        EXPECT_FALSE(t.connected);

        advance(3);
        EXPECT_TRUE(t.connected);
        EXPECT_EQ(t.rates.size(), 3u);
        const int componentsAfter = t.components().getComponentCount();
        // A level after the connection must not merge anything.
        advance(4);
        EXPECT_EQ(t.components().getComponentCount(), componentsAfter) << "a connected trajectory is left alone";
    }
}

// Both kernels see the same birth orders (same seed) and must agree, level by level, on the connected
// flags, the internal flags and the stage rates (to rounding); and whole estimates with splitting.
TEST(SplitTurnipTrajectory, FastKernelMatchesReference) {
    // A fixed seed makes the 60 random networks the same on every run.
    std::mt19937 rng(20240611);
    SplitTurnip st;
    for (int trial = 0; trial < 60; ++trial) {
        TestNetwork net = randomMultigraph(rng);
        SCOPED_TRACE("trial " + std::to_string(trial));
        Graph graph = net.graph();
        const std::size_t E = net.edges.size();
        Population reference, fast;
        {
            // Both populations use seed 100 + trial, so they hold the same birth times and orders;
            // any difference below comes from the kernel alone.
            SimTools tools = seeded(100 + trial);
            st.createTrajectories(6, reference, prototypeOf(graph, net.terminals, Kernel::FullScan), tools);
        }
        {
            SimTools tools = seeded(100 + trial);
            st.createTrajectories(6, fast, prototypeOf(graph, net.terminals, Kernel::IncidenceLists), tools);
        }
        // The total rate of the first trajectory scales the rate tolerance.
        const double L = reference[0].rates[0];
        for (std::size_t level = 0; level < E; ++level) {
            st.advanceLevel(static_cast<int>(level), reference);
            st.advanceLevel(static_cast<int>(level), fast);
            for (std::size_t i = 0; i < reference.size(); ++i) {
                const auto& a = reference[i];
                const auto& b = fast[i];
                ASSERT_EQ(a.connected, b.connected) << "level " << level;
                ASSERT_EQ(a.rates.size(), b.rates.size()) << "level " << level;
                for (std::size_t k = 0; k < a.rates.size(); ++k) EXPECT_NEAR(a.rates[k], b.rates[k], 1e-12 * L);
                // Only the records after the current level are compared, since those are the ones
                // whose internal flags still matter.
                for (std::size_t m = level + 1; m < E; ++m) {
                    ASSERT_EQ(a.edgeRecords[m].edgeIndex, b.edgeRecords[m].edgeIndex);
                    ASSERT_EQ(a.edgeRecords[m].internal, b.edgeRecords[m].internal)
                        << "level " << level << " record " << m;
                }
            }
        }

        // Indexed by the comparison: index 0 is the full scan, index 1 the incidence lists.
        double estimates[2];
        for (Kernel kernel : kKernels) {
            SimTools tools = seeded(500 + trial);
            // The same seed for both kernels keeps the splitting draws equal too; only the merge
            // kernel changes, and the tail kernel stays the default.
            estimates[kernel == Kernel::IncidenceLists] = splitTurnipEstimate(7, graph, net.terminals, tools, Kernels{kernel, defaultKernels().tail});
        }
        // The 1e-300 floor keeps the tolerance positive when both estimates are 0.
        EXPECT_NEAR(estimates[0], estimates[1], 1e-9 * std::max(estimates[0], 1e-300));
    }
}

// Builds a population of B trajectories on the bridge after level 0 (no trajectory can be connected
// by one birth), marks the given ones connected and lists both groups.
struct SplitFixture {
    Graph graph = bridgeNetwork().graph();
    std::vector<int> terminals{1, 4};
    SplitTurnip st;
    Population population;
    std::vector<int> finished, continuous;

    // Creation, level 0, hand-set connected flags and only then classification, so the two lists
    // reflect the forced flags.
    SplitFixture(int B, const std::vector<int>& connected, SimTools& tools) {
        st.createTrajectories(B, population, prototypeOf(graph, terminals, Kernel::IncidenceLists), tools);
        st.advanceLevel(0, population);
        for (int i : connected) population[static_cast<std::size_t>(i)].connected = true;
        // The fixture's tests read finished and continuous as index lists in ascending order.
        st.classifyTrajectories(population, finished, continuous);
    }
};

TEST(SplitTurnipSplit, OneOpenTrajectoryCopiedToAllConnectedOnes) {
    // The split comes after level 1, from a source that is still open then and has an internal record
    // ahead, so that the copies must carry internal flags and a rate list of three stages.
    auto openWithInternal = [](const SplitTurnip::TrjStr& t) {
        return !t.connected && std::any_of(t.edgeRecords.begin() + 2, t.edgeRecords.end(),
                                           [](const SplitTurnip::HelperStr& r) { return r.internal; });
    };
    // The seed search is capped at 200: it looks for a seed whose trajectory 1 is open after level
    // 1 and has an internal record ahead.
    std::uint64_t seed = 0;
    for (;; ++seed) {
        ASSERT_LT(seed, 200u);
        // The probe fixture uses exactly the draws of the real one below, so rebuilding it with
        // the found seed reproduces the same state.
        SimTools probe = seeded(seed);
        SplitFixture p(4, {0, 2, 3}, probe);
        p.st.advanceLevel(1, p.population);
        if (openWithInternal(p.population[1])) break;
    }
    // This stream is also handed to the split, whose draws follow on from those used by creation.
    SimTools tools = seeded(seed);
    SplitFixture f(4, {0, 2, 3}, tools);
    ASSERT_EQ(f.finished, (std::vector<int>{0, 2, 3}));
    ASSERT_EQ(f.continuous, (std::vector<int>{1}));
    f.st.advanceLevel(1, f.population);
    ASSERT_TRUE(openWithInternal(f.population[1]));
    ASSERT_EQ(f.population[1].rates.size(), 3u);
    const SplitTurnip::TrjStr source = f.population[1];
    const int level = 1;
    // The birth time at the split level; every redrawn time must lie after it.
    const double t0 = source.edgeRecords[level].birthTime;

    // Each finished trajectory (0, 2, 3) is overwritten by a copy of the single open one, 1.
    f.st.splitTrajectories(level, f.population, f.finished, f.continuous, tools);

    std::set<double> redrawnTimes;
    for (int target : {0, 2, 3}) {
        SCOPED_TRACE("target " + std::to_string(target));
        const SplitTurnip::TrjStr& copy = f.population[static_cast<std::size_t>(target)];
        EXPECT_FALSE(copy.connected);
        EXPECT_EQ(copy.rates, source.rates);
        EXPECT_EQ(copy.components().getParent(), source.components().getParent());
        EXPECT_EQ(copy.process.currentRate(), source.process.currentRate());
        // Records up to and including the split level keep the source's edges and times.
        for (int m = 0; m <= level; ++m) {
            EXPECT_EQ(copy.edgeRecords[m].edgeIndex, source.edgeRecords[m].edgeIndex);
            EXPECT_EQ(copy.edgeRecords[m].birthTime, source.edgeRecords[m].birthTime);
        }
        // The later records are keyed by edge, since the redrawn times may reorder them in each
        // copy.
        std::map<int, bool> internalOfEdge;
        for (std::size_t m = level + 1; m < source.edgeRecords.size(); ++m) {
            internalOfEdge[source.edgeRecords[m].edgeIndex] = source.edgeRecords[m].internal;
        }
        for (std::size_t m = level + 1; m < copy.edgeRecords.size(); ++m) {
            const auto& record = copy.edgeRecords[m];
            ASSERT_EQ(internalOfEdge.count(record.edgeIndex), 1u) << "the later records are the same edges";
            EXPECT_EQ(record.internal, internalOfEdge[record.edgeIndex]);
            EXPECT_GT(record.birthTime, t0);
            EXPECT_GE(record.birthTime, copy.edgeRecords[m - 1].birthTime);
            EXPECT_EQ(copy.levelOfEdge[static_cast<std::size_t>(record.edgeIndex)], static_cast<int>(m));
            redrawnTimes.insert(record.birthTime);
        }
    }
    for (std::size_t m = level + 1; m < source.edgeRecords.size(); ++m) {
        redrawnTimes.insert(source.edgeRecords[m].birthTime);
    }
    // The bridge has 5 records and the split is at level 1, so 3 later times each for 3 copies
    // plus the source: 12 distinct values.
    EXPECT_EQ(redrawnTimes.size(), 4 * (source.edgeRecords.size() - level - 1)) << "every copy draws its own times";
}

TEST(SplitTurnipSplit, ConnectedOnesReceiveShuffledOpenPositionsInTurn) {
    std::set<std::vector<int>> orders;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        SimTools tools = seeded(seed);
        // Seven trajectories with five marked connected leave 2 and 5 open.
        SplitFixture f(7, {0, 1, 3, 4, 6}, tools);
        ASSERT_EQ(f.continuous, (std::vector<int>{2, 5}));
        // Tags that tell the two sources apart.
        f.population[2].rates[0] = 200.0;
        f.population[5].rates[0] = 500.0;

        f.st.splitTrajectories(0, f.population, f.finished, f.continuous, tools);

        // The split shuffles the open list in place, and the test reads the order it used from
        // there.
        std::vector<int> shuffled = f.continuous;
        ASSERT_EQ(std::set<int>(shuffled.begin(), shuffled.end()), (std::set<int>{2, 5}));
        orders.insert(shuffled);
        const std::vector<int> targets{0, 1, 3, 4, 6};
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // Targets take the shuffled open entries in turn, cycling over the two of them.
            const int source = shuffled[i % 2];  // positions 0, 1, 0, 1, 0
            EXPECT_EQ(f.population[static_cast<std::size_t>(targets[i])].rates[0], 100.0 * source)
                << "seed " << seed << " target " << targets[i];
        }
        EXPECT_EQ(f.population[2].rates[0], 200.0) << "the open trajectories are not touched";
        EXPECT_EQ(f.population[5].rates[0], 500.0);
    }
    // Over 20 seeds, one fixed order would show a shuffle that never moves anything.
    EXPECT_EQ(orders.size(), 2u) << "both orders of the open list occur";
}

// Fisher-Yates with an unbiased index: all 3! orders equally likely. The classic fault, swapping with
// any position instead of a position not yet fixed, gives the orders frequencies 4/27 and 5/27.
TEST(SplitTurnipSplit, ShuffleIsUniform) {
    SimTools tools(EngineSeed{12345});
    const int trials = 60000;
    std::map<std::vector<int>, int> counts;
    for (int i = 0; i < trials; ++i) {
        std::vector<int> v{0, 1, 2};
        SplitTurnip::shuffleIndices(v, tools);
        ++counts[v];
    }
    ASSERT_EQ(counts.size(), 6u);
    const double expected = trials / 6.0;
    // With 60000 trials: expected 10000, sd = sqrt(60000 · 1/6 · 5/6) ≈ 91, so the bound is about
    // ±365; the biased frequencies 4/27 and 5/27 give about 8889 and 11111, far outside it.
    const double sd = std::sqrt(trials * (1.0 / 6.0) * (5.0 / 6.0));
    for (const auto& entry : counts) EXPECT_NEAR(entry.second, expected, 4 * sd);

    // Empty and one-element lists must be handled; a single element stays where it is.
    std::vector<int> empty, one{7};
    SplitTurnip::shuffleIndices(empty, tools);
    SplitTurnip::shuffleIndices(one, tools);
    EXPECT_EQ(one, std::vector<int>{7});
}

}  // namespace
