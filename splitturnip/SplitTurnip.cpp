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

#include "tools/SampledTail.h"

#include "tools/HypoexponentialTail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace tarnwick {

namespace {

// The mean tail and the mean head of the joined trajectories, each trajectory's pair from the same draw
// of its fast stages. A tail of a long list can take milliseconds; a stop request cuts the sums short
// (the estimate they belong to is then dropped).
TailAndHead averageTailAndHead(const std::vector<SplitTurnip::TrjStr>& population, const std::vector<int>& finished,
                               SimTools& random, TailKernel kernel, const StopToken& stop) {
    TailAndHead sum;
    std::vector<double> scratch;
    for (int c : finished) {
        if (stop.stopRequested()) break;
        const TailAndHead one =
            sampledHypoexponentialTailAndHead(population[static_cast<std::size_t>(c)].rates, random, scratch, kernel);
        sum.tail += one.tail;
        sum.head += one.head;
    }
    const double n = static_cast<double>(finished.size());
    return TailAndHead{sum.tail / n, sum.head / n};
}

}  // namespace

SplitTurnip::TrjStr::TrjStr(std::shared_ptr<const MergeNetwork> network) : process(std::move(network)) {
    const MergeNetwork& g = process.network();
    const std::size_t E = static_cast<std::size_t>(g.edgeCount());
    edgeRecords.resize(E);
    levelOfEdge.resize(E);
    for (std::size_t j = 0; j < E; ++j) {
        HelperStr& record = edgeRecords[j];
        const int e = static_cast<int>(j);
        record.edge = {g.firstEnd(e), g.secondEnd(e)};
        record.rate = g.rate(e);
        record.edgeIndex = e;
        levelOfEdge[j] = e;
    }
    // The rate list gains one entry per birth that leaves the terminals apart: at most one for a
    // self-loop born first and one per merge, of which there are at most V - 1. Copies assigned into
    // this storage never reallocate.
    rates.reserve(static_cast<std::size_t>(g.nodeCount()) + 2);
    rates.push_back(process.currentRate());
}

// Only the records after firstLevel are sorted, not the whole vector: a redrawn time t0 + x can round
// to t0 itself when x is tiny beside t0, and an unstable sort of the whole vector could then move a
// record that is still to be born in front of the level, among the births already replayed.
void SplitTurnip::TrjStr::sortFrom(int firstLevel) {
    std::sort(edgeRecords.begin() + firstLevel, edgeRecords.end(), BirthTimeLess());
    for (std::size_t m = static_cast<std::size_t>(firstLevel); m < edgeRecords.size(); ++m) {
        levelOfEdge[static_cast<std::size_t>(edgeRecords[m].edgeIndex)] = static_cast<int>(m);
    }
}

SplitTurnip::Sampler::Sampler(const PreparedNetwork& network, int budget, Kernels kernels, StopToken stopToken)
    : stop(std::move(stopToken)), tail(kernels.tail), status(network.status), B(budget) {
    if (status != TerminalStatus::Separable || B <= 0) return;
    prototype = TrjStr(std::make_shared<const MergeNetwork>(static_cast<int>(network.graph.getNodes().size()),
                                                           network.graph.getEdges(), network.graph.rates(),
                                                           network.terminals, kernels.merge));
    finished.reserve(static_cast<std::size_t>(B));
    continuous.reserve(static_cast<std::size_t>(B));
}

double SplitTurnip::Sampler::sample(SimTools& random) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    head = kNaN;
    switch (status) {
        case TerminalStatus::AlwaysJoined:
            head = 1.0;
            return 0.0;
        case TerminalStatus::NeverJoined:
            head = 0.0;
            return 1.0;
        case TerminalStatus::Separable:
            break;
    }
    if (B <= 0) return kNaN;
    // The terminal test is made only after a merge, so without two distinct terminals every trajectory
    // would count as joined at level 0 and the estimate would be the tail of the total rate; the truth
    // is that such terminals can never be apart.
    if (prototype.process.network().joinedFromStart()) {
        head = 1.0;
        return 0.0;
    }

    const SplitTurnip st(stop, tail);
    if (population.empty())
        st.createTrajectories(B, population, prototype, random);
    else
        st.renewTrajectories(population, prototype, random);
    if (stop.stopRequested()) return std::numeric_limits<double>::quiet_NaN();
    const int E = prototype.process.network().edgeCount();

    double s = 1.0;
    double r = 0.0;
    double rHead = 0.0;  // the same sum over the heads
    double d = 0.0;
    // After level E - 1 every edge is born, so the loop ends there even when some trajectory is open.
    for (int level = 0; d < 1.0 && level < E; ++level) {
        // A stop request ends the estimate within a level; the estimate cut short is no sample.
        if (stop.stopRequested()) return std::numeric_limits<double>::quiet_NaN();
        st.advanceLevel(level, population);
        d = st.classifyTrajectories(population, finished, continuous);
        if (d > 0.0) {
            const TailAndHead a = averageTailAndHead(population, finished, random, tail, stop);
            if (stop.stopRequested()) return std::numeric_limits<double>::quiet_NaN();
            r = r + a.tail * (d * s);
            rHead = rHead + a.head * (d * s);
            s = (1.0 - d) * s;
        }
        if (d > 0.0 && d < 1.0) st.splitTrajectories(level, population, finished, continuous, random);
    }
    // Trajectories still open after every birth belong to a network whose terminals all its edges
    // cannot join. Then no trajectory ever joined (that is a property of the network, not of the birth
    // order), r = 0, s = 1, and the open weight enters with tail 1: the terminals are apart at time 1
    // for every birth order (head 0).
    head = rHead;
    if (d < 1.0) return r + s;
    return r;
}

void SplitTurnip::createTrajectories(int B, std::vector<TrjStr>& population, const TrjStr& prototype,
                                     SimTools& random) const {
    population.reserve(population.size() + static_cast<std::size_t>(std::max(B, 0)));
    // A large population takes a while to draw; a stop request leaves it short, and the estimate that
    // asked for it ends without a value.
    for (int i = 0; i < B && !stop.stopRequested(); ++i) {
        population.push_back(prototype);
        TrjStr& t = population.back();
        t.rates.reserve(prototype.rates.capacity());
        for (HelperStr& record : t.edgeRecords) record.birthTime = -std::log(random.uniform()) / record.rate;
        t.sortFrom(0);
    }
}

void SplitTurnip::renewTrajectories(std::vector<TrjStr>& population, const TrjStr& prototype, SimTools& random) const {
    for (TrjStr& t : population) {
        if (stop.stopRequested()) return;
        t = prototype;
        for (HelperStr& record : t.edgeRecords) record.birthTime = -std::log(random.uniform()) / record.rate;
        t.sortFrom(0);
    }
}

// A record that is already internal leaves the trajectory unchanged. Otherwise the birth merges two
// components (or is a self-loop born first), and the merge process takes out of the stage rate the
// born edge and every edge the birth made internal:
//   rate_(k+1) = rate_k - rate(born) - sum of rates of the records that this birth made internal.
void SplitTurnip::advanceLevel(int level, std::vector<TrjStr>& population) const {
    const std::size_t l = static_cast<std::size_t>(level);
    for (TrjStr& X : population) {
        if (X.connected) continue;
        const Birth birth = X.process.birth(X.edgeRecords[l].edgeIndex, [&X](int e) {
            X.edgeRecords[static_cast<std::size_t>(X.levelOfEdge[static_cast<std::size_t>(e)])].internal = true;
        });
        if (birth == Birth::Joined)
            X.connected = true;
        else if (birth == Birth::Merged)
            X.rates.push_back(X.process.currentRate());
    }
}

double SplitTurnip::classifyTrajectories(const std::vector<TrjStr>& population, std::vector<int>& finished,
                                         std::vector<int>& continuous) const {
    finished.clear();
    continuous.clear();
    for (std::size_t i = 0; i < population.size(); ++i) {
        if (population[i].connected)
            finished.push_back(static_cast<int>(i));
        else
            continuous.push_back(static_cast<int>(i));
    }
    return static_cast<double>(finished.size()) / static_cast<double>(population.size());
}

double SplitTurnip::averageTail(const std::vector<TrjStr>& population, const std::vector<int>& finished,
                                SimTools& random) const {
    return averageTailAndHead(population, finished, random, tail, stop).tail;
}

// The joined trajectories, in ascending index order, take the open ones at shuffled positions
// 0, 1, 2, ..., wrapping around: with c joined and o open, each open trajectory gains floor(c/o) or
// ceil(c/o) copies and the shuffle decides which gain the larger number. Each copy keeps the source's
// births up to the level and draws every later one again as t0 + Exp(rate): given the state at t0,
// the unborn edges' residual times are exponential with their own rates (memorylessness). The
// internal flags stay as copied, since they describe the copied components.
void SplitTurnip::splitTrajectories(int level, std::vector<TrjStr>& population, const std::vector<int>& finished,
                                    std::vector<int>& continuous, SimTools& random) const {
    shuffleIndices(continuous, random);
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
            record.birthTime = -std::log(random.uniform()) / record.rate + t0;
        }
        D.sortFrom(level + 1);
        ++k;
    }
}

void SplitTurnip::shuffleIndices(std::vector<int>& indices, SimTools& random) {
    for (std::size_t i = indices.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(random.randomBelow(i));
        std::swap(indices[i - 1], indices[j]);
    }
}

}  // namespace tarnwick
