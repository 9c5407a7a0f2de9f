// The convergence trace: rows at geometrically spaced counts on block boundaries, the last block always
// present, each row the pooled prefix of the blocks in order -- and therefore the same trace for one
// thread or several.

#include "output/Trace.h"
#include "parallel/SampleRun.h"

#include "tarnwick/NetworkPreparation.h"
#include "output/RunReport.h"
#include "support/TestNetworks.h"
#include "turnip/Turnip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Blocks of the given sizes; sample i (counted over all blocks) has the value values[i % values.size()].
std::vector<BlockTally> blocksOf(const std::vector<int>& sizes, const std::vector<double>& values) {
    std::vector<BlockTally> blocks;
    std::size_t i = 0;
    for (std::size_t b = 0; b < sizes.size(); ++b) {
        BlockTally block;
        block.block = static_cast<std::int64_t>(b);
        for (int k = 0; k < sizes[b]; ++k) block.tally.add(values[i++ % values.size()]);
        blocks.push_back(block);
    }
    return blocks;
}

std::vector<std::int64_t> countsOf(const std::vector<TracePoint>& points) {
    std::vector<std::int64_t> counts;
    for (const TracePoint& p : points) counts.push_back(p.samples);
    return counts;
}

TEST(TraceTest, RowsFallAtGeometricCountsOnBlockBoundariesAndAtTheEnd) {
    struct Case {
        std::vector<int> sizes;
        std::vector<std::int64_t> counts;
    };
    const std::vector<Case> cases = {
        // Blocks of 1: the first count reaching each of 2, 2.5, 3.125, 3.9, 4.9, 6.1, 7.6, 9.5, 11.9.
        {std::vector<int>(12, 1), {2, 3, 4, 5, 7, 8, 10, 12}},
        // Blocks of 10: one row per block until 1.25^k outgrows the block size, and the end.
        {std::vector<int>(6, 10), {10, 20, 30, 40, 50, 60}},
        {std::vector<int>(100, 10),
         {10, 20, 30, 40, 50, 60, 80, 90, 120, 140, 180, 220, 280, 340, 430, 530, 670, 830, 1000}},
        // A short last block still ends the trace.
        {{97, 97, 3}, {97, 194, 197}},
        // One block of one sample: the end row only.
        {{1}, {1}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countsOf(traceOf(blocksOf(c.sizes, {0.25, 0.5, 0.125}))), c.counts) << c.sizes.size() << " blocks";
    }
}

TEST(TraceTest, EachRowIsThePooledPrefixOfTheBlocks) {
    const std::vector<BlockTally> blocks = blocksOf(std::vector<int>(40, 7), {0.01, 0.03, 0.0, 0.2, 0.05});
    const std::vector<TracePoint> points = traceOf(blocks);
    ASSERT_FALSE(points.empty());
    for (const TracePoint& p : points) {
        ASSERT_EQ(p.samples % 7, 0);
        const std::vector<BlockTally> prefix(blocks.begin(), blocks.begin() + p.samples / 7);
        const EstimateTally pooled = poolBlocks(prefix);
        EXPECT_EQ(p.estimate, pooled.mean()) << p.samples;
        EXPECT_EQ(p.relativeError, pooled.relativeError()) << p.samples;
        EXPECT_EQ(p.standardError, standardErrorOf(pooled)) << p.samples;
    }
    EXPECT_EQ(points.back().samples, 280);
}

TEST(TraceTest, ASingleSampleHasNoErrorAndPrintsEmptyFields) {
    const std::vector<TracePoint> points = traceOf(blocksOf({1}, {0.3}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(std::isnan(points[0].relativeError));
    EXPECT_TRUE(std::isnan(points[0].standardError));

    std::ostringstream out;
    writeTraceHeader(out);
    writeTraceRows(out, 2, points);
    EXPECT_EQ(out.str(), "replication,samples,estimate,relative_error_percent,ci_low,ci_high\n2,1,0.3,,,\n");
}

TEST(TraceTest, RowsCarryTheClippedNormalInterval) {
    TracePoint p;
    p.samples = 10;
    p.estimate = 0.01;
    p.relativeError = 0.8;
    p.standardError = 0.008;
    std::ostringstream out;
    writeTraceRows(out, 1, {p});
    const Interval ci = confidenceInterval95(0.01, 0.008);
    EXPECT_EQ(ci.low, 0.0);
    EXPECT_EQ(out.str(), "1,10,0.01,80.0,0.0," + shortestNumber(ci.high) + "\n");
}

TEST(TraceTest, ThreadsDoNotChangeTheTrace) {
    const PreparedNetwork network = prepareNetwork(bridgeNetwork().graph(), bridgeNetwork().terminals);
    const Turnip::Sampler sampler(network, defaultKernels());
    std::vector<std::vector<TracePoint>> traces;
    for (int threads : {1, 2}) {
        RunSettings s;
        s.N = 5000;
        s.threads = threads;
        s.stream = RandomStream{true, 77, 0, 0};
        s.blockSize = blockSizeFor(s.N, Turnip::kMaxBlock);
        traces.push_back(traceOf(runSamples(sampler, s).blocks));
    }
    ASSERT_EQ(traces[0].size(), traces[1].size());
    for (std::size_t i = 0; i < traces[0].size(); ++i) {
        EXPECT_EQ(traces[0][i].samples, traces[1][i].samples);
        EXPECT_EQ(traces[0][i].estimate, traces[1][i].estimate) << traces[0][i].samples;
        EXPECT_EQ(traces[0][i].relativeError, traces[1][i].relativeError) << traces[0][i].samples;
    }
    EXPECT_EQ(traces[0].back().samples, 5000);
}

}  // namespace
