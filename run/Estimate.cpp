// The run of one estimate: the plan (what caps the run, when a target is judged), the kernels, the
// sampler of the chosen algorithm, the blocks shared out over the threads, and the result.

#include "tarnwick/Estimate.h"

#include "parallel/SampleRun.h"
#include "run/AlgorithmRun.h"
#include "run/Refusals.h"
#include "cuts/CutVariate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tarnwick {

namespace {

// The cap of an uncapped target run: far beyond any run's reach, yet small enough that block counts
// and fractions of it stay exact in 64 bits.
constexpr std::int64_t kUncappedSamples = std::int64_t{1} << 52;

}  // namespace

std::optional<std::string> threadsRefusal(int threads) {
    if (threads >= 0) return std::nullopt;
    return "Threads must be 0 (every core) or a positive number, got " + std::to_string(threads);
}

std::optional<std::string> settingsRefusal(const EstimateSettings& s) {
    std::ostringstream message;
    if (algorithmInfo(s.algorithm).usesBudget && s.budget <= 0) {
        message << "Budget B must be a positive integer (the number of trajectories), got " << s.budget;
        return message.str();
    }
    if (s.algorithm == Algorithm::GeneralizedSplitting) {
        // A level is the score that some but not all of the population exceed: that needs two trajectories.
        if (s.budget < 2) {
            message << "Budget B must be at least 2 trajectories for generalized splitting, got " << s.budget;
            return message.str();
        }
        if (!(s.rarity > 0.0 && s.rarity < 1.0)) {
            message << "Rarity parameter rho must lie strictly between 0 and 1, got " << s.rarity;
            return message.str();
        }
        if (s.sweeps < 1) {
            message << "Gibbs sweeps must be at least 1, got " << s.sweeps;
            return message.str();
        }
    }
    // Not-a-number would never end a time-limited run's loop test, infinity never stops it.
    if (s.timeLimit && !std::isfinite(*s.timeLimit)) {
        message << "Time limit must be a finite number of seconds, got " << *s.timeLimit;
        return message.str();
    }
    if (s.targetRelativeError && !(std::isfinite(*s.targetRelativeError) && *s.targetRelativeError > 0.0)) {
        message << "Target relative error must be a positive number of percent, got " << 100.0 * *s.targetRelativeError;
        return message.str();
    }
    // The target is judged on a prefix of the blocks in order, which only a single process holds.
    if (s.targetRelativeError && s.processCount > 1) {
        return std::string(
            "A target relative error needs a single process; run without mpirun, or with --N or --timelim alone");
    }
    if (std::optional<std::string> refusal = threadsRefusal(s.threads)) return refusal;
    if (s.processCount < 1 || s.processIndex < 0 || s.processIndex >= s.processCount) {
        return std::string("Process index out of range");
    }
    return std::nullopt;
}

namespace {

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
        run.minimumForTarget = algorithmInfo(s.algorithm).minimumForTarget;
        run.minimumToJudge = algorithmInfo(s.algorithm).minimumToJudge;
    }
    if (!capped) run.N = network.status != TerminalStatus::Separable ? run.minimumForTarget : kUncappedSamples;
    run.threads = threadsFor(s.threads);
    run.stream.reproducible = s.seed.has_value();
    run.stream.seed = s.seed.value_or(0);
    run.stream.replication = s.replication;
    run.tail = s.kernels.tail;
    run.blockSize = blockSizeFor(run.timeLimited ? 0 : run.N, algorithmInfo(s.algorithm).maxBlock);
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
    PooledStatistics statistics = poolInOrder(blocks, &BlockTally::tally, exact, algorithmInfo(algorithm).minimumToJudge);
    tally = std::move(statistics.tally);
    checks = statistics.checks;
    estimate = tally.mean();
    standardError = statistics.standardError;
    relativeError = statistics.relativeError;
    interval95 = statistics.interval95;
    // The splitting estimators' estimates are right-skewed and few. A generalized-splitting estimate is
    // a product of passage fractions (a skewness of 2-3 on the dodecahedron at q = 1e-3, where one
    // estimate's relative error is about 1): there the normal interval missed the truth, mostly above
    // it, on 7 % of runs. A Split-Turnip run stopped at a 5 % or 2 % target holds 20 to 60 estimates:
    // the normal interval covered 0.928 on GEANT over 500 seeds. See skewAdjustedInterval95 and
    // studentQuantile975.
    if (algorithmInfo(algorithm).skewedFewEstimates && !exact) {
        interval95 = skewAdjustedInterval95(tally, standardError, studentQuantile975(tally));
    }
    if (cutVariate && !exact && tally.count() >= 2) {
        const VariateStandardError v = variateStandardError(tally, standardError, *cutVariate);
        cutVariate->remainderResolved = v.resolved;
        standardError = v.standardError;
        relativeError = estimate > 0.0 ? standardError / estimate : std::numeric_limits<double>::quiet_NaN();
        // The sampled remainder is carried by rare birth orders (those that leave a cut outside the
        // family for last): a run that has not met them has a low mean and a small spread together, and
        // the normal interval missed the truth, below it, on 10-17 % of runs of 1000 samples on 12 x 12
        // and 8 x 8 grids. Hall's skew-corrected interval shifts towards the long tail: 0.96-0.99 there
        // (300-seed figures in the cut coverage benchmark). With z, not Student's t: the variance of the
        // variance of such samples is large, and t's interval covered 0.98-1.00. Unresolved, the samples
        // say nothing of the remainder and the interval is the normal one of the wider error.
        interval95 = v.resolved ? skewAdjustedInterval95(tally, standardError)
                                : confidenceInterval95(estimate, standardError);
        judgeVariateShape(checks, estimate, *cutVariate);
    }
    samples = tally.count();
    // Every sample must have its complement, or R would be the mean of a different set of samples.
    reliability.reset();
    const bool everyComplement = std::all_of(blocks.begin(), blocks.end(), [](const BlockTally& b) {
        return b.reliability.count() == b.tally.count();
    });
    if (samples > 0 && everyComplement) {
        const PooledStatistics r =
            poolInOrder(blocks, &BlockTally::reliability, exact, algorithmInfo(algorithm).minimumToJudge);
        reliability = ReliabilityEstimate{r.tally.mean(), r.standardError, r.relativeError, r.interval95, r.checks};
        checks.judgeComplementBy(reliability->estimate);
    }
    // Met is said of the numbers themselves, however the run ended (target, cap or stop).
    // Met also needs numbers that can be trusted: an error that the checks say may be too small meets
    // nothing.
    targetMet = targetRelativeError && estimate > 0.0 && relativeError <= *targetRelativeError &&
                (exact || checks.passed());
    // The share is of the pooled estimate, so a cluster's re-pooling updates it too.
    if (cutVariate) {
        cutVariate->sampledShare = cutVariate->fallback ? 1.0
                                   : estimate > 0.0     ? (estimate - cutVariate->unionProbability) / estimate
                                                        : 0.0;
    }
}

EstimateResult estimate(const PreparedNetwork& network, const EstimateSettings& settings) {
    if (const std::optional<std::string> refusal = settingsRefusal(settings)) throw std::invalid_argument(*refusal);
    const RunSettings run = planOf(network, settings);
    RunSummaries summaries;
    RunOutcome outcome = runAlgorithm(network, settings, run, summaries);
    EstimateResult result;
    result.algorithm = settings.algorithm;
    result.exact = network.status != TerminalStatus::Separable;
    result.targetRelativeError = settings.targetRelativeError;
    result.stopped = settings.stop.stopRequested();
    result.cpuSeconds = outcome.cpuSeconds;
    result.elapsedSeconds = outcome.elapsedSeconds;
    result.prepared = summaryOf(network);
    result.cutVariate = summaries.cutVariate;
    result.setBlocks(std::move(outcome.blocks));
    result.splitting = std::move(summaries.splitting);
    return result;
}

}  // namespace tarnwick
