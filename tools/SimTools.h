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

// Which random stream a run draws from. Without a seed every run gets fresh, unpredictable numbers;
// with one, replication r of seed s always gets the same stream, derived from the pair (s, r).
struct RandomStream {
    bool reproducible = false;
    std::uint64_t seed = 0;
    std::uint64_t replication = 0;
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
    // Seeds the engine by the standard single-value Mersenne Twister initialisation and srand with the
    // same value.
    explicit SimTools(EngineSeed seed);
    ~SimTools();
    SimTools(const SimTools&) = delete;
    SimTools& operator=(const SimTools&) = delete;

    // One engine output x per call, returned as x / 2^32: in [0, 1), 0 possible, 1 never.
    double uniform() { return (*generator)(); }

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

    std::unique_ptr<Distribution> distribution;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Generator> generator;
    std::clock_t startTicks = 0;
    TailKernel tailKernel = defaultKernels().tail;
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
    std::int64_t count() const { return n; }
    double mean() const;
    double relativeError() const;

private:
    std::int64_t n = 0;
    double runningMean = 0.0;
    double m2 = 0.0;
};

// The two forms of the result line. Numbers use the stream's default formatting (6 significant digits).
void writeSampleSizeResult(std::ostream& out, double mean, double relativeError, double seconds);
void writeTimeLimitResult(std::ostream& out, double mean, double relativeError, double timeLimit,
                          std::int64_t count);
