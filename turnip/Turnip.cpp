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

#include "tools/HypoexponentialTail.h"
#include "tools/SampledTail.h"
#include "tarnwick/Tally.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnwick {

Turnip::Sampler::Sampler(const PreparedNetwork& network, Kernels kernels)
    : status(network.status), tail(kernels.tail) {
    if (status != TerminalStatus::Separable) return;
    auto shared = std::make_shared<const MergeNetwork>(static_cast<int>(network.graph.getNodes().size()),
                                                       network.graph.getEdges(), network.graph.rates(),
                                                       network.terminals, kernels.merge);
    crossing = RateTree(*shared);
    process = MergeProcess(std::move(shared));
    // At most one stage per merge and one for a self-loop born first: no reallocation while sampling.
    nu.reserve(static_cast<std::size_t>(process.network().nodeCount()) + 2);
    // The lightest cut among the sets of a few nodes around the terminals: U >= P(its edges all fail).
    CutFamilySettings look;
    look.margin = 0.0;
    look.maxCuts = 1;
    look.maxSide = 4;
    look.maxVisits = 100000;
    const CutFamily lightest = smallTerminalCuts(network.graph, network.terminals, look);
    if (!lightest.cuts.empty()) {
        const double bound = std::exp(-lightest.minimumWeight);
        referenceSecondMoment = bound * bound;
    }
}

Turnip::Sampler::Sampler(const PreparedNetwork& network, Kernels kernels, const CutVariateSettings& settings,
                         double plannedSamples, const StopToken& stop)
    : Sampler(network, kernels) {
    if (status != TerminalStatus::Separable || !settings.enabled) return;
    variate = std::make_shared<const CutVariate>(network, settings, plannedSamples, stop);
    if (variate->useful()) startVariate(settings.birthTimesFromEdges);
}

Turnip::Sampler::Sampler(const PreparedNetwork& network, Kernels kernels, std::shared_ptr<const CutVariate> given,
                         std::size_t birthTimesFromEdges)
    : Sampler(network, kernels) {
    if (status != TerminalStatus::Separable || !given) return;
    variate = std::move(given);
    if (variate->useful()) startVariate(birthTimesFromEdges);
}

void Turnip::Sampler::startVariate(std::size_t birthTimesFromEdges) {
    hit.assign(variate->size(), 0);
    fromBirthTimes = static_cast<std::size_t>(process.network().edgeCount()) >= birthTimesFromEdges;
    if (fromBirthTimes) order = BirthOrder(process.sharedNetwork());
}

// The degenerate answers need no birth order, so no random number is drawn for them.
double Turnip::Sampler::sample(SimTools& random) {
    if (status != TerminalStatus::Separable) {
        head = status == TerminalStatus::NeverJoined ? 0.0 : 1.0;
        return 1.0 - head;
    }
    if (variate && variate->useful()) return variateSample(random);
    nu.clear();
    tauStar = 0;
    if (process.network().joinedFromStart())
        replay({});
    else
        race(random);
    const TailAndHead both =
        sampledHypoexponentialTailAndHead(nu, random, scratch, tail, kDefaultTailDrawBudget, referenceSecondMoment);
    head = both.head;
    return both.tail;
}

// A variate sample is P(union) + W, W = P(T_(tau*) <= 1 < T_k | order) <= P(T_k > 1 | order), and W is
// added by Russian roulette (CutVariate.h): kept with probability p >= min(1, b / c) for a bound b >= W,
// c = kWindowShare rho, and then divided by p. Two bounds serve, the cheaper first:
//   * the birth order's own (BirthOrder.h), known once the order is drawn, with no stage rate computed;
//     where it puts b below c, the roulette is played on it, and only a kept window (probability b / c)
//     needs the stage rates;
//   * otherwise the stage rates are computed (the merge process replays the order) and the roulette is
//     played on the window's O(k) bound from them, as sharp as the rates allow.
// Either way p is a function of the order alone with p >= min(1, W / c), so E[added | order] = W and
// E[added^2 | order] <= c W: the estimator and its variance bound are those of a single bound.
double Turnip::Sampler::variateSample(SimTools& random) {
    const double unionProbability = variate->unionProbability();
    // With the variate a sample is a union probability plus a window, which has no complement of its
    // own. Where the union alone passes kReliabilityShownAbove, U is known to be near 1 before sampling
    // and R is the answer: the plain complement of the same order serves, computed exactly.
    const bool wantHead = unionProbability > kReliabilityShownAbove;
    head = std::numeric_limits<double>::quiet_NaN();
    nu.clear();
    tauStar = 0;
    const double logShare = std::log(CutVariate::kWindowShare * variate->remainderScale());
    // The keep probability, once the order's own bound has decided it (0 not kept); -1 while undecided.
    double keep = -1.0;
    if (process.network().joinedFromStart()) {
        replay({});
    } else if (!fromBirthTimes) {
        race(random);
    } else {
        order.draw(random);
        const double logKeep = order.logTailBound() - logShare;
        if (!wantHead && logKeep < 0.0) {
            keep = roulette(logKeep, random);
            if (keep == 0.0) {
                ++settled;
                return unionProbability;
            }
        }
        replay(order.births());
    }
    if (wantHead) head = hypoexponentialHead(nu, hypoexponentialTail(nu, tail));
    const double logBound = hypoexponentialWindowLogBound(nu, tauStar);
    if (logBound == -std::numeric_limits<double>::infinity()) return unionProbability;  // B empty or A never ends
    if (keep < 0.0) keep = roulette(logBound - logShare, random);
    if (keep == 0.0) return unionProbability;
    // The window is drawn under the relative certificate alone: its second moment is far below the
    // union's square (that is the point of the variate), so no lower bound of it is at hand.
    ++keptWindows;
    return unionProbability + sampledHypoexponentialWindow(nu, tauStar, random, scratch) / keep;
}

// The stage rates of a given order, and tau*: the merge process takes the births in turn (those of
// edges already internal are skipped), and a cut of the family is hit by the first of its edges born.
// A born edge that was internal cannot be a cut's first: its ends were joined by born edges, one of
// which crossed the cut.
void Turnip::Sampler::replay(const std::vector<int>& births) {
    startStages();
    for (const int e : births) {
        noteBirth(e);
        const Birth birth = process.birth(e);
        if (birth == Birth::Joined) break;
        if (birth == Birth::Merged) nu.push_back(process.currentRate());
    }
    endStages();
}

// The same, with the order drawn as it goes by the race of the crossing edges (RateTree): the plain
// samples' way, and the variate's on small networks.
void Turnip::Sampler::race(SimTools& random) {
    startStages();
    crossing.reset();
    auto leave = [this](int e) { crossing.remove(e); };
    // A total of 0 with the terminals apart: the edges left have rates below one fixed-point unit, the
    // last stage (rate 0 in fixed point) never ends, and its tail is 1.
    while (crossing.total() > 0) {
        const int e = crossing.find(
            static_cast<std::int64_t>(random.uniformBelow(static_cast<std::uint64_t>(crossing.total()))));
        noteBirth(e);
        const Birth birth = process.birth(e, leave);
        crossing.remove(e);
        if (birth == Birth::Joined) break;
        if (birth == Birth::Merged) nu.push_back(process.currentRate());
    }
    endStages();
}

void Turnip::Sampler::startStages() {
    process.reset();
    nu.push_back(process.currentRate());
    unhit = hit.size();
    std::fill(hit.begin(), hit.end(), 0);
}

// This birth is merge number nu.size() (stages 0 .. nu.size() - 1 have passed): for a cut whose first
// edge it is, tau_C = nu.size().
void Turnip::Sampler::noteBirth(int e) {
    if (unhit == 0) return;
    for (const int* c = variate->cutsOfBegin(e); c != variate->cutsOfEnd(e); ++c) {
        char& h = hit[static_cast<std::size_t>(*c)];
        if (h) continue;
        h = 1;
        if (--unhit == 0) tauStar = nu.size();
    }
}

// Cuts left unhit only when the edges left all have rates below one fixed-point unit (the births ran
// out without a join): those cuts never see a birth, and the term beyond them is empty.
void Turnip::Sampler::endStages() {
    if (unhit > 0) tauStar = nu.size();
}

// Russian roulette on ln(b / c) < 0: kept with probability p = ceil(b / c 2^63) 2^-63 (an exact integer
// comparison, p >= 2^-63, p >= b / c), returned; 0 when not kept. ln(b / c) >= 0 keeps with p = 1.
double Turnip::Sampler::roulette(double logKeep, SimTools& random) {
    if (!(logKeep < 0.0)) return 1.0;
    constexpr double kScale = 9223372036854775808.0;  // 2^63
    const double scaled = std::ceil(std::exp(logKeep) * kScale);
    const std::uint64_t threshold = scaled < 1.0 ? 1 : static_cast<std::uint64_t>(scaled);
    if (random.uniformBelow(std::uint64_t{1} << 63) >= threshold) return 0.0;
    return static_cast<double>(threshold) / kScale;
}

}  // namespace tarnwick
