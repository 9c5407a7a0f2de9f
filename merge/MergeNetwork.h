#pragma once
// The read-only part of the merge process, built once per run and shared by every process of the run
// (every Turnip sample, every Split-Turnip trajectory, every thread): edge ends, rates (as doubles and
// in exact fixed point), the initial incidence lists and the terminal counts.
//
// Fixed point: r_e = round(lambda_e 2^s) as 64-bit integers with one scale s for all edges, chosen so
// that the exact integer total stays below 2^61. Every stage rate of the incidence-list process is then
// the exact sum of the fixed-point rates of one set of edges: it never drifts, and the last stage of a
// process that uses up every edge is exactly 0, never a negative residue.

#include "tarnwick/Kernels.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick {

class MergeNetwork {
public:
    // The network as plain values, so that the merge floor knows nothing of where a network comes from:
    // nodes 1..nodeCount, each edge's ends and its birth rate lambda_e = -ln q_e (Graph::rates), and
    // the terminal ids. Endpoints and terminals must be node ids in 1..n and every rate finite and
    // >= 0, i.e. 0 <= p < 1 (std::invalid_argument otherwise, naming the offending edge or terminal).
    MergeNetwork(int nodeCount, const std::vector<std::pair<int, int>>& edges, const std::vector<double>& edgeRates,
                 const std::vector<int>& terminals, MergeKernel kernel = defaultKernels().merge);

    int nodeCount() const { return nodes; }
    int edgeCount() const { return static_cast<int>(first.size()); }
    int firstEnd(int e) const { return first[static_cast<std::size_t>(e)]; }
    int secondEnd(int e) const { return second[static_cast<std::size_t>(e)]; }
    double rate(int e) const { return rates[static_cast<std::size_t>(e)]; }
    // The rate of edge e in fixed point, and the value of one unit (the stage rates of the incidence-list
    // process are sums of these times unit()).
    std::int64_t fixedRateOf(int e) const { return fixedRate[static_cast<std::size_t>(e)]; }
    double fixedUnit() const { return unit; }
    // Sum of the edge rates in edge order, as a double.
    double rateSum() const { return sum; }
    MergeKernel kernel() const { return mergeKernel; }
    // No two distinct terminals: joined before any birth, unreliability 0.
    bool joinedFromStart() const { return alwaysJoined; }
    // How many entries of the terminal list name node id v, and how many entries it has: the
    // terminals are joined when one component holds all of them.
    int terminalCountAt(int v) const { return initialTerminalCount[static_cast<std::size_t>(v)]; }
    int terminalEntries() const { return terminalTotal; }

private:
    friend class MergeProcess;

    int nodes = 0;
    MergeKernel mergeKernel = MergeKernel::IncidenceLists;
    std::vector<int> first, second;
    std::vector<double> rates;
    double sum = 0.0;

    std::vector<std::int64_t> fixedRate;
    std::int64_t fixedTotal = 0;
    double unit = 1.0;  // 2^-s
    std::vector<int> selfLoops;
    std::int64_t selfLoopTotal = 0;

    // The crossing-edge lists at the start of a process, each node holding the ends at it (slot 2e is
    // edge e's first end, 2e + 1 its second), so that a reset needs no allocation.
    std::vector<int> initialNext, initialHead, initialTail, initialLength;

    // Per node id: how many entries of the terminal list name it. The terminals are joined when one
    // component holds all terminalTotal entries.
    std::vector<int> initialTerminalCount;
    int terminalTotal = 0;
    bool alwaysJoined = false;
};

}  // namespace tarnwick
