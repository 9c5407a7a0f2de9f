// The table of the estimators: what each is called and counts, how it is blocked, and how its sampler
// is built. A new estimator adds its enumerator (tarnwick/Algorithm.h), a row here and its sampler.

#include "run/AlgorithmRun.h"
#include "splitting/GeneralizedSplitting.h"
#include "splitturnip/SplitTurnip.h"
#include "tarnwick/Algorithm.h"
#include "tools/Clock.h"
#include "turnip/Turnip.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tarnwick {

namespace {

// The stream of generalized splitting's pilot: a block number that no run reaches (blocks stay below
// 2^52), so the levels depend on (seed, replication) alone, the same in every thread and process, and
// share no random numbers with the estimates.
constexpr std::uint64_t kPilotBlock = std::uint64_t{1} << 62;

// The plain samples a run plans, which the variate's set-up is sized to (CutVariate): the sample
// size; for a precision target, kTargetPlan (a 1 % target on a rare event needs at least that many
// plain samples, RV >= 1); for a time limit (which alone caps such a run: its sample size is not
// used), the samples a quarter of it holds at the plain cost per edge, so that a set-up, which costs
// at most the planned run, leaves most of the limit to the samples (the set-up shows no progress
// line). Never a clock: the family, and so a seeded run's numbers, must not depend on the machine.
double plannedSamplesOf(const PreparedNetwork& network, const RunSettings& run) {
    constexpr double kTargetPlan = 1e4;
    double planned = static_cast<double>(run.N);
    if (run.targetRelativeError > 0.0) planned = std::min(planned, kTargetPlan);
    if (run.timeLimited) {
        const double edges = std::max<double>(1.0, static_cast<double>(network.graph.getEdges().size()));
        planned = 0.25 * run.timeLimit / (1e-9 * CutVariate::kPlainEdgeCost * edges);
    }
    return std::max(planned, 1.0);
}

RunOutcome runTurnip(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                     RunSummaries& summaries) {
    // The variate's family and its exact union are found here, once, on the calling thread: part of the
    // run's CPU time (and of a time limit), as generalized splitting's pilot is.
    const RunTimer setUpTimer;
    // A run that plans no sample has nothing for a family to serve: no set-up, and its CPU time stays 0.
    CutVariateSettings variateSettings = settings.cutVariate;
    if (!run.timeLimited && run.N <= 0) variateSettings.enabled = false;
    const Turnip::Sampler sampler(network, settings.kernels, variateSettings, plannedSamplesOf(network, run),
                                  settings.stop);
    RunSettings plan = run;
    if (const CutVariate* v = sampler.cutVariate()) {
        CutVariateSummary& variate = summaries.cutVariate.emplace();
        variate.familySize = v->size();
        variate.unionProbability = v->unionProbability();
        variate.remainderScale = v->remainderScale();
        variate.fallback = !v->family().cuts.empty() && !v->useful();
        variate.settled = v->family().settled();
        plan.cutVariate = variate;
        // A remainder far below the target of the exact union: see kCutVariateMinimumForTarget. Only
        // where the family search converged: a search ended by its budget or its largest set size has
        // not seen every cut near the terminals, and its remainder's scale can fall short of the
        // remainder by orders of magnitude (a dodecahedron with chains of three edges for some of its
        // edges, sampled as read: 5e-12 against 3e-6).
        if (plan.targetRelativeError > 0.0 && variate.familySize > 0 && !variate.fallback &&
            v->family().converged && !v->family().capped &&
            variate.remainderScale <= kCutVariateRemainderShare * plan.targetRelativeError * variate.unionProbability) {
            plan.minimumForTarget = kCutVariateMinimumForTarget;
            plan.blockSize = std::min<std::int64_t>(plan.blockSize, kCutVariateMinimumForTarget / 8);
        }
    }
    // Only the variate's part is counted: the plain sampler's set-up never was, and a run of no samples
    // keeps its CPU time of 0.
    const double setUpCpuSeconds = sampler.cutVariate() ? setUpTimer.cpuSeconds() : 0.0;
    const double setUpWallSeconds = sampler.cutVariate() ? setUpTimer.wallSeconds() : 0.0;
    if (plan.timeLimited) plan.timeLimit -= plan.threads == 1 ? setUpCpuSeconds : setUpWallSeconds;
    RunOutcome outcome = runSamples(sampler, plan);
    outcome.cpuSeconds += setUpCpuSeconds;
    outcome.elapsedSeconds += setUpWallSeconds;
    return outcome;
}

RunOutcome runSplitTurnip(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                          RunSummaries&) {
    return runSamples(SplitTurnip::Sampler(network, settings.budget, settings.kernels, settings.stop), run);
}

// The pilot runs on the calling thread before the estimates; its CPU time counts as the run's, and a
// time limit bounds the pilot and the estimates together.
RunOutcome runGeneralizedSplitting(const PreparedNetwork& network, const EstimateSettings& settings,
                                   const RunSettings& plan, RunSummaries& summaries) {
    RunSettings run = plan;
    const RunTimer pilotTimer;
    RandomStream pilotStream = run.stream;
    pilotStream.block = kPilotBlock;
    SimTools pilotRandom(pilotStream);
    // A long pilot (a large network, a rare event) would otherwise leave a progress line blank: it
    // reports how far up its levels have come, at most every progress interval.
    double shown = 0.0;
    const auto onLevel = [&](int count, double level) {
        if (!run.progress || run.progressInterval <= 0.0) return;
        const double now = pilotTimer.wallSeconds();
        if (count > 0 && now - shown < run.progressInterval) return;
        shown = now;
        RunProgress p;
        p.mean = p.relativeError = std::numeric_limits<double>::quiet_NaN();
        p.elapsedSeconds = now;
        p.pilot = true;
        p.pilotLevels = count;
        p.pilotLevel = level;
        run.progress(p);
    };
    const GeneralizedSplitting::Levels levels = GeneralizedSplitting::chooseLevels(
        network, settings.budget, settings.rarity, pilotRandom, settings.sweeps, settings.stop, onLevel);
    SplittingSummary& splitting = summaries.splitting.emplace();
    splitting.levels = levels.levels;
    splitting.passageFractions = levels.passageFractions;
    splitting.pilotCpuSeconds = pilotTimer.cpuSeconds();
    const double pilotWallSeconds = pilotTimer.wallSeconds();
    if (run.timeLimited) run.timeLimit -= run.threads == 1 ? splitting.pilotCpuSeconds : pilotWallSeconds;
    RunOutcome outcome;
    if (!levels.stopped) {
        outcome = runSamples(
            GeneralizedSplitting::Sampler(network, settings.budget, levels.levels, settings.sweeps, settings.stop), run);
    }
    outcome.cpuSeconds += splitting.pilotCpuSeconds;
    outcome.elapsedSeconds += pilotWallSeconds;
    return outcome;
}

struct AlgorithmRow {
    AlgorithmInfo info;
    RunOutcome (*run)(const PreparedNetwork&, const EstimateSettings&, const RunSettings&, RunSummaries&);
};

const std::vector<AlgorithmRow>& rows() {
    static const std::vector<AlgorithmRow> table = {
        {{Algorithm::Turnip, 1, "Lomonosov's Turnip", "turnip", "samples", false, Turnip::kMaxBlock, 1000, false, 1000,
          true},
         runTurnip},
        {{Algorithm::SplitTurnip, 2, "Split-Turnip", "split-turnip", "estimates", true, SplitTurnip::kMaxBlock, 20, false, 200,
          false, true},
         runSplitTurnip},
        {{Algorithm::GeneralizedSplitting, 3, "Generalized Splitting", "generalized-splitting", "estimates", true,
          GeneralizedSplitting::kMaxBlock, 20, true, 200, false, true},
         runGeneralizedSplitting},
    };
    return table;
}

const AlgorithmRow& rowOf(Algorithm algorithm) {
    for (const AlgorithmRow& row : rows()) {
        if (row.info.algorithm == algorithm) return row;
    }
    throw std::invalid_argument("Unknown algorithm");
}

}  // namespace

const std::vector<AlgorithmInfo>& algorithmTable() {
    static const std::vector<AlgorithmInfo> table = [] {
        std::vector<AlgorithmInfo> infos;
        for (const AlgorithmRow& row : rows()) infos.push_back(row.info);
        return infos;
    }();
    return table;
}

const AlgorithmInfo& algorithmInfo(Algorithm algorithm) {
    for (const AlgorithmInfo& info : algorithmTable()) {
        if (info.algorithm == algorithm) return info;
    }
    throw std::invalid_argument("Unknown algorithm");
}

const AlgorithmInfo* algorithmNumbered(int number) {
    for (const AlgorithmInfo& info : algorithmTable()) {
        if (info.number == number) return &info;
    }
    return nullptr;
}

RunOutcome runAlgorithm(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                        RunSummaries& summaries) {
    return rowOf(settings.algorithm).run(network, settings, run, summaries);
}

}  // namespace tarnwick
