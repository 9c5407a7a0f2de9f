#pragma once
// The toolbox of one estimator run: its random source, its CPU timer, the statistics of its estimates
// and the hypoexponential tail that turns a list of stage rates into a probability.

#include "merge/Kernels.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_real.hpp>
#include <boost/random/variate_generator.hpp>

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <memory>
#include <random>
#include <vector>

// glibc's state of a rand-style generator (<stdlib.h>), kept per toolbox.
struct random_data;

// Which random stream a toolbox draws from. Without a seed every stream is fresh and unpredictable;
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
    // The next value of this toolbox's own generator of the standard library's rand kind (the same
    // additive feedback generator as srand/rand, with the same values for the same seed), in
    // [0, RAND_MAX]. Each toolbox has its own, so that threads neither share nor disturb a stream.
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

    void startTimer();
    float elapsedSeconds() const;

    double mean(const std::vector<double>& estimates) const;
    double standardDeviation(const std::vector<double>& estimates) const;
    double relativeError(const std::vector<double>& estimates) const;

    // P(X0 + ... + X(k-1) > 1) for independent exponential stages with the given rates (k >= 1), by
    // the tail kernel of this toolbox (HypoexponentialTail.h); both kernels agree to rounding.
    double hypoexponentialTail(const std::vector<double>& rates) const;
    void setTailKernel(TailKernel kernel) { tailKernel = kernel; }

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
    std::clock_t startTicks = 0;
    TailKernel tailKernel = defaultKernels().tail;
    // State of the rand-style generator (random_r keeps its pointers into randomState, which is why a
    // toolbox is neither copied nor moved).
    std::unique_ptr<random_data> randomData;
    std::unique_ptr<char[]> randomState;
};

// Streaming form of the statistics of a run: count, mean and the sum of squared deviations, updated per
// estimate by Welford's recurrence
//   mean_n = mean_(n-1) + (x - mean_(n-1)) / n,   M2_n = M2_(n-1) + (x - mean_(n-1)) (x - mean_n),
// which avoids the cancellation of sum(x^2) - n mean^2 and needs constant memory however long the run.
// relativeError() is sqrt(M2 / n) / (sqrt(n) mean): the population standard deviation over sqrt(n),
// divided by the mean, as SimTools::relativeError computes it from a list.
class EstimateTally {
public:
    void add(double x);
    // Pools another tally into this one by the pairwise update of Chan, Golub and LeVeque:
    //   n = na + nb,  delta = mean_b - mean_a,  mean = mean_a + delta nb / n,
    //   M2 = M2_a + M2_b + delta^2 na nb / n,
    // so that tallies of blocks combined in a fixed order give the same numbers however the blocks were
    // shared out, and agree with one pass over all estimates to rounding.
    void merge(const EstimateTally& other);
    std::int64_t count() const { return n; }
    double mean() const;
    double relativeError() const;
    // M2 = sum over the estimates of (x - mean)^2. With count and mean it is the whole state of a tally,
    // so a tally sent between processes as these three numbers arrives bit for bit as it left.
    double squaredDeviations() const { return m2; }
    static EstimateTally fromMoments(std::int64_t count, double mean, double squaredDeviations);

private:
    std::int64_t n = 0;
    double runningMean = 0.0;
    double m2 = 0.0;
};

// Seconds rounded down to whole milliseconds and then held in single precision, as the CPU timer
// reports them, so that 1.2345 s prints as 1.234 on every platform.
double roundedMilliseconds(double seconds);

// The two forms of the result line. Numbers use the stream's default formatting (6 significant digits);
// not-a-number (no samples, or a relative error of an estimate of 0) prints as "nan".
void writeSampleSizeResult(std::ostream& out, double mean, double relativeError, double seconds);
void writeTimeLimitResult(std::ostream& out, double mean, double relativeError, double timeLimit, std::int64_t count);
