/*
 * Sizes blocks, pools tallies in the given order and counts the threads a run may use. pooledOf
 * merges the tallies one by one, noting the count and relative error after each for the checks'
 * decay test, then takes the standard error, relative error and 95 % interval from the pooled
 * tally. Both poolInOrder overloads feed it; one reads a chosen tally of each block through a
 * member pointer.
 */
#include "parallel/SampleRun.h"

#include <sched.h>

#include <limits>

namespace tarnwick {

// For example, N = 10000 and maxBlock = 4096 give 10000 / 64 = 156; N = 50 gives 0, raised to 1.
std::int64_t blockSizeFor(std::int64_t N, std::int64_t maxBlock) {
    if (N <= 0) return maxBlock;
    return std::max<std::int64_t>(1, std::min<std::int64_t>(maxBlock, N / 64));
}

EstimateTally poolBlocks(const std::vector<BlockTally>& blocks) {
    EstimateTally all;
    for (const BlockTally& b : blocks) all.merge(b.tally);
    return all;
}

namespace {

template <class Range, class Tally>
PooledStatistics pooledOf(const Range& items, Tally tallyOf, bool exact, std::int64_t minimumToJudge) {
    PooledStatistics pooled;
    std::vector<std::pair<std::int64_t, double>> history;
    history.reserve(items.size());
    for (const auto& item : items) {
        pooled.tally.merge(tallyOf(item));
        history.emplace_back(pooled.tally.count(), pooled.tally.relativeError());
    }
    pooled.checks = checksOf(pooled.tally, history, 0.0, 1.0, minimumToJudge);
    pooled.standardError = standardErrorOf(pooled.tally);
    pooled.relativeError = pooled.tally.relativeError();
    // An exact answer keeps its values even from one tally.
    if (pooled.tally.count() < 2 && !exact) {
        pooled.standardError = std::numeric_limits<double>::quiet_NaN();
        pooled.relativeError = std::numeric_limits<double>::quiet_NaN();
    }
    pooled.interval95 = confidenceInterval95(pooled.tally.mean(), pooled.standardError);
    return pooled;
}

}  // namespace

PooledStatistics poolInOrder(const std::vector<EstimateTally>& tallies, bool exact, std::int64_t minimumToJudge) {
    return pooledOf(tallies, [](const EstimateTally& t) -> const EstimateTally& { return t; }, exact, minimumToJudge);
}

PooledStatistics poolInOrder(const std::vector<BlockTally>& blocks, EstimateTally BlockTally::*which, bool exact,
                             std::int64_t minimumToJudge) {
    return pooledOf(blocks, [which](const BlockTally& b) -> const EstimateTally& { return b.*which; }, exact,
                    minimumToJudge);
}

// The processor set of the process, which a scheduler or taskset may have narrowed below the machine's
// core count.
int availableThreads() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    // Used when the affinity call fails or reports no processors; a hardware count of 0 becomes 1.
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

// A request of 0 means every available processor.
int threadsFor(int requested) { return requested == 0 ? availableThreads() : requested; }

}  // namespace tarnwick
