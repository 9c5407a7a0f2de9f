#pragma once
// The sampling of one replication, shared out over threads (and, through the caller, over processes)
// so that the printed numbers do not depend on how the work was divided.
//
// The N samples (Turnip) or estimates (Split-Turnip) of a replication are cut into blocks of a fixed
// size that depends on N alone. Block b draws from its own stream, derived from (seed, replication, b)
// as replications are derived from (seed, replication), so its values do not depend on who computes it.
// Blocks are handed out dynamically to the threads; every block keeps its own tally, and the tallies
// are pooled in block order by the pairwise update (EstimateTally::merge). The same seed therefore
// prints the same estimate and relative error, digit for digit, for any number of threads or processes.
//
// Time-limited runs bound the CPU time of the sampling thread with one thread and elapsed time with
// more; the clock is read at intervals adapted to the measured cost of a sample, so the limit is
// overshot by at most about 0.5 % of the limit or one sample. The stop token ends every thread after its
// current sample, and the samples taken so far are all counted, none twice. An exception in one thread
// stops the others and is rethrown to the caller once all have ended.
//
// A sampler may also be observed: one with a type Observation, newObservation() and
// observe(Observation&) adds, after each of its samples, what else it saw to the block's observation (a
// curve's value at every q, the edges' screening scores); the observations travel with the block's
// tally, so they get the same blocks, streams, threads and stop as the run's own samples.

#include "cuts/CutVariate.h"
#include "tarnwick/Kernels.h"
#include "tarnwick/Stop.h"
#include "tarnwick/Tally.h"
#include "tools/Clock.h"
#include "tools/SimTools.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnwick {

struct RunSettings {
    std::int64_t N = 0;
    bool timeLimited = false;
    double timeLimit = 0.0;
    int threads = 1;
    RandomStream stream;
    TailKernel tail = defaultKernels().tail;
    std::int64_t blockSize = 1;
    // This process takes the blocks b with b % processCount == processIndex.
    int processIndex = 0;
    int processCount = 1;
    // Stop once the relative error of the pooled blocks is at most this (a fraction, not percent);
    // 0 turns the target off. It is checked only on a prefix of whole blocks, at block counts that grow
    // geometrically from the first count holding at least minimumForTarget samples.
    double targetRelativeError = 0.0;
    std::int64_t minimumForTarget = 0;
    // The cut variate of the samples, whose remainder's scale the relative error takes in while the
    // samples have not resolved it (CutVariate.h).
    std::optional<CutVariateSummary> cutVariate;
    // The count from which the checks judge a prefix (TallyChecks::judged); samples lie in [0, 1].
    std::int64_t minimumToJudge = TallyChecks::kMinSamplesToJudge;
    // Called from the calling thread at most every progressInterval seconds (0: never).
    std::function<void(const RunProgress&)> progress;
    double progressInterval = 0.0;
    StopToken stop;
};

struct RunOutcome {
    // The blocks this process computed, in block order; a block cut short by a stop or by the time
    // limit holds the samples it took.
    std::vector<BlockTally> blocks;
    bool targetMet = false;
    double cpuSeconds = 0.0;  // the CPU time of the run's threads
    double elapsedSeconds = 0.0;
};

// The block size for a sample-size run of N: at least 64 blocks, so that threads stay balanced, but
// never more than maxBlock samples per block, so that seeding a block's stream (a few microseconds)
// stays small beside its samples; a time-limited run, with no N, uses maxBlock.
std::int64_t blockSizeFor(std::int64_t N, std::int64_t maxBlock);

// The pooled tally of blocks in the given order.
EstimateTally poolBlocks(const std::vector<BlockTally>& blocks);

// What a run reports of tallies pooled in the given order (blocks in block order): the pooled tally,
// sigma / sqrt(n) and its relative error (not-a-number below 2 samples, one value having no spread to
// estimate it from, unless the answer is exact), the 95 % interval, and the checks, with the relative
// error after each tally for the check of its decay. Every value is a probability, known to lie in
// [0, 1] before sampling; below minimumToJudge values the checks do not judge (TallyChecks::judged).
struct PooledStatistics {
    EstimateTally tally;
    double standardError = 0.0;
    double relativeError = 0.0;
    Interval interval95;
    TallyChecks checks;
};
PooledStatistics poolInOrder(const std::vector<EstimateTally>& tallies, bool exact,
                             std::int64_t minimumToJudge = TallyChecks::kMinSamplesToJudge);
// The same for one tally of every block (the samples', &BlockTally::tally, or their complements'), without
// a copy of the blocks' tallies.
PooledStatistics poolInOrder(const std::vector<BlockTally>& blocks, EstimateTally BlockTally::*which, bool exact,
                             std::int64_t minimumToJudge = TallyChecks::kMinSamplesToJudge);

// The checks of a variate run judge the variance of the variance and the decay only where the sampled
// part of the estimate is beyond the family's exact part (TallyChecks::judgeShapeBySampledPart); a run
// whose family was not used has plain samples, and one whose family search did not settle is judged as
// plain samples: its windows can carry, rarely and largely, a remainder the search never reached.
inline void judgeVariateShape(TallyChecks& checks, double estimate, const CutVariateSummary& variate) {
    if (variate.familySize == 0 || variate.fallback || !variate.settled) return;
    checks.judgeShapeBySampledPart(estimate - variate.unionProbability, variate.unionProbability);
}

namespace sample_run_detail {

template <class Sampler, class = void>
struct ObservationOf {
    struct type {};  // nothing observed
};
template <class Sampler>
struct ObservationOf<Sampler, std::void_t<typename Sampler::Observation>> {
    using type = typename Sampler::Observation;
};
// A sampler with double lastReliability() gives beside each sample its complement, computed directly
// (not-a-number where it has none); those go into the block's reliability tally.
template <class Sampler, class = void>
struct HasReliability : std::false_type {};
template <class Sampler>
struct HasReliability<Sampler, std::void_t<decltype(std::declval<const Sampler&>().lastReliability())>>
    : std::true_type {};
template <class Sampler, class = void>
struct IsObserved : std::false_type {};
template <class Sampler>
struct IsObserved<Sampler, std::void_t<typename Sampler::Observation>> : std::true_type {};

// The clock that bounds a time-limited run: the CPU seconds of the sampling thread with one thread, in
// whole milliseconds held in single precision (as the command line has always measured its limit);
// elapsed seconds with more.
class RunClock {
public:
    explicit RunClock(bool cpu) : useCpu(cpu), cpuStart(threadCpuSeconds()), wallStart(std::chrono::steady_clock::now()) {}
    double limitSeconds() const {
        if (!useCpu) return wallSeconds();
        const long long millis = static_cast<long long>(std::floor((threadCpuSeconds() - cpuStart) * 1000.0));
        return static_cast<double>(static_cast<float>(millis) / 1000.0f);
    }
    double wallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }

private:
    bool useCpu;
    double cpuStart;
    std::chrono::steady_clock::time_point wallStart;
};

}  // namespace sample_run_detail

// Sampler: copyable, with double sample(SimTools&); a block's values depend on its stream alone. An
// observed sampler's observations of the blocks returned are put in observed, in the same order.
template <class Sampler>
RunOutcome runSamples(const Sampler& prototype, const RunSettings& settings,
                      std::vector<typename sample_run_detail::ObservationOf<Sampler>::type>* observed = nullptr) {
    using sample_run_detail::RunClock;
    using Observation = typename sample_run_detail::ObservationOf<Sampler>::type;
    constexpr bool kObserved = sample_run_detail::IsObserved<Sampler>::value;
    const int threads = std::max(1, settings.threads);
    const RunClock clock(threads == 1);
    const std::int64_t blockSize = std::max<std::int64_t>(1, settings.blockSize);
    const std::int64_t P = std::max(1, settings.processCount);
    const std::int64_t blockCount =
        settings.timeLimited ? -1 : (std::max<std::int64_t>(settings.N, 0) + blockSize - 1) / blockSize;

    std::atomic<std::int64_t> nextLocal{0};
    std::atomic<bool> finished{false};  // time up, or target met
    std::mutex mutex;
    std::vector<BlockTally> done;  // guarded by mutex
    std::map<std::int64_t, Observation> observedOf;  // guarded: by block
    std::int64_t cutAt = -1;       // guarded: blocks from here on are dropped (target met)
    bool targetMet = false;        // guarded
    std::int64_t nextCheck = 0;    // guarded: the block count of the next target check
    if (settings.targetRelativeError > 0.0) {
        nextCheck = std::max<std::int64_t>(1, (settings.minimumForTarget + blockSize - 1) / blockSize);
    }

    // The target is judged on the first nextCheck blocks only, so that the decision does not depend on
    // which later blocks happen to be done. Called with the mutex held.
    auto checkTarget = [&] {
        if (settings.targetRelativeError <= 0.0 || targetMet || P != 1) return;
        for (;;) {
            if (static_cast<std::int64_t>(done.size()) < nextCheck) return;
            if (done[static_cast<std::size_t>(nextCheck - 1)].block != nextCheck - 1) return;  // a gap
            EstimateTally prefix;
            std::vector<std::pair<std::int64_t, double>> history;
            for (std::int64_t i = 0; i < nextCheck; ++i) {
                prefix.merge(done[static_cast<std::size_t>(i)].tally);
                history.emplace_back(prefix.count(), prefix.relativeError());
            }
            double rel = prefix.relativeError();
            if (settings.cutVariate && prefix.count() >= 2 && prefix.mean() > 0.0)
                rel = variateStandardError(prefix, standardErrorOf(prefix), *settings.cutVariate).standardError /
                      prefix.mean();
            // A relative error is stopped on only when it can be trusted: heavy-tailed values meet the
            // target early on a variance that a few rare large values have not yet raised.
            TallyChecks checks = checksOf(prefix, history, 0.0, 1.0, settings.minimumToJudge);
            if (settings.cutVariate) judgeVariateShape(checks, prefix.mean(), *settings.cutVariate);
            if (prefix.mean() > 0.0 && rel <= settings.targetRelativeError && checks.passed()) {
                targetMet = true;
                cutAt = nextCheck;
                finished = true;
                return;
            }
            nextCheck = std::max(nextCheck + 1, (nextCheck * 5 + 3) / 4);
        }
    };

    double lastProgress = 0.0;
    auto reportProgress = [&](const EstimateTally& current, bool force) {
        if (!settings.progress || settings.progressInterval <= 0.0) return;
        const double now = clock.wallSeconds();
        if (!force && now - lastProgress < settings.progressInterval) return;
        lastProgress = now;
        RunProgress p;
        EstimateTally all;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const BlockTally& b : done) all.merge(b.tally);
        }
        all.merge(current);
        p.count = all.count();
        p.mean = all.mean();
        p.relativeError = all.relativeError();
        p.elapsedSeconds = now;
        if (!settings.timeLimited && settings.N > 0) {
            p.fractionDone = static_cast<double>(p.count * P) / static_cast<double>(settings.N);
        }
        settings.progress(p);
    };

    auto worker = [&](bool caller) {
        Sampler sampler = prototype;
        // Samples between two readings of the clock, adapted so that a reading comes about every
        // checkPeriod seconds: often enough to overshoot the limit by little, rarely enough that reading
        // the clock (microseconds for the CPU clock) costs nothing beside the samples.
        const double checkPeriod = std::max(0.005 * settings.timeLimit, 2e-4);
        std::int64_t checkEvery = 1;
        std::int64_t untilCheck = 0;
        double lastCheck = 0.0;
        std::int64_t sinceCheck = 0;
        while (!finished && !settings.stop.stopRequested()) {
            const std::int64_t local = nextLocal.fetch_add(1);
            const std::int64_t b = settings.processIndex + local * P;
            if (blockCount >= 0 && b >= blockCount) break;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (cutAt >= 0 && b >= cutAt) break;
            }
            const std::int64_t count =
                settings.timeLimited ? blockSize : std::min(blockSize, settings.N - b * blockSize);
            RandomStream stream = settings.stream;
            stream.block = static_cast<std::uint64_t>(b);
            SimTools random(stream);
            BlockTally result;
            result.block = b;
            Observation observation;
            if constexpr (kObserved) {
                observation = sampler.newObservation();
            } else {
                static_cast<void>(observation);
            }
            for (std::int64_t i = 0; i < count; ++i) {
                if (settings.stop.stopRequested() || finished) break;
                if (settings.timeLimited && untilCheck-- <= 0) {
                    if (clock.limitSeconds() > settings.timeLimit) {
                        finished = true;
                        break;
                    }
                    // The cost of a sample from the fine-grained clock (the CPU clock moves in steps);
                    // the interval at most doubles from one reading to the next.
                    const double now = clock.wallSeconds();
                    const double dt = now - lastCheck;
                    if (sinceCheck > 0) {
                        const double perSample = std::max(dt, 1e-9) / static_cast<double>(sinceCheck);
                        checkEvery = std::max<std::int64_t>(
                            1, std::min<std::int64_t>(static_cast<std::int64_t>(checkPeriod / perSample),
                                                      2 * checkEvery + 1));
                    }
                    lastCheck = now;
                    sinceCheck = 0;
                    untilCheck = checkEvery - 1;
                }
                const double x = sampler.sample(random);
                // An estimate cut short by a stop request is not a sample.
                if (std::isnan(x) && settings.stop.stopRequested()) break;
                result.tally.add(x);
                if constexpr (sample_run_detail::HasReliability<Sampler>::value) {
                    const double head = sampler.lastReliability();
                    if (!std::isnan(head)) result.reliability.add(head);
                }
                if constexpr (kObserved) sampler.observe(observation);
                ++sinceCheck;
                if (caller) reportProgress(result.tally, false);
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (result.tally.count() > 0) {
                // Kept in block order (the target check reads a prefix): blocks end nearly in order, so
                // the insertion is at or near the end, and a run of many small blocks stays linear.
                const auto at = std::upper_bound(done.begin(), done.end(), b,
                                                 [](std::int64_t block, const BlockTally& t) { return block < t.block; });
                done.insert(at, std::move(result));
                if constexpr (kObserved) observedOf[b] = std::move(observation);
            }
            checkTarget();
        }
    };

    // Each thread adds its own CPU time; the first exception of any thread ends them all.
    double cpuSeconds = 0.0;  // guarded by mutex
    std::exception_ptr failure;  // guarded by mutex
    auto guarded = [&](bool caller) {
        const double start = threadCpuSeconds();
        try {
            worker(caller);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            finished = true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        cpuSeconds += threadCpuSeconds() - start;
    };
    std::vector<std::thread> pool;
    try {
        for (int t = 1; t < threads; ++t) pool.emplace_back(guarded, false);
    } catch (...) {
        // A thread that cannot be started ends the run before the caller samples alone.
        finished = true;
        for (std::thread& t : pool) t.join();
        throw;
    }
    guarded(true);
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);

    RunOutcome outcome;
    std::sort(done.begin(), done.end(), [](const BlockTally& a, const BlockTally& b) { return a.block < b.block; });
    if (cutAt >= 0) {
        done.erase(std::remove_if(done.begin(), done.end(), [cutAt](const BlockTally& b) { return b.block >= cutAt; }),
                   done.end());
    }
    if (observed) {
        observed->clear();
        for (const BlockTally& b : done) observed->push_back(std::move(observedOf[b.block]));
    }
    outcome.blocks = std::move(done);
    outcome.targetMet = targetMet;
    outcome.cpuSeconds = cpuSeconds;
    outcome.elapsedSeconds = clock.wallSeconds();
    return outcome;
}

}  // namespace tarnwick
