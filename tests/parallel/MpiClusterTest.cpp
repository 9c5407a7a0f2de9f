// The cluster of the MPI build, run by mpirun with two or more ranks: the pooled blocks reach rank 0 in
// block order bit for bit, whatever rank computed them and however many each had; one failing rank
// makes every rank see failure; maximum and sum cover every rank.
//
// Every test is collective: each rank runs it, and runs every cluster call in it, whatever an earlier
// check found (EXPECT, never ASSERT), so that a failure on one rank never leaves the others waiting.

#include "driver/Cluster.h"
#include "parallel/SampleRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tarnwick;

namespace {

const Cluster* theCluster = nullptr;

const Cluster& cluster() { return *theCluster; }

// Block b's tally, a function of b alone so that every rank can compute any block: its count varies
// (one estimate has M2 = 0) and its values are irrational, so that a lost bit shows.
BlockTally blockTally(std::int64_t b) {
    BlockTally t;
    t.block = b;
    const int count = 1 + static_cast<int>((b * 7) % 5);
    // Every third block near 1e-300, whose moments travel scaled: unscaled, its squares would be 0.
    const double unit = b % 3 == 2 ? 1e-300 : 1.0;
    for (int i = 0; i < count; ++i) t.tally.add(unit * std::sqrt(2.0 + static_cast<double>(b)) * (1.0 + 0.1 * i));
    // The samples' complements travel beside them: values of their own, so that a mix-up shows.
    for (int i = 0; i < count; ++i) t.reliability.add(1.0 / (3.0 + static_cast<double>(b) + i));
    return t;
}

// The blocks 0..blockCount-1 that rank r takes, r, r + R, r + 2R, ... as the block scheme hands them out.
std::vector<BlockTally> blocksOfRank(int rank, int ranks, std::int64_t blockCount) {
    std::vector<BlockTally> blocks;
    for (std::int64_t b = rank; b < blockCount; b += ranks) blocks.push_back(blockTally(b));
    return blocks;
}

void expectSameBlocks(const std::vector<BlockTally>& actual, const std::vector<BlockTally>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].block, expected[i].block) << i;
        EXPECT_EQ(actual[i].tally.count(), expected[i].tally.count()) << i;
        EXPECT_EQ(actual[i].tally.mean(), expected[i].tally.mean()) << i;
        EXPECT_EQ(actual[i].tally.squaredDeviations(), expected[i].tally.squaredDeviations()) << i;
        EXPECT_EQ(actual[i].tally.relativeError(), expected[i].tally.relativeError()) << i;
        EXPECT_EQ(actual[i].reliability.count(), expected[i].reliability.count()) << i;
        EXPECT_EQ(actual[i].reliability.mean(), expected[i].reliability.mean()) << i;
        EXPECT_EQ(actual[i].reliability.squaredDeviations(), expected[i].reliability.squaredDeviations()) << i;
        // Both may be undefined (not-a-number) for a block with too few values; then both must be.
        auto expectSameValue = [i](double got, double want) {
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << i;
            else
                EXPECT_EQ(got, want) << i;
        };
        expectSameValue(actual[i].tally.varianceOfVariance(), expected[i].tally.varianceOfVariance());
        expectSameValue(actual[i].tally.paretoSlope(), expected[i].tally.paretoSlope());
    }
}

TEST(MpiClusterTest, RunsWithSeveralRanks) {
    EXPECT_GE(cluster().size(), 2) << "start this test with mpirun -n 2 or more";
    EXPECT_EQ(cluster().isRoot(), cluster().rank() == 0);
}

TEST(MpiClusterTest, GatheredBlocksArriveOnRankZeroInBlockOrderBitForBit) {
    const int ranks = cluster().size();
    struct Case {
        const char* name;
        std::int64_t blockCount;
        bool lastRankEmpty;  // the last rank has no block (its time ran out before one ended)
    };
    const std::vector<Case> cases{
        {"every rank several blocks", 23, false},
        {"fewer blocks than ranks", 1, false},
        {"no blocks anywhere", 0, false},
        {"the last rank empty", 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool empty = c.lastRankEmpty && cluster().rank() == ranks - 1;
        const std::vector<BlockTally> mine =
            empty ? std::vector<BlockTally>{} : blocksOfRank(cluster().rank(), ranks, c.blockCount);
        const std::vector<BlockTally> gathered = cluster().gatherBlocks(mine);
        if (!cluster().isRoot()) {
            EXPECT_TRUE(gathered.empty());
            continue;
        }
        std::vector<BlockTally> expected;
        for (std::int64_t b = 0; b < c.blockCount; ++b) {
            if (c.lastRankEmpty && b % ranks == ranks - 1) continue;
            expected.push_back(blockTally(b));
        }
        expectSameBlocks(gathered, expected);
        const EstimateTally pooled = poolBlocks(gathered), direct = poolBlocks(expected);
        EXPECT_EQ(pooled.count(), direct.count());
        if (direct.count() > 0) {
            EXPECT_EQ(pooled.mean(), direct.mean());
            EXPECT_EQ(pooled.relativeError(), direct.relativeError());
        }
    }
}

TEST(MpiClusterTest, OneFailingRankMakesEveryRankSeeFailure) {
    // Case r: rank r fails (r = -1: none does).
    for (int failing = -1; failing < cluster().size(); ++failing) {
        SCOPED_TRACE(failing);
        const bool all = cluster().allSucceeded(cluster().rank() != failing);
        EXPECT_EQ(all, failing == -1);
    }
}

TEST(MpiClusterTest, MaximumAndSumCoverEveryRank) {
    const double R = static_cast<double>(cluster().size());
    const double mine = 1.5 + cluster().rank();
    EXPECT_EQ(cluster().maximum(mine), R + 0.5);
    // 1.5 + 2.5 + ... + (R + 0.5), exact in binary for small R.
    EXPECT_EQ(cluster().sum(mine), R * (R + 2.0) / 2.0);
}

}  // namespace

// MPI is started once, before the tests, and ended after all of them; the status is failure on every
// rank when any rank saw a failure, so that mpirun's status says it.
int main(int argc, char** argv) {
    Cluster processes(argc, argv);
    theCluster = &processes;
    ::testing::InitGoogleTest(&argc, argv);
    const bool passed = RUN_ALL_TESTS() == 0;
    return processes.allSucceeded(passed) ? 0 : 1;
}
