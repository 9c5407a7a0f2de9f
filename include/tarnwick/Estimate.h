#pragma once
// One estimate of a prepared network's unreliability: the settings of a run, the stop token its caller
// owns, the progress it reports while it goes on, and the result it returns.
//
// A run cuts its samples (Turnip) or estimates (Split-Turnip) into blocks of a size that depends on the
// sample size alone; block b draws from a stream derived from (seed, replication, b), and the block
// tallies are pooled in block order, so a seed gives the same numbers, digit for digit, for any number of
// threads, and for any number of processes that share the blocks (processIndex, processCount).

#include "tarnwick/Algorithm.h"
#include "tarnwick/CutVariate.h"
#include "tarnwick/Kernels.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Stop.h"
#include "tarnwick/Tally.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The run's defaults, in one place: the command line's help and its checks read them from here.
inline constexpr std::int64_t kDefaultSamples = 1000;
inline constexpr int kDefaultBudget = 10;
// Generalized splitting's fraction of the population that passes each level.
inline constexpr double kDefaultRarity = 0.1;
// Generalized splitting's population size where a caller gives none (the command line asks for --B):
// the one its help recommends.
inline constexpr int kDefaultSplittingBudget = 100;
// With the Turnip's cut variate, where the family leaves a remainder whose scale (the failure
// probabilities of the cuts found beyond it) is at most kCutVariateRemainderShare x target of the
// union: the sampled part of every sample is then so small beside the exact union that even a spread
// misjudged a thousandfold cannot move the estimate by the target, and the standard error holds that
// scale until the samples resolve it. Such a run judges its target from this many samples, in blocks of
// a few, instead of the Turnip's minimum in the algorithm table.
inline constexpr std::int64_t kCutVariateMinimumForTarget = 32;
inline constexpr double kCutVariateRemainderShare = 1e-3;

struct EstimateSettings {
    Algorithm algorithm = Algorithm::Turnip;
    // How much to sample. With a time limit the run samples until the limit (the sample size is then
    // ignored); with a target it stops early once the relative error is at most the target, and samples
    // and timeLimit, when given, are its cap. With a target and no cap it goes on until the target is
    // met or the stop token fires. With none of the three: kDefaultSamples.
    std::optional<std::int64_t> samples;
    // Seconds of the run's own time: the CPU time of the sampling thread with threads = 1, elapsed
    // (wall-clock) time with more. A negative limit samples nothing.
    std::optional<double> timeLimit;
    // A fraction (0.01 is 1 %), > 0.
    std::optional<double> targetRelativeError;
    // The population size B of Split-Turnip (>= 1) and of generalized splitting (>= 2).
    int budget = kDefaultBudget;
    // Generalized splitting: the fraction rho of the population that should pass each level, in (0, 1),
    // and the Gibbs sweeps after each split, >= 1.
    double rarity = kDefaultRarity;
    int sweeps = 1;
    // Without a seed every block draws fresh, unpredictable random numbers.
    std::optional<std::uint64_t> seed;
    std::uint64_t replication = 0;
    // Threads to sample with; 0: every core this process may use (threadsFor).
    int threads = 1;
    Kernels kernels = defaultKernels();
    // The Turnip's small-cut control variate (CutVariate.h): on unless enabled is set false; its family
    // is sized to the run's plan, so that a run that finds no useful family samples plain Turnip.
    CutVariateSettings cutVariate;
    // This process takes the blocks b with b % processCount == processIndex (a cluster of processes
    // pools the blocks afterwards with EstimateResult::setBlocks). A target needs processCount = 1.
    int processIndex = 0;
    int processCount = 1;
    // Called from the calling thread at most every progressInterval seconds.
    std::function<void(const RunProgress&)> progress;
    double progressInterval = 0.25;
    StopToken stop;
};

// The levels of a generalized-splitting run, chosen by its pilot population before the estimates, and
// the fraction of the pilot's population that passed each (the last: the fraction above 1). The pilot's
// CPU time is part of the run's; it does not enter the relative error, since every estimate is unbiased
// given the levels and the estimates are independent given them.
struct SplittingSummary {
    std::vector<double> levels;
    std::vector<double> passageFractions;
    double pilotCpuSeconds = 0.0;
};

// How the preparation changed the network before it was sampled.
struct NetworkSummary {
    std::size_t nodes = 0, edges = 0, terminals = 0;
    std::size_t contractedEdges = 0, removedEdges = 0, droppedComponents = 0, removedSelfLoops = 0,
                prunedNodes = 0, parallelMerges = 0, seriesReductions = 0;
};
NetworkSummary summaryOf(const PreparedNetwork& network);

struct EstimateResult {
    Algorithm algorithm = Algorithm::Turnip;
    double estimate = 0.0;
    // sigma / sqrt(n); 0 when every sample was 0; not-a-number with fewer than 2 samples (one value
    // has no spread to estimate it from), unless the network needs no sampling. With the cut variate,
    // while the samples have not resolved the remainder, it also holds the remainder's scale
    // (CutVariateSummary::remainderResolved).
    double standardError = 0.0;
    // standardError / estimate (a fraction); not-a-number for an estimate of 0 or a standard error
    // that does not exist.
    double relativeError = 0.0;
    // The 95 % interval: the normal one, or for generalized splitting the one adjusted for the skew of
    // its estimates (skewAdjustedInterval95).
    Interval interval95;
    std::int64_t samples = 0;
    // The answer needs no sampling: the terminals are always (0) or never (1) joined.
    bool exact = false;
    std::optional<double> targetRelativeError;
    // The printed numbers meet the target (whatever ended the run).
    bool targetMet = false;
    // The stop token ended the run.
    bool stopped = false;
    // The run's own CPU time (all its threads) and elapsed time.
    double cpuSeconds = 0.0;
    double elapsedSeconds = 0.0;
    NetworkSummary prepared;
    // The cut variate of a Turnip run that used one.
    std::optional<CutVariateSummary> cutVariate;
    // The levels of a generalized-splitting run.
    std::optional<SplittingSummary> splitting;
    // The blocks this process computed, in block order; a block cut short holds the samples it took.
    std::vector<BlockTally> blocks;
    EstimateTally tally;
    // Whether the interval can be trusted: the checks of the pooled tally and of the relative error of
    // the pooled prefixes, block after block.
    TallyChecks checks;
    // R = 1 - U from the same samples, each sample's complement computed directly, with its own error:
    // where U is near 1, 1 - estimate keeps only rounding and R is the answer. None where the estimator
    // gives no complements (the Turnip with the cut variate, generalized splitting).
    std::optional<ReliabilityEstimate> reliability;

    // Where U is near 1 (above kReliabilityShownAbove) its estimate is 1 to six digits, and R, computed
    // from the samples' complements, is the answer: it is shown, and its own checks are told.
    bool reliabilityShown() const { return reliability && estimate > kReliabilityShownAbove; }

    // Replaces the blocks (e.g. by those of every process of a cluster, in block order) and recomputes
    // the statistics from them.
    void setBlocks(std::vector<BlockTally> pooled);
};

// Estimates the unreliability of a prepared network. Throws std::invalid_argument for settings out of
// range (a budget below 1, or below 2 for generalized splitting, a rarity outside (0, 1), negative
// threads, a target that is not a positive number or with several processes, a non-finite time limit) and std::system_error when a thread cannot be started; an
// exception in a sampling thread stops the others and is rethrown here.
EstimateResult estimate(const PreparedNetwork& network, const EstimateSettings& settings);

// The threads this process may use, at least 1.
int availableThreads();
// The threads a run asked for `requested` uses: 0 means every core this process may use.
int threadsFor(int requested);

// Why these settings cannot run, in the words the command line prints (the library throws
// std::invalid_argument with the same text): a budget below 1 for an estimator that takes one, a time
// limit that is not finite, a target that is not a positive number (named in percent), a target with
// several processes, negative threads, a process index out of range. Nothing when they can run; the
// checks are made in this order.
std::optional<std::string> settingsRefusal(const EstimateSettings& settings);

}  // namespace tarnwick
