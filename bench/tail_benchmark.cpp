// Cost of the hypoexponential tail, fast kernel against the dense reference, on stage-rate lists of
// the shape a merge process produces on a sparse, reliable network: every edge has rate -ln(1e-3)
// (it fails with probability 1e-3), the first stage rate is the total of all edge rates, and each
// merge absorbs the 1 to 4 edges that joined the two merged components; the last cut keeps 2 to 4.
//
// Then the long path lists {m lam, (m - 1) lam, ..., lam}, lam = -ln(1e-7), of a path of m edges of
// probability 1 - 1e-7 with its terminals at the two ends (lambda* = 1.6e6 to 4.5e7): the series
// against the transform, and the fast kernel that chooses. The series takes about 0.5 s at m = 1e5 and
// tens of seconds at m = 1e6 (single iterations); it is not run at 2.8e6.
//
//   build with -DTARNWICK_BUILD_BENCHMARKS=ON, run bench/tail_benchmark --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true for medians.

#include "tools/HypoexponentialTail.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <random>
#include <vector>

using namespace tarnwick;

namespace {

constexpr int kListsPerSize = 16;

std::vector<double> mergeShapedRates(std::size_t k, std::mt19937& gen) {
    const double edgeRate = -std::log(1e-3);
    std::uniform_int_distribution<int> absorbed(1, 4), lastCut(2, 4);
    std::vector<int> counts(k);
    int edges = 0;
    for (std::size_t i = 0; i + 1 < k; ++i) edges += counts[i] = absorbed(gen);
    edges += counts[k - 1] = lastCut(gen);
    std::vector<double> rates;
    int open = edges;
    for (std::size_t i = 0; i < k; ++i) {
        rates.push_back(edgeRate * open);
        open -= counts[i];
    }
    return rates;
}

// Several lists per size, so that no single list's luck decides the figure.
const std::vector<std::vector<double>>& listsOfSize(std::size_t k) {
    static std::vector<std::vector<std::vector<double>>> cache(1001);
    std::vector<std::vector<double>>& lists = cache.at(k);
    if (lists.empty()) {
        std::mt19937 gen(static_cast<unsigned>(k));
        for (int i = 0; i < kListsPerSize; ++i) lists.push_back(mergeShapedRates(k, gen));
    }
    return lists;
}

template <double (*Tail)(const std::vector<double>&)>
void tailBenchmark(benchmark::State& state) {
    const auto& lists = listsOfSize(static_cast<std::size_t>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tail(lists[next]));
        next = (next + 1) % lists.size();
    }
}

BENCHMARK(tailBenchmark<hypoexponentialTailFast>)
    ->Name("Fast")
    ->Arg(5)
    ->Arg(20)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(tailBenchmark<hypoexponentialTailReference>)
    ->Name("Reference")
    ->Arg(5)
    ->Arg(20)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);
// One dense exponential of order 1000 takes seconds: a few single iterations suffice.
BENCHMARK(tailBenchmark<hypoexponentialTailReference>)
    ->Name("Reference")
    ->Arg(1000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// One list per length, built once: the 2.8e6 list alone is 22 MB.
const std::vector<double>& pathRates(std::size_t m) {
    static std::map<std::size_t, std::vector<double>> cache;
    std::vector<double>& rates = cache[m];
    if (rates.empty()) {
        const double lam = -std::log(1e-7);
        rates.resize(m);
        for (std::size_t j = 0; j < m; ++j) rates[j] = static_cast<double>(m - j) * lam;
    }
    return rates;
}

template <double (*Tail)(const std::vector<double>&)>
void pathBenchmark(benchmark::State& state) {
    const std::vector<double>& rates = pathRates(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Tail(rates));
    state.counters["lambdaStar"] = rates.front();
}

void pathTransformBenchmark(benchmark::State& state) {
    const std::vector<double>& rates = pathRates(static_cast<std::size_t>(state.range(0)));
    TransformTail t;
    for (auto _ : state) {
        t = hypoexponentialTailTransform(rates);
        benchmark::DoNotOptimize(t.value);
    }
    if (!t.accepted) state.SkipWithError("transform not accepted");
    state.counters["nodes"] = static_cast<double>(t.nodes);
}

BENCHMARK(pathTransformBenchmark)
    ->Name("PathTransform")
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(2800000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pathBenchmark<hypoexponentialTailFast>)
    ->Name("PathFast")
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(2800000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pathBenchmark<hypoexponentialTailUniformized>)
    ->Name("PathUniformized")
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pathBenchmark<hypoexponentialTailUniformized>)
    ->Name("PathUniformized")
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
