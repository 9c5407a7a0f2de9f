// Split-Turnip estimate and runs.
//
// Why splitting works: the Turnip's value of a birth order is the tail P(X0 + ... + X(k-1) > 1) of its
// stage times, which is large only for the rare orders that keep the terminals apart through many
// merges. Advancing B orders one birth (level) at a time, the fraction d_l that joins the terminals at
// level l is an estimate of P(join at l | open before l), and the open part of the population is a
// sample of the orders that are still open. Replacing the joined trajectories by copies of open ones,
// with their births after level l drawn again, keeps the population at B without changing the law of
// the open part: by the memorylessness of the exponential, the residual birth times of the unborn
// edges after the time t0 of the level are again exponential with the same rates. Hence
//   r = sum_l d_l a_l prod_{j<l} (1 - d_j),
// a_l the mean tail of the trajectories joined at l, estimates the unreliability without bias, with
// the weight of the deep levels carried by the product instead of by rare samples.

#include "splitturnip/SplitTurnip.h"

#include "tools/RunLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// A uniform integer in [0, n) from rand(). rand() gives RAND_MAX + 1 equally likely values, which may
// be as few as 2^15, so as many of its draws as needed are read as digits of one number in base
// RAND_MAX + 1; the draws that fall into the top partial copy of [0, n) are rejected, so that every
// residue is equally likely (a plain rand() % n favours the small residues).
std::uint64_t randBelow(std::uint64_t n) {
    const std::uint64_t base = static_cast<std::uint64_t>(RAND_MAX) + 1;
    std::uint64_t span = base;
    int digits = 1;
    while (span < n) {
        span *= base;
        ++digits;
    }
    const std::uint64_t limit = span - span % n;
    for (;;) {
        std::uint64_t x = 0;
        for (int i = 0; i < digits; ++i) x = x * base + static_cast<std::uint64_t>(std::rand());
        if (x < limit) return x % n;
    }
}

// The terminal test of one trajectory. Every terminal is looked up, also after a mismatch, so that the
// path compression a trajectory receives does not depend on where a mismatch happens to be.
bool terminalsJoined(UnionFind& components, const std::vector<int>& terminals) {
    const int root = components.find(terminals[0]);
    bool joined = true;
    for (std::size_t t = 1; t < terminals.size(); ++t) {
        if (components.find(terminals[t]) != root) joined = false;
    }
    return joined;
}

bool twoDistinctTerminals(const std::vector<int>& terminals) {
    for (int t : terminals) {
        if (t != terminals[0]) return true;
    }
    return false;
}

// The arrays of a trajectory are indexed by node id without a range test, so the ids are checked once
// here, before any trajectory exists.
void checkNetwork(const Graph& graph, const std::vector<int>& terminals) {
    const std::size_t n = graph.getNodes().size();
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    const std::vector<double>& p = graph.getProbabilities();
    auto isNode = [n](int id) { return id >= 1 && static_cast<std::size_t>(id) <= n; };
    if (p.size() != edges.size()) {
        throw std::invalid_argument("Split-Turnip: " + std::to_string(edges.size()) + " edges but " +
                                    std::to_string(p.size()) + " probabilities");
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!isNode(edges[e].first) || !isNode(edges[e].second)) {
            throw std::invalid_argument("Split-Turnip: edge " + std::to_string(e) + " (" +
                                        std::to_string(edges[e].first) + ", " + std::to_string(edges[e].second) +
                                        ") has an endpoint outside the node ids 1.." + std::to_string(n));
        }
        // Written so that not-a-number fails too. p = 1 would give an infinite rate and not-a-number
        // birth times, which no sort can order.
        if (!(p[e] >= 0.0 && p[e] < 1.0)) {
            throw std::invalid_argument("Split-Turnip: edge " + std::to_string(e) + " has probability " +
                                        std::to_string(p[e]) + "; expected 0 <= p < 1");
        }
    }
    for (int t : terminals) {
        if (!isNode(t)) {
            throw std::invalid_argument("Split-Turnip: terminal " + std::to_string(t) +
                                        " is outside the node ids 1.." + std::to_string(n));
        }
    }
}

}  // namespace

SplitTurnip::TrjStr::TrjStr(int nodeCount, int edgeCount) {
    components.init(nodeCount + 2);
    edgeRecords.resize(static_cast<std::size_t>(edgeCount));
}

// Only the records after firstLevel are sorted, not the whole vector: a redrawn time t0 + x can round
// to t0 itself when x is tiny beside t0, and an unstable sort of the whole vector could then move a
// record that is still to be born in front of the level, among the births already replayed.
void SplitTurnip::TrjStr::sortFrom(int firstLevel) {
    std::sort(edgeRecords.begin() + firstLevel, edgeRecords.end(), BirthTimeLess());
    if (levelOfEdge.empty()) return;
    for (std::size_t m = static_cast<std::size_t>(firstLevel); m < edgeRecords.size(); ++m) {
        levelOfEdge[static_cast<std::size_t>(edgeRecords[m].edgeIndex)] = static_cast<int>(m);
    }
}

void SplitTurnip::runSampleSize(std::string fileName, int B, int N, const RandomStream& stream) {
    SimTools utils(stream);
    Graph graph;
    std::vector<int> terminals;
    graph.readProblemFile(fileName, terminals);
    utils.startTimer();
    PreparedNetwork network = prepareNetwork(graph, terminals);
    EstimateTally ell;
    sampleCount(ell, N, [&] { return estimate(B, network, utils); });
    const double mean = ell.mean();
    const double rel = ell.relativeError();
    writeSampleSizeResult(std::cout, mean, rel, static_cast<double>(utils.elapsedSeconds()));
}

void SplitTurnip::runTimeLimit(std::string fileName, int B, double timeLimit, const RandomStream& stream) {
    SimTools utils(stream);
    Graph graph;
    std::vector<int> terminals;
    graph.readProblemFile(fileName, terminals);
    std::cout << static_cast<unsigned long>(graph.getEdges().size()) << std::endl;
    utils.startTimer();
    PreparedNetwork network = prepareNetwork(graph, terminals);
    EstimateTally ell;
    sampleUntil(ell, utils, timeLimit, [&] { return estimate(B, network, utils); });
    writeTimeLimitResult(std::cout, ell.mean(), ell.relativeError(), timeLimit, ell.count());
}

double SplitTurnip::estimate(int B, PreparedNetwork& network, SimTools& tools, MergeKernel kernel) {
    switch (network.status) {
        case TerminalStatus::AlwaysJoined: return 0.0;
        case TerminalStatus::NeverJoined: return 1.0;
        case TerminalStatus::Separable: break;
    }
    return estimate(B, network.graph, network.terminals, tools, kernel);
}

double SplitTurnip::estimate(int B, Graph& graph, std::vector<int>& terminals, SimTools& tools) {
    return estimate(B, graph, terminals, tools, buildKernel);
}

double SplitTurnip::estimate(int B, Graph& graph, std::vector<int>& terminals, SimTools& tools,
                             MergeKernel kernel) {
    if (B <= 0) return std::numeric_limits<double>::quiet_NaN();
    checkNetwork(graph, terminals);
    // The terminal test is made only after a merge, so without two distinct terminals every trajectory
    // would count as joined at level 0 and the estimate would be the tail of the total rate; the truth
    // is that such terminals can never be apart.
    if (!twoDistinctTerminals(terminals)) return 0.0;

    std::vector<TrjStr> memtrajectoryArray;
    createTrajectories(B, memtrajectoryArray, graph, tools, kernel);
    const int E = static_cast<int>(graph.getEdges().size());

    double s = 1.0;
    double r = 0.0;
    double d = 0.0;
    std::vector<int> finished;
    std::vector<int> continuous;
    finished.reserve(static_cast<std::size_t>(B));
    continuous.reserve(static_cast<std::size_t>(B));
    // After level E - 1 every edge is born, so the loop ends there even when some trajectory is open.
    for (int level = 0; d < 1.0 && level < E; ++level) {
        if (kernel == MergeKernel::Fast) advanceLevelFast(level, memtrajectoryArray, terminals);
        else advanceLevelReference(level, memtrajectoryArray, terminals);
        d = classifyTrajectories(memtrajectoryArray, finished, continuous);
        if (d > 0.0) {
            const double a = averageTail(memtrajectoryArray, finished, tools);
            r = r + a * (d * s);
            s = (1.0 - d) * s;
        }
        if (d > 0.0 && d < 1.0) splitTrajectories(level, memtrajectoryArray, finished, continuous, tools);
    }
    // Trajectories still open after every birth belong to a network whose terminals all its edges
    // cannot join. Then no trajectory ever joined (that is a property of the network, not of the birth
    // order), r = 0, s = 1, and the open weight enters with tail 1: the terminals are apart at time 1
    // for every birth order.
    if (d < 1.0) return r + s;
    return r;
}

void SplitTurnip::createTrajectories(int B, std::vector<TrjStr>& population, Graph& graph, SimTools& tools) {
    createTrajectories(B, population, graph, tools, buildKernel);
}

void SplitTurnip::createTrajectories(int B, std::vector<TrjStr>& population, Graph& graph, SimTools& tools,
                                     MergeKernel kernel) {
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    const std::vector<double>& p = graph.getProbabilities();
    const int V = static_cast<int>(graph.getNodes().size());
    const int E = static_cast<int>(edges.size());

    // rate = -log1p(-p) rather than -log(1 - p): the two agree wherever 1 - p is exact, but for a tiny
    // p the subtraction 1 - p rounds away all digits of p below 2^-53 (for p < 1.1e-16 it gives 1 and
    // a rate of 0: an edge that never works), while log1p keeps the full relative precision,
    // rate ~ p + p^2/2.
    std::vector<double> rate(static_cast<std::size_t>(E));
    for (std::size_t j = 0; j < rate.size(); ++j) rate[j] = -std::log1p(-p[j]);

    TrjStr prototype(V, E);
    double L = 0.0;
    for (std::size_t j = 0; j < rate.size(); ++j) {
        HelperStr& record = prototype.edgeRecords[j];
        record.edge = edges[j];
        record.rate = rate[j];
        record.edgeIndex = static_cast<int>(j);
        L += rate[j];
    }
    if (kernel == MergeKernel::Fast) {
        // Every stage rate of the fast kernel is an exact sum of one set of fixed-point edge rates, and
        // so is the first one: the fixed-point total rather than the double sum L.
        prototype.crossing.build(edges, rate, V);
        prototype.levelOfEdge.assign(static_cast<std::size_t>(E), 0);
        L = prototype.crossing.currentRate();
    }
    prototype.rates.push_back(L);

    population.reserve(population.size() + static_cast<std::size_t>(std::max(B, 0)));
    for (int i = 0; i < B; ++i) {
        population.push_back(prototype);
        TrjStr& t = population.back();
        // The rate list gains one entry per birth that leaves the terminals apart: at most one for a
        // self-loop born first and one per merge, of which there are at most V - 1. A copy does not
        // keep the capacity, so it is reserved here; splits assign into it and never reallocate.
        t.rates.reserve(static_cast<std::size_t>(V) + 1);
        for (HelperStr& record : t.edgeRecords) record.birthTime = -std::log(tools.uniform()) / record.rate;
        t.sortFrom(0);
    }
}

void SplitTurnip::advanceLevel(int level, std::vector<TrjStr>& population, std::vector<int>& terminals) {
#ifdef TARNWICK_REFERENCE_KERNELS
    advanceLevelReference(level, population, terminals);
#else
    advanceLevelFast(level, population, terminals);
#endif
}

// A record that is not internal joins two components (or is a self-loop born first, before anything
// could make it internal). After the unite, every later record whose endpoints now share a root
// leaves the crossing edges together with the born one:
//   rate_(k+1) = rate_k - rate(born) - sum of rates of the records that this birth made internal.
void SplitTurnip::advanceLevelReference(int level, std::vector<TrjStr>& population, std::vector<int>& terminals) {
    const std::size_t l = static_cast<std::size_t>(level);
    for (TrjStr& X : population) {
        if (X.connected) continue;
        const HelperStr& R = X.edgeRecords[l];
        if (R.internal) continue;
        X.components.unite(R.edge.first, R.edge.second);
        if (terminalsJoined(X.components, terminals)) {
            // The joining birth ends the last stage and adds none.
            X.connected = true;
            continue;
        }
        double sum = R.rate;
        for (std::size_t m = l + 1; m < X.edgeRecords.size(); ++m) {
            HelperStr& later = X.edgeRecords[m];
            if (later.internal) continue;
            if (X.components.find(later.edge.first) == X.components.find(later.edge.second)) {
                later.internal = true;
                sum += later.rate;
            }
        }
        X.rates.push_back(X.rates.back() - sum);
    }
}

// Same process as the reference, but the edges made internal by a merge come from the crossing lists
// of the two merging components (only the shorter one is scanned), and the stage rate is the exact
// fixed-point total of the edges still crossing instead of a running difference of doubles.
void SplitTurnip::advanceLevelFast(int level, std::vector<TrjStr>& population, std::vector<int>& terminals) {
    const std::size_t l = static_cast<std::size_t>(level);
    for (TrjStr& X : population) {
        if (X.connected) continue;
        const HelperStr& R = X.edgeRecords[l];
        if (R.internal) continue;
        UnionFind& components = X.components;
        // The crossing lists are keyed by root, so both roots are needed from before the unite.
        const int rootA = components.find(R.edge.first);
        const int rootB = components.find(R.edge.second);
        components.unite(rootA, rootB);
        if (terminalsJoined(components, terminals)) {
            X.connected = true;
            continue;
        }
        const int newRoot = components.find(rootA);
        X.crossing.recordBirth(
            R.edgeIndex, rootA, rootB, newRoot, [&components](int x) { return components.find(x); },
            [&X](int e) {
                X.edgeRecords[static_cast<std::size_t>(X.levelOfEdge[static_cast<std::size_t>(e)])].internal = true;
            });
        X.rates.push_back(X.crossing.currentRate());
    }
}

double SplitTurnip::classifyTrajectories(std::vector<TrjStr>& population, std::vector<int>& finished,
                                         std::vector<int>& continuous) {
    finished.clear();
    continuous.clear();
    for (std::size_t i = 0; i < population.size(); ++i) {
        if (population[i].connected) finished.push_back(static_cast<int>(i));
        else continuous.push_back(static_cast<int>(i));
    }
    return static_cast<double>(finished.size()) / static_cast<double>(population.size());
}

double SplitTurnip::averageTail(std::vector<TrjStr>& population, std::vector<int>& finished, SimTools& tools) {
    double sum = 0.0;
    for (int c : finished) sum += tools.hypoexponentialTail(population[static_cast<std::size_t>(c)].rates);
    return sum / static_cast<double>(finished.size());
}

// The joined trajectories, in ascending index order, take the open ones at shuffled positions
// 0, 1, 2, ..., wrapping around: with c joined and o open, each open trajectory gains floor(c/o) or
// ceil(c/o) copies and the shuffle decides which gain the larger number. Each copy keeps the source's
// births up to the level and draws every later one again as t0 + Exp(rate): given the state at t0,
// the unborn edges' residual times are exponential with their own rates (memorylessness). The
// internal flags stay as copied, since they describe the copied components.
void SplitTurnip::splitTrajectories(int level, std::vector<TrjStr>& population, std::vector<int>& finished,
                                    std::vector<int>& continuous, SimTools& tools) {
    shuffleIndices(continuous);
    const std::size_t l = static_cast<std::size_t>(level);
    const std::size_t open = continuous.size();
    std::size_t k = 0;
    for (int target : finished) {
        k %= open;
        TrjStr& D = population[static_cast<std::size_t>(target)];
        D = population[static_cast<std::size_t>(continuous[k])];
        const double t0 = D.edgeRecords[l].birthTime;
        for (std::size_t m = l + 1; m < D.edgeRecords.size(); ++m) {
            HelperStr& record = D.edgeRecords[m];
            record.birthTime = -std::log(tools.uniform()) / record.rate + t0;
        }
        D.sortFrom(level + 1);
        ++k;
    }
}

void SplitTurnip::shuffleIndices(std::vector<int>& indices) {
    for (std::size_t i = indices.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(randBelow(i));
        std::swap(indices[i - 1], indices[j]);
    }
}
