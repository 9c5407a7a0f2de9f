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

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// The network a run samples: the file as read, with the edges that never fail contracted and those
// that never work removed. A file that cannot be read or checked throws ProblemFileError.
PreparedNetwork readPreparedNetwork(const std::string& fileName) {
    Graph graph;
    std::vector<int> terminals;
    graph.readProblemFile(fileName, terminals);
    return prepareNetwork(graph, terminals);
}

}  // namespace

Turnip::Sampler::Sampler(const PreparedNetwork& network, MergeKernel kernel) : status(network.status) {
    if (status != TerminalStatus::Separable) return;
    double L = 0.0;
    Turnip().buildEdgeRecords(network.graph, helper, L);
    process = MergeProcess(std::make_shared<const MergeNetwork>(network.graph, network.terminals, kernel));
    // At most one stage per merge and one for a self-loop born first: no reallocation while sampling.
    nu.reserve(static_cast<std::size_t>(process.network().nodeCount()) + 2);
}

// The degenerate answers need no birth order, so no random number is drawn for them.
double Turnip::Sampler::sample(SimTools& utils) {
    if (status != TerminalStatus::Separable) return status == TerminalStatus::NeverJoined ? 1.0 : 0.0;
    const Turnip turnip;
    turnip.drawBirthTimes(helper, utils);
    return turnip.sampleValue(helper, process, nu, utils);
}

void Turnip::runSampleSize(std::string fileName, int N, const RandomStream& stream) {
    SimTools utils(stream);
    // Started before the file is read: the reported time is the whole cost of the answer.
    utils.startTimer();
    const PreparedNetwork network = readPreparedNetwork(fileName);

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
    const PreparedNetwork network = readPreparedNetwork(fileName);

    const EstimateTally tally = sampleTimeLimit(network, timeLimit, utils);
    writeTimeLimitResult(std::cout, tally.mean(), tally.relativeError(), timeLimit, tally.count());
}

EstimateTally Turnip::sampleSize(const PreparedNetwork& network, std::int64_t N, SimTools& utils,
                                 MergeKernel kernel) const {
    Sampler sampler(network, kernel);
    EstimateTally tally;
    sampleCount(tally, N, [&] { return sampler.sample(utils); });
    return tally;
}

EstimateTally Turnip::sampleTimeLimit(const PreparedNetwork& network, double timeLimit, SimTools& utils,
                                      MergeKernel kernel) const {
    Sampler sampler(network, kernel);
    EstimateTally tally;
    sampleUntil(tally, utils, timeLimit, [&] { return sampler.sample(utils); });
    return tally;
}

void Turnip::buildEdgeRecords(const Graph& graph, std::vector<HelperStr>& helper, double& L) const {
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    helper.clear();
    helper.reserve(edges.size());
    L = 0.0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        HelperStr record;
        record.edge = edges[i];
        record.rate = graph.rate(i);
        record.edgeIndex = static_cast<int>(i);
        helper.push_back(record);
        L += record.rate;
    }
}

void Turnip::drawBirthTimes(std::vector<HelperStr>& helper, SimTools& utils) const {
    // Exponential by inversion, -ln(U) / lambda; U = 0 gives +infinity, an edge born after all others.
    for (HelperStr& record : helper) record.birthTime = -std::log(utils.uniform()) / record.rate;
    std::sort(helper.begin(), helper.end(),
              [](const HelperStr& a, const HelperStr& b) { return a.birthTime < b.birthTime; });
}

// All terminals in one node: joined before any birth, so the only stage is the first one.
void Turnip::stageRates(const std::vector<HelperStr>& helper, MergeProcess& process, std::vector<double>& nu) const {
    process.reset();
    nu.clear();
    nu.push_back(process.currentRate());
    if (process.network().joinedFromStart()) return;
    for (const HelperStr& record : helper) {
        const Birth birth = process.birth(record.edgeIndex);
        if (birth == Birth::Joined) return;
        if (birth == Birth::Merged) nu.push_back(process.currentRate());
    }
}

double Turnip::sampleValue(const std::vector<HelperStr>& helper, MergeProcess& process, std::vector<double>& nu,
                           const SimTools& utils) const {
    stageRates(helper, process, nu);
    return utils.hypoexponentialTail(nu);
}

// L is the first stage rate by construction (the network's rate sum); the process gives it itself, in
// the fixed point of the incidence-list kernel.
std::vector<double> Turnip::stageRates(double /*L*/, const std::vector<HelperStr>& helper, const Graph& graph,
                                       const std::vector<int>& terminals, MergeKernel kernel) const {
    MergeProcess process(std::make_shared<const MergeNetwork>(graph, terminals, kernel));
    std::vector<double> nu;
    stageRates(helper, process, nu);
    return nu;
}

double Turnip::sampleValue(double L, const std::vector<HelperStr>& helper, const Graph& graph,
                           const std::vector<int>& terminals, const SimTools& utils, MergeKernel kernel) const {
    return utils.hypoexponentialTail(stageRates(L, helper, graph, terminals, kernel));
}
