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
    if (variate->useful()) hit.assign(variate->size(), 0);
}

Turnip::Sampler::Sampler(const PreparedNetwork& network, Kernels kernels, std::shared_ptr<const CutVariate> given)
    : Sampler(network, kernels) {
    if (status != TerminalStatus::Separable || !given) return;
    variate = std::move(given);
    if (variate->useful()) hit.assign(variate->size(), 0);
}

// The degenerate answers need no birth order, so no random number is drawn for them.
double Turnip::Sampler::sample(SimTools& random) {
    if (status != TerminalStatus::Separable) {
        head = status == TerminalStatus::NeverJoined ? 0.0 : 1.0;
        return 1.0 - head;
    }
    process.reset();
    crossing.reset();
    nu.clear();
    nu.push_back(process.currentRate());
    const std::size_t family = variate && variate->useful() ? variate->size() : 0;
    std::size_t unhit = family;
    tauStar = 0;
    if (family > 0) std::fill(hit.begin(), hit.end(), 0);
    if (!process.network().joinedFromStart()) {
        auto leave = [this](int e) { crossing.remove(e); };
        // A total of 0 with the terminals apart: the edges left have rates below one fixed-point unit,
        // the last stage (rate 0 in fixed point) never ends, and its tail is 1.
        while (crossing.total() > 0) {
            const int e = crossing.find(
                static_cast<std::int64_t>(random.uniformBelow(static_cast<std::uint64_t>(crossing.total()))));
            // This birth is merge number nu.size() (stages 0 .. nu.size() - 1 have passed): for a cut
            // whose first edge it is, tau_C = nu.size().
            if (unhit > 0) {
                for (const int* c = variate->cutsOfBegin(e); c != variate->cutsOfEnd(e); ++c) {
                    char& h = hit[static_cast<std::size_t>(*c)];
                    if (h) continue;
                    h = 1;
                    if (--unhit == 0) tauStar = nu.size();
                }
            }
            const Birth birth = process.birth(e, leave);
            crossing.remove(e);
            if (birth == Birth::Joined) break;
            if (birth == Birth::Merged) nu.push_back(process.currentRate());
        }
    }
    if (family == 0) {
        const TailAndHead both =
            sampledHypoexponentialTailAndHead(nu, random, scratch, tail, kDefaultTailDrawBudget, referenceSecondMoment);
        head = both.head;
        return both.tail;
    }
    // With the variate a sample is a union probability plus a window, which has no complement of its
    // own. Where the union alone passes kReliabilityShownAbove, U is known to be near 1 before sampling
    // and R is the answer: the plain complement of the same order serves, computed exactly (no draws,
    // so the variate's stream is the one it always was).
    head = variate->unionProbability() > kReliabilityShownAbove
               ? hypoexponentialHead(nu, hypoexponentialTail(nu, tail))
               : std::numeric_limits<double>::quiet_NaN();
    // Cuts left unhit only when the edges left all have rates below one fixed-point unit (the race
    // ended without a join): those cuts never see a birth, and the term beyond them is empty.
    if (unhit > 0) tauStar = nu.size();
    return variate->unionProbability() + window(random);
}

// The window by Russian roulette (CutVariate.h): kept with probability p >= min(1, b / c), b the O(k)
// bound, c = kWindowShare rho, and then divided by p. p is a multiple of 2^-63 drawn by an exact
// integer comparison, at least 2^-63, so that E[value | order] = p W / p = W exactly.
double Turnip::Sampler::window(SimTools& random) {
    const double logBound = hypoexponentialWindowLogBound(nu, tauStar);
    if (logBound == -std::numeric_limits<double>::infinity()) return 0.0;  // B empty or A never ends
    const double c = CutVariate::kWindowShare * variate->remainderScale();
    const double logKeep = logBound - std::log(c);
    double keep = 1.0;
    if (logKeep < 0.0) {
        constexpr double kScale = 9223372036854775808.0;  // 2^63
        const double scaled = std::ceil(std::exp(logKeep) * kScale);
        const std::uint64_t threshold = scaled < 1.0 ? 1 : static_cast<std::uint64_t>(scaled);
        if (random.uniformBelow(std::uint64_t{1} << 63) >= threshold) return 0.0;
        keep = static_cast<double>(threshold) / kScale;
    }
    // The window is drawn under the relative certificate alone: its second moment is far below the
    // union's square (that is the point of the variate), so no lower bound of it is at hand.
    ++keptWindows;
    return sampledHypoexponentialWindow(nu, tauStar, random, scratch) / keep;
}

}  // namespace tarnwick
