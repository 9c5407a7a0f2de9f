#pragma once
// The random source of one stream of samples: a Mersenne Twister for uniform numbers and a generator of
// the standard library's rand kind for integers, both seeded from the stream's identity (seed,
// replication, block), so that a block's values do not depend on the thread or process that draws them.

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_real.hpp>
#include <boost/random/variate_generator.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// glibc's state of a rand-style generator (<stdlib.h>), kept per source.
struct random_data;

namespace tarnwick {

// Which random stream a source draws from. Without a seed every stream is fresh and unpredictable;
// with one, block b of replication r of seed s always gets the same stream, derived from the triple
// (s, r, b), whichever thread or process draws it.
struct RandomStream {
    bool reproducible = false;
    std::uint64_t seed = 0;
    std::uint64_t replication = 0;
    std::uint64_t block = 0;
};

// A bare 32-bit engine seed, for tests that replay the engine against a boost::mt19937 seeded the same
// way; runs never use it.
struct EngineSeed {
    std::uint32_t value = 0;
};

class SimTools {
public:
    SimTools();
    explicit SimTools(const RandomStream& stream);
    // Seeds the engine by the standard single-value Mersenne Twister initialisation and the rand-style
    // generator with the same value.
    explicit SimTools(EngineSeed seed);
    ~SimTools();
    SimTools(const SimTools&) = delete;
    SimTools& operator=(const SimTools&) = delete;

    // One engine output x per call, returned as x / 2^32: in [0, 1), 0 possible, 1 never.
    double uniform() { return (*generator)(); }
    // The next value of this source's own generator of the standard library's rand kind (the same
    // additive feedback generator as srand/rand, with the same values for the same seed), in
    // [0, RAND_MAX]. Each source has its own, so that threads neither share nor disturb a stream.
    int randomInteger();
    // A uniform integer in [0, n), n >= 1, from two engine outputs per try (Lemire's multiply-and-reject,
    // so that every value has exactly the same probability): with x uniform in [0, 2^64) and
    // x n = q 2^64 + l, each q in [0, n) is hit by floor(2^64 / n) or one more x; rejecting the l below
    // 2^64 mod n leaves exactly floor(2^64 / n) for every q.
    std::uint64_t uniformBelow(std::uint64_t n) {
        const std::uint64_t threshold = (0 - n) % n;  // 2^64 mod n
        for (;;) {
            // Two engine outputs, as two calls of uniform() would consume them.
            const std::uint64_t high = (*engine)();
            const std::uint64_t low = (*engine)();
            const unsigned __int128 product = static_cast<unsigned __int128>((high << 32) | low) * n;
            if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::uint64_t>(product >> 64);
        }
    }
    // A uniform integer in [0, n) from randomInteger(), without the bias of a plain remainder.
    std::uint64_t randomBelow(std::uint64_t n);


private:
    using Engine = boost::mt19937;
    using Distribution = boost::uniform_real<double>;
    using Generator = boost::variate_generator<Engine&, Distribution>;

    void seedFrom(std::uint32_t engineSeed, unsigned int randSeed);
    void seedFrom(std::seed_seq& seq);
    void seedRandomIntegers(unsigned int randSeed);

    std::unique_ptr<Distribution> distribution;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Generator> generator;
    // State of the rand-style generator (random_r keeps its pointers into randomState, which is why a
    // source is neither copied nor moved).
    std::unique_ptr<random_data> randomData;
    std::unique_ptr<char[]> randomState;
};

}  // namespace tarnwick
