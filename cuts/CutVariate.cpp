#include "cuts/CutVariate.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

CutVariate::CutVariate(const PreparedNetwork& network, const CutVariateSettings& settings, double plannedSamples,
                       const StopToken& stop) {
    const bool separable = network.status == TerminalStatus::Separable;
    // A margin given by the caller is the caller's choice of family; the plan sizes the automatic one.
    const double plannedCost = settings.margin < 0.0 && plannedSamples > 0.0
                                   ? plannedSamples * static_cast<double>(network.graph.getEdges().size()) *
                                         kPlainEdgeCost
                                   : 0.0;
    if (settings.enabled && separable) {
        CutFamilySettings familySettings;
        familySettings.margin = settings.margin;
        familySettings.maxCuts = settings.maxCuts;
        familySettings.stop = stop;
        if (plannedCost > 0.0)
            familySettings.maxWork =
                std::max<std::size_t>(1, static_cast<std::size_t>(kSearchShare * plannedCost / kSearchUnitCost));
        cutFamily = smallTerminalCuts(network.graph, network.terminals, familySettings);
    }
    if (plannedCost > 0.0 && separable && !cutFamily.cuts.empty()) {
        choosePrefix(network, settings.unionBudget, plannedCost, stop);
    } else {
        index(network, settings.unionBudget);
    }
}

CutVariate::CutVariate(const PreparedNetwork& network, std::vector<Cut> cuts, std::size_t unionBudget) {
    given = true;
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.weight < b.weight; });
    cutFamily.cuts = std::move(cuts);
    if (!cutFamily.cuts.empty()) {
        cutFamily.minimumWeight = cutFamily.cuts.front().weight;
        cutFamily.margin = cutFamily.cuts.back().weight - cutFamily.minimumWeight;
    }
    index(network, unionBudget);
}

// The whole family, cut back (halved, lightest kept) until its exact union fits the budget.
void CutVariate::index(const PreparedNetwork& network, std::size_t unionBudget) {
    if (network.status == TerminalStatus::Separable && !cutFamily.cuts.empty()) {
        const CutUnion u = cutUnionWithinBudget(network.graph, cutFamily.cuts, unionBudget);
        used = u.cutsUsed;
        unionValue = u.probability;
        remainderBeyond(used);
    }
    buildIndex(network);
}

// The prefix of the family (ascending weight) that the planned run can afford. With a family of
// remainder R beyond it and union P, a variate sample's relative variance is about R / (P + R) times a
// plain one's (its sampled part W lies below the plain sample X and carries the mean R of U = P + R:
// E[W^2] ~ (R / U) E[X^2]), so a set-up costing a share s of the planned plain run gives
//   WNRV(variate) / WNRV(plain) ~ (1 + s) R / (P + R),
// and a set-up that finds no family leaves the ratio at 1 + s_search. The layers of weights
// w_min + j ln 10, j = 1, 2, ... (each a tenth as likely as the last), are tried in turn; a layer's
// union may spend at most what would leave it still better than the best layer so far, judged with
// the union bounded above by Boole (P_j <= P_(j-1) + the new cuts' exp(-w)), and the whole set-up at most
// kSetUpCap of the plan. The layer of least ratio is kept; none (plain samples) where none beats 1 + s.
// Every figure is a count of work, never a clock, so a seeded run's family, and its numbers, are the
// same on every machine, thread and process.
void CutVariate::choosePrefix(const PreparedNetwork& network, std::size_t unionBudget, double plannedCost,
                              const StopToken& stop) {
    const std::vector<Cut>& cuts = cutFamily.cuts;
    double spent = static_cast<double>(cutFamily.work) * kSearchUnitCost;
    double bestRatio = 1.0 + spent / plannedCost;
    std::size_t bestCount = 0, previous = 0;
    double bestUnion = 0.0, lastUnion = 0.0;
    for (int layer = 1; previous < cuts.size(); ++layer) {
        const double limit = cutFamily.minimumWeight + layer * std::log(10.0);
        std::size_t count = previous;
        while (count < cuts.size() && cuts[count].weight <= limit * (1.0 + 1e-12)) ++count;
        if (count == previous) continue;
        remainderBeyond(count);
        double boole = lastUnion;
        for (std::size_t c = previous; c < count; ++c) boole += std::exp(-cuts[c].weight);
        const double bestPossible = remainder / (boole + remainder);
        const double allowedShare = std::min(kSetUpCap, bestRatio / bestPossible - 1.0);
        const double budget = allowedShare * plannedCost - spent;
        if (budget < kUnionUnitCost) break;
        double value = 0.0;
        std::size_t subproblems = 0, work = 0;
        const bool fits = exactCutUnion(network.graph, cuts, count, unionBudget, value, subproblems,
                                        static_cast<std::size_t>(budget / kUnionUnitCost), &work, &stop);
        spent += static_cast<double>(work) * kUnionUnitCost;
        if (!fits) break;
        const double ratio = (1.0 + spent / plannedCost) * remainder / (value + remainder);
        if (ratio < bestRatio) {
            bestRatio = ratio;
            bestCount = count;
            bestUnion = value;
        }
        lastUnion = value;
        previous = count;
    }
    used = bestCount;
    unionValue = bestUnion;
    remainderBeyond(used);
    setUpCost = spent / plannedCost;
    buildIndex(network);
}

// The remainder's scale for the lightest count cuts in use: every cut found past them.
void CutVariate::remainderBeyond(std::size_t count) {
    remainder = cutFamily.beyondProbability;
    for (std::size_t c = count; c < cutFamily.cuts.size(); ++c) remainder += std::exp(-cutFamily.cuts[c].weight);
    // Where the search found nothing beyond, one cut at the family's weight limit (every cut outside
    // the family weighs more): an overstatement, never a 0.
    if (!(remainder > 0.0)) remainder = std::exp(-(cutFamily.minimumWeight + cutFamily.margin));
}

// Per edge, the cuts in use that hold it.
void CutVariate::buildIndex(const PreparedNetwork& network) {
    const std::size_t m = network.graph.getEdges().size();
    offsets.assign(m + 1, 0);
    for (std::size_t c = 0; c < used; ++c)
        for (int e : cutFamily.cuts[c].edges) ++offsets[static_cast<std::size_t>(e) + 1];
    for (std::size_t e = 0; e < m; ++e) offsets[e + 1] += offsets[e];
    cutIds.resize(offsets[m]);
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t c = 0; c < used; ++c)
        for (int e : cutFamily.cuts[c].edges) cutIds[fill[static_cast<std::size_t>(e)]++] = static_cast<int>(c);
}

// The tally keeps its largest values, which is enough to count up to kResolvingWindows samples that
// carry a window. The remainder's scale sums the probabilities of cuts beyond the family, each of which
// alone makes up part of the remainder: a sampled part below a quarter of it says the samples have
// missed the rare large windows that carry most of the remainder, however many small ones they met (on
// Surfnet at q = 0.1, whose scale is 0.96 of the true remainder, such runs of 1000 samples sat 8
// standard errors below U, and the intervals covered 0.905).
VariateStandardError variateStandardError(const EstimateTally& tally, double standardError,
                                          const CutVariateSummary& variate) {
    VariateStandardError out;
    out.standardError = standardError;
    if (variate.familySize == 0 || variate.fallback) {
        out.resolved = true;
        return out;
    }
    int carrying = 0;
    for (double x : tally.state().largest) carrying += x > variate.unionProbability ? 1 : 0;
    const double sampledPart = tally.mean() - variate.unionProbability;
    out.resolved = carrying >= CutVariateSummary::kResolvingWindows &&
                   !(sampledPart < CutVariateSummary::kResolvedShare * variate.remainderScale);
    if (!out.resolved) out.standardError = std::hypot(standardError, variate.remainderScale);
    return out;
}

}  // namespace tarnwick
