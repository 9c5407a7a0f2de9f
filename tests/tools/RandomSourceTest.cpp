// The random source of a run: one Mersenne Twister output per uniform, the seeding of the engine and
// of rand from nothing, from (seed, replication), or from a bare engine seed; and the CPU timer.

#include "tools/Clock.h"
#include "tools/SimTools.h"

#include <gtest/gtest.h>
#include <boost/random/mersenne_twister.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tarnwick;

namespace {

std::vector<double> draws(SimTools& utils, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(utils.uniform());
    return v;
}

std::vector<int> randDraws(SimTools& utils, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(utils.randomInteger());
    return v;
}

RandomStream stream(std::uint64_t seed, std::uint64_t replication) {
    RandomStream s;
    s.reproducible = true;
    s.seed = seed;
    s.replication = replication;
    return s;
}

// Exactly x / 2^32 for the engine's next output x: one output per draw, 0 reachable, 1 never (the
// largest value is 1 - 2^-32).
TEST(Uniform, IsOneEngineOutputOverTwoToThe32) {
    for (std::uint32_t seed : {0u, 5489u, 4294967295u}) {
        SimTools utils(EngineSeed{seed});
        boost::mt19937 engine(seed);
        for (int i = 0; i < 20000; ++i) {
            const double u = utils.uniform();
            ASSERT_EQ(u, static_cast<double>(engine()) / 4294967296.0) << "draw " << i;
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
}

// The toolbox's integers are rand's own sequence for the same seed, drawn without touching rand.
TEST(Uniform, EngineSeedAlsoSeedsTheRandStyleGenerator) {
    std::srand(1);
    const int globalFirst = std::rand();
    SimTools utils(EngineSeed{777});
    const std::vector<int> fromTools = randDraws(utils, 1000);
    std::srand(777);
    std::vector<int> fromRand;
    for (int i = 0; i < 1000; ++i) fromRand.push_back(std::rand());
    EXPECT_EQ(fromTools, fromRand);
    std::srand(1);
    EXPECT_EQ(std::rand(), globalFirst);
}

// Unbiased draws near the generator's range (base = RAND_MAX + 1 values per draw), where a plain
// remainder is most biased: for n = 3 base / 4, rand() % n gives [0, n/3) twice its weight (a share of
// 1/2 instead of 1/3). Just below base, and just above it where two draws make one number, the share
// of [0, n/3) must be its own, within 5 standard deviations.
TEST(Uniform, RandomBelowIsUniformNearTheGeneratorRange) {
    SimTools utils(EngineSeed{4242});
    const std::uint64_t base = static_cast<std::uint64_t>(RAND_MAX) + 1;
    for (std::uint64_t n : {base - 1, 3 * base / 4, base + 1, 3 * (base / 2) + 1}) {
        SCOPED_TRACE(n);
        const int trials = 200000;
        int low = 0;
        for (int i = 0; i < trials; ++i) {
            const std::uint64_t x = utils.randomBelow(n);
            ASSERT_LT(x, n);
            if (x < n / 3) ++low;
        }
        const double share = static_cast<double>(n / 3) / static_cast<double>(n);
        const double sd = std::sqrt(trials * share * (1 - share));
        EXPECT_NEAR(low, trials * share, 5 * sd);
    }
}

RandomStream blockOf(RandomStream s, std::uint64_t block) {
    s.block = block;
    return s;
}

// Runs made within the same second must not repeat each other.
TEST(Seeding, UnseededRunsDiffer) {
    std::vector<double> first, second;
    {
        SimTools a;
        first = draws(a, 8);
    }
    {
        SimTools b;
        second = draws(b, 8);
    }
    EXPECT_NE(first, second);

    RandomStream notReproducible = stream(42, 0);
    notReproducible.reproducible = false;
    SimTools c(notReproducible), d(notReproducible);
    EXPECT_NE(draws(c, 8), draws(d, 8));
}

TEST(Seeding, SameSeedAndReplicationRepeatBothStreams) {
    std::vector<double> uniformsA, uniformsB;
    std::vector<int> randA, randB;
    {
        SimTools a(stream(42, 3));
        randA = randDraws(a, 10);
        uniformsA = draws(a, 1000);
    }
    {
        SimTools b(stream(42, 3));
        randB = randDraws(b, 10);
        uniformsB = draws(b, 1000);
    }
    EXPECT_EQ(uniformsA, uniformsB);
    EXPECT_EQ(randA, randB);
}

// (1, 0) against (0, 1) is the collision of a seed formed as seed + replication.
TEST(Seeding, DifferentPairsGiveDifferentStreams) {
    const std::vector<std::pair<RandomStream, RandomStream>> pairs = {
        {stream(42, 0), stream(42, 1)},
        {stream(1, 0), stream(0, 1)},
        {stream(0, 0), stream(std::uint64_t{1} << 32, 0)},
        {stream(7, 0), stream(7, std::uint64_t{1} << 32)},
        {blockOf(stream(7, 0), 1), blockOf(stream(7, 1), 0)},
        {blockOf(stream(7, 0), 1), stream(7, 0)},
    };
    for (const auto& p : pairs) {
        SimTools a(p.first);
        const std::vector<int> randA = randDraws(a, 4);
        SimTools b(p.second);
        const std::vector<int> randB = randDraws(b, 4);
        SCOPED_TRACE(testing::Message() << "(" << p.first.seed << ", " << p.first.replication << ") vs ("
                                        << p.second.seed << ", " << p.second.replication << ")");
        EXPECT_NE(draws(a, 8), draws(b, 8));
        EXPECT_NE(randA, randB);
    }
}

// A run's own CPU time: the calling thread's, which grows with its work and never decreases.
TEST(RunTimer, CountsTheCallingThreadsWork) {
    SimTools random(EngineSeed{1});
    const RunTimer timer;
    const double first = timer.cpuSeconds();
    EXPECT_GE(first, 0.0);
    volatile double sink = 0.0;
    for (int i = 0; i < 2000000; ++i) sink = sink + random.uniform();
    const double second = timer.cpuSeconds();
    EXPECT_GT(second, first);
    EXPECT_GE(timer.wallSeconds(), 0.0);
}

}  // namespace
