// Lomonosov's Turnip: the edge records of a run, one birth order per sample, the merge process that
// turns the order into stage rates, and the runs that average the samples' tail probabilities.
//
// Why it works: with independent exponential birth times, the time until the next birth among any set
// of unborn edges is exponential with the sum of their rates, and which edge it is does not depend on
// when. Edges whose endpoints already share a component can be dropped at any moment without changing
// when the terminals join, so between two merges the waiting time is exponential with the total rate
// of the edges that still cross between components. Given the order, those totals are fixed and the
// joining time is hypoexponential; its tail at 1 is the conditional unreliability, an unbiased sample.

#include "turnip/Turnip.h"

#include "tools/RunLoops.h"

#include <boost/pending/disjoint_sets.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>

namespace {

// Builds what every sample of a run needs once, then lets loop decide how many samples to take. The
// degenerate answers need no birth order, so no random number is drawn for them.
template <class Loop>
EstimateTally sampleWith(Turnip& turnip, PreparedNetwork& network, SimTools& utils, Loop&& loop) {
    EstimateTally tally;
    if (network.status != TerminalStatus::Separable) {
        const double value = network.status == TerminalStatus::NeverJoined ? 1.0 : 0.0;
        loop(tally, [value] { return value; });
        return tally;
    }
    std::vector<Turnip::HelperStr> helper;
    double L = 0.0;
    turnip.buildEdgeRecords(network.graph, helper, L);
    Turnip::MergeWorkspace workspace;
    turnip.buildMergeWorkspace(helper, network.graph, network.terminals, workspace);
    loop(tally, [&] {
        turnip.drawBirthTimes(helper, utils);
        return turnip.sampleValue(L, helper, network.graph, network.terminals, utils, workspace);
    });
    return tally;
}

// The network a run samples: the file as read, with the edges that never fail contracted and those
// that never work removed. A file that cannot be read or checked ends the process inside the reader.
PreparedNetwork readPreparedNetwork(const std::string& fileName) {
    Graph graph;
    std::vector<int> terminals;
    graph.readProblemFile(fileName, terminals);
    return prepareNetwork(graph, terminals);
}

}  // namespace

void Turnip::runSampleSize(std::string fileName, int N, const RandomStream& stream) {
    SimTools utils(stream);
    // Started before the file is read: the reported time is the whole cost of the answer.
    utils.startTimer();
    PreparedNetwork network = readPreparedNetwork(fileName);

    const EstimateTally tally = sampleSize(network, N, utils);
    // The statistics come before the clock is read, so that their cost is part of the reported time.
    const double mean = tally.mean();
    const double rel = tally.relativeError();
    const double seconds = utils.elapsedSeconds();
    std::cout << std::endl;
    writeSampleSizeResult(std::cout, mean, rel, seconds);
}

void Turnip::runTimeLimit(std::string fileName, double timeLimit, const RandomStream& stream) {
    SimTools utils(stream);
    utils.startTimer();
    PreparedNetwork network = readPreparedNetwork(fileName);

    const EstimateTally tally = sampleTimeLimit(network, timeLimit, utils);
    writeTimeLimitResult(std::cout, tally.mean(), tally.relativeError(), timeLimit, tally.count());
}

EstimateTally Turnip::sampleSize(PreparedNetwork& network, std::int64_t N, SimTools& utils) {
    return sampleWith(*this, network, utils,
                      [N](EstimateTally& tally, auto&& sample) { sampleCount(tally, N, sample); });
}

EstimateTally Turnip::sampleTimeLimit(PreparedNetwork& network, double timeLimit, SimTools& utils) {
    return sampleWith(*this, network, utils, [&utils, timeLimit](EstimateTally& tally, auto&& sample) {
        sampleUntil(tally, utils, timeLimit, sample);
    });
}

void Turnip::buildEdgeRecords(Graph& graph, std::vector<HelperStr>& helper, double& L) {
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    const std::vector<double>& probabilities = graph.getProbabilities();
    helper.clear();
    helper.reserve(edges.size());
    L = 0.0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        HelperStr record;
        record.edge = edges[i];
        // lambda = -ln(1 - p) as -log1p(-p): the same value wherever 1.0 - p is exact, but for p below
        // about 1e-16 the difference 1.0 - p rounds to 1, log(1.0 - p) to 0, and the edge would never be
        // born; log1p keeps the full relative accuracy, lambda = p + p^2/2 + ...
        record.rate = -std::log1p(-probabilities[i]);
        record.edgeIndex = static_cast<int>(i);
        helper.push_back(record);
        L += record.rate;
    }
}

void Turnip::drawBirthTimes(std::vector<HelperStr>& helper, SimTools& utils) {
    // Exponential by inversion, -ln(U) / lambda; U = 0 gives +infinity, an edge born after all others.
    for (HelperStr& record : helper) record.birthTime = -std::log(utils.uniform()) / record.rate;
    std::sort(helper.begin(), helper.end(),
              [](const HelperStr& a, const HelperStr& b) { return a.birthTime < b.birthTime; });
}

std::vector<double> Turnip::stageRates(double L, std::vector<HelperStr>& helper, Graph& graph,
                                       std::vector<int>& terminals) {
#ifdef TARNWICK_REFERENCE_KERNELS
    return stageRatesReference(L, helper, graph, terminals);
#else
    return stageRatesFast(L, helper, graph, terminals);
#endif
}

double Turnip::sampleValue(double L, std::vector<HelperStr>& helper, Graph& graph, std::vector<int>& terminals,
                           SimTools& utils) {
    const std::vector<double> nu = stageRates(L, helper, graph, terminals);
    // The next merge process must start with every edge crossing.
    for (HelperStr& record : helper) record.internal = false;
    return utils.hypoexponentialTail(nu);
}

double Turnip::sampleValue(double L, std::vector<HelperStr>& helper, Graph& graph, std::vector<int>& terminals,
                           SimTools& utils, MergeWorkspace& workspace) {
#ifdef TARNWICK_REFERENCE_KERNELS
    (void)workspace;
    const std::vector<double> nu = stageRatesReference(L, helper, graph, terminals);
#else
    const std::vector<double> nu = stageRatesFast(L, helper, graph, terminals, workspace);
#endif
    for (HelperStr& record : helper) record.internal = false;
    return utils.hypoexponentialTail(nu);
}

// The merge process in its plainest form, the yardstick of the fast kernel: after a merge that leaves
// the terminals apart, every later record is tested against the new partition (O(m) finds per merge).
// Ltmp is carried down by subtraction, never recomputed from the records, so its rounding is a fixed
// function of the birth order; a process that uses up every edge therefore ends at a residue near 0,
// not exactly at 0.
std::vector<double> Turnip::stageRatesReference(double L, std::vector<HelperStr>& helper, Graph& graph,
                                                std::vector<int>& terminals) {
    std::vector<double> nu{L};
    double Ltmp = L;
    const std::size_t T = terminals.size();
    const std::vector<int> vertices = graph.getNodes();
    const std::size_t n = vertices.size();
    const std::size_t m = helper.size();

    std::vector<int> rank1(n + 1, 0);
    std::vector<int> parent1(n + 1, 0);
    boost::disjoint_sets<int*, int*> ds(rank1.data(), parent1.data());
    for (int v : vertices) ds.make_set(v);

    std::vector<std::size_t> edgesToRemoveIndexes;
    for (std::size_t k = 0; k < m; ++k) {
        edgesToRemoveIndexes.clear();
        if (helper[k].internal) continue;
        ds.union_set(helper[k].edge.first, helper[k].edge.second);

        const int r = ds.find_set(terminals[0]);
        bool joined = true;
        for (std::size_t j = 1; j < T && joined; ++j) joined = ds.find_set(terminals[j]) == r;
        // The birth that joins the terminals ends the last stage; it adds no rate.
        if (joined) return nu;

        edgesToRemoveIndexes.push_back(k);
        for (std::size_t j = k + 1; j < m; ++j) {
            HelperStr& later = helper[j];
            if (!later.internal && ds.find_set(later.edge.first) == ds.find_set(later.edge.second)) {
                later.internal = true;
                edgesToRemoveIndexes.push_back(j);
            }
        }
        double removed = 0.0;
        for (std::size_t index : edgesToRemoveIndexes) removed += helper[index].rate;
        Ltmp -= removed;
        nu.push_back(Ltmp);
    }
    return nu;
}

std::vector<double> Turnip::stageRatesFast(double L, std::vector<HelperStr>& helper, Graph& graph,
                                           std::vector<int>& terminals) {
    MergeWorkspace workspace;
    buildMergeWorkspace(helper, graph, terminals, workspace);
    return stageRatesFast(L, helper, graph, terminals, workspace);
}

void Turnip::buildMergeWorkspace(const std::vector<HelperStr>& helper, const Graph& graph,
                                 const std::vector<int>& terminals, MergeWorkspace& workspace) {
    const std::size_t m = helper.size();
    std::vector<std::pair<int, int>> edges(m);
    std::vector<double> rates(m);
    for (const HelperStr& record : helper) {
        edges[static_cast<std::size_t>(record.edgeIndex)] = record.edge;
        rates[static_cast<std::size_t>(record.edgeIndex)] = record.rate;
    }
    const int n = static_cast<int>(graph.getNodes().size());
    workspace.crossing.build(edges, rates, n);
    workspace.rank.assign(static_cast<std::size_t>(n) + 1, 0);
    workspace.parent.assign(static_cast<std::size_t>(n) + 1, 0);
    workspace.initialTerminalCount.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int t : terminals) ++workspace.initialTerminalCount[static_cast<std::size_t>(t)];
    workspace.terminalCount = workspace.initialTerminalCount;
    workspace.terminalTotal = static_cast<int>(terminals.size());
    workspace.joinedFromStart =
        std::all_of(terminals.begin(), terminals.end(), [&terminals](int t) { return t == terminals.front(); });
}

// The same process as the reference, with two changes that leave the stage rates as they are:
// the terminals are joined exactly when the merged component holds all entries of the terminal list
// (a count per root instead of T finds), and the edges that a merge makes internal are found by
// CrossingEdges from the smaller side's incidence list instead of a scan of every later record. All
// stage rates, the first included, are CrossingEdges' exact fixed-point totals, so they differ from the
// reference's running double Ltmp only by rounding, and a process that uses up every edge ends at 0.
std::vector<double> Turnip::stageRatesFast(double /*L*/, std::vector<HelperStr>& helper, Graph& /*graph*/,
                                           std::vector<int>& /*terminals*/, MergeWorkspace& workspace) {
    CrossingEdges& crossing = workspace.crossing;
    crossing.reset();
    std::iota(workspace.parent.begin(), workspace.parent.end(), 0);
    std::fill(workspace.rank.begin(), workspace.rank.end(), 0);
    workspace.terminalCount = workspace.initialTerminalCount;

    std::vector<double> nu;
    // At most one stage per merge, and at most n - 1 merges: no reallocation while the process runs.
    nu.reserve(workspace.rank.size());
    nu.push_back(crossing.currentRate());
    // All terminals in one node: the reference's test succeeds at the first record, before any stage.
    if (workspace.joinedFromStart) return nu;

    boost::disjoint_sets<int*, int*> ds(workspace.rank.data(), workspace.parent.data());
    auto find = [&ds](int x) { return ds.find_set(x); };
    auto ignore = [](int) {};
    for (const HelperStr& record : helper) {
        if (crossing.isInternal(record.edgeIndex)) continue;
        const int rootA = ds.find_set(record.edge.first);
        const int rootB = ds.find_set(record.edge.second);
        int newRoot = rootA;
        if (rootA != rootB) {
            ds.link(rootA, rootB);
            newRoot = workspace.parent[static_cast<std::size_t>(rootA)] == rootA ? rootA : rootB;
            int& count = workspace.terminalCount[static_cast<std::size_t>(newRoot)];
            count = workspace.terminalCount[static_cast<std::size_t>(rootA)] +
                    workspace.terminalCount[static_cast<std::size_t>(rootB)];
            if (count == workspace.terminalTotal) return nu;
        }
        crossing.recordBirth(record.edgeIndex, rootA, rootB, newRoot, find, ignore);
        nu.push_back(crossing.currentRate());
    }
    return nu;
}
