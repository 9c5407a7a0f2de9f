// The run of one estimate: the plan (what caps the run, when a target is judged), the kernels, the
// sampler of the chosen algorithm, the blocks shared out over the threads, and the result.

#include "tarnwick/Estimate.h"

#include "parallel/SampleRun.h"
#include "splitturnip/SplitTurnip.h"
#include "turnip/Turnip.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tarnwick {

namespace {

// The cap of an uncapped target run: far beyond any run's reach, yet small enough that block counts
// and fractions of it stay exact in 64 bits.
constexpr std::int64_t kUncappedSamples = std::int64_t{1} << 52;

void checkSettings(const EstimateSettings& s) {
    if (s.algorithm == Algorithm::SplitTurnip && s.budget <= 0) {
        throw std::invalid_argument("Budget B must be a positive integer (the number of trajectories), got " +
                                    std::to_string(s.budget));
    }
    if (s.timeLimit && !std::isfinite(*s.timeLimit)) {
        throw std::invalid_argument("Time limit must be a finite number of seconds");
    }
    if (s.targetRelativeError && !(std::isfinite(*s.targetRelativeError) && *s.targetRelativeError > 0.0)) {
        throw std::invalid_argument("Target relative error must be a positive number");
    }
    // The target is judged on a prefix of the blocks in order, which only a single process holds.
    if (s.targetRelativeError && s.processCount > 1) {
        throw std::invalid_argument("A target relative error needs a single process");
    }
    if (s.threads < 0) {
        throw std::invalid_argument("Threads must be 0 (every core) or a positive number, got " +
                                    std::to_string(s.threads));
    }
    if (s.processCount < 1 || s.processIndex < 0 || s.processIndex >= s.processCount) {
        throw std::invalid_argument("Process index out of range");
    }
}

std::int64_t maxBlockOf(Algorithm algorithm) {
    return algorithm == Algorithm::Turnip ? Turnip::kMaxBlock : SplitTurnip::kMaxBlock;
}

// How much the run samples. A precision target ends a run early; the cap still holds: the sample size,
// or the time limit, or, with neither, none at all (the run goes on until the target is met or the stop
// token fires), except on a network whose every sample is the answer, where more samples cannot change
// a thing.
RunSettings planOf(const PreparedNetwork& network, const EstimateSettings& s) {
    RunSettings run;
    run.timeLimited = s.timeLimit.has_value();
    run.timeLimit = s.timeLimit.value_or(0.0);
    const bool capped = !s.targetRelativeError || s.timeLimit || s.samples;
    run.N = s.samples.value_or(kDefaultSamples);
    if (s.targetRelativeError) {
        run.targetRelativeError = *s.targetRelativeError;
        run.minimumForTarget =
            s.algorithm == Algorithm::Turnip ? kTurnipMinimumForTarget : kSplitTurnipMinimumForTarget;
    }
    if (!capped) run.N = network.status != TerminalStatus::Separable ? run.minimumForTarget : kUncappedSamples;
    run.threads = s.threads == 0 ? availableThreads() : s.threads;
    run.stream.reproducible = s.seed.has_value();
    run.stream.seed = s.seed.value_or(0);
    run.stream.replication = s.replication;
    run.tail = s.kernels.tail;
    run.blockSize = blockSizeFor(run.timeLimited ? 0 : run.N, maxBlockOf(s.algorithm));
    run.processIndex = s.processIndex;
    run.processCount = s.processCount;
    run.progress = s.progress;
    run.progressInterval = s.progress ? s.progressInterval : 0.0;
    run.stop = s.stop;
    return run;
}

}  // namespace

NetworkSummary summaryOf(const PreparedNetwork& network) {
    NetworkSummary summary;
    summary.nodes = network.nodeCount;
    summary.edges = network.edgeCount;
    summary.terminals = network.terminalCount;
    summary.contractedEdges = network.contractedEdges;
    summary.removedEdges = network.removedEdges;
    summary.droppedComponents = network.droppedComponents;
    summary.removedSelfLoops = network.removedSelfLoops;
    summary.prunedNodes = network.prunedNodes;
    summary.parallelMerges = network.parallelMerges;
    summary.seriesReductions = network.seriesReductions;
    return summary;
}

void EstimateResult::setBlocks(std::vector<BlockTally> pooled) {
    blocks = std::move(pooled);
    // The pooled tally, block after block in order as poolBlocks pools them, with the relative error
    // after each block for the check of its decay.
    tally = EstimateTally();
    std::vector<std::pair<std::int64_t, double>> history;
    history.reserve(blocks.size());
    for (const BlockTally& b : blocks) {
        tally.merge(b.tally);
        history.emplace_back(tally.count(), tally.relativeError());
    }
    checks = checksOf(tally, history);
    estimate = tally.mean();
    standardError = standardErrorOf(tally);
    relativeError = tally.relativeError();
    if (tally.count() < 2 && !exact) {
        standardError = std::numeric_limits<double>::quiet_NaN();
        relativeError = std::numeric_limits<double>::quiet_NaN();
    }
    interval95 = confidenceInterval95(estimate, standardError);
    samples = tally.count();
    // Met is said of the numbers themselves, however the run ended (target, cap or stop).
    // Met also needs numbers that can be trusted: an error that the checks say may be too small meets
    // nothing.
    targetMet = targetRelativeError && estimate > 0.0 && relativeError <= *targetRelativeError &&
                (exact || checks.passed());
    // The share is of the pooled estimate, so a cluster's re-pooling updates it too.
    if (cutVariate) {
        cutVariate->sampledShare =
            estimate > 0.0 ? (estimate - cutVariate->unionProbability) / estimate : 0.0;
    }
}

EstimateResult estimate(const PreparedNetwork& network, const EstimateSettings& settings) {
    checkSettings(settings);
    const RunSettings run = planOf(network, settings);
    RunOutcome outcome;
    std::optional<CutVariateSummary> variate;
    if (settings.algorithm == Algorithm::Turnip) {
        const Turnip::Sampler sampler(network, settings.kernels, settings.cutVariate);
        if (const CutVariate* v = sampler.cutVariate()) {
            variate = CutVariateSummary();
            variate->familySize = v->size();
            variate->unionProbability = v->unionProbability();
        }
        outcome = runSamples(sampler, run);
    } else {
        outcome = runSamples(SplitTurnip::Sampler(network, settings.budget, settings.kernels, settings.stop), run);
    }
    EstimateResult result;
    result.algorithm = settings.algorithm;
    result.exact = network.status != TerminalStatus::Separable;
    result.targetRelativeError = settings.targetRelativeError;
    result.stopped = settings.stop.stopRequested();
    result.cpuSeconds = outcome.cpuSeconds;
    result.elapsedSeconds = outcome.elapsedSeconds;
    result.prepared = summaryOf(network);
    result.cutVariate = variate;
    result.setBlocks(std::move(outcome.blocks));
    return result;
}

}  // namespace tarnwick
