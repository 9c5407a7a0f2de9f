// Efficiency of the Turnip with and without the small-cut control variate, side by side in one run:
// one iteration is one sample, and the counters give the relative variance per sample (RV), the CPU
// seconds per sample and the work-normalised relative variance
//   WNRV = (relative error in %)^2 x CPU seconds = 1e4 RV x (CPU seconds per sample),
// which does not depend on the number of samples. The set-up of a run (the family of cuts and its union)
// is timed apart ("setup_s"). Grids are built in memory, terminals at opposite corners unless said.
//
//   cut_variate_benchmark [--benchmark_filter=...] [Google Benchmark flags]

#include "cuts/CutVariate.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Kernels.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include "bench/BenchNetworks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

PreparedNetwork grid(int side, double q, bool allTerminals) {
    const Graph graph = gridGraph(side, q);
    return prepareNetwork(graph, allTerminals ? graph.getNodes() : std::vector<int>{1, side * side}, false);
}

void turnipEfficiency(benchmark::State& state, int side, double q, bool allTerminals, bool variate) {
    const PreparedNetwork network = grid(side, q, allTerminals);
    const auto setupStart = std::chrono::steady_clock::now();
    CutVariateSettings settings;
    settings.enabled = variate;
    Turnip::Sampler sampler(network, defaultKernels(), settings);
    const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - setupStart).count();
    SimTools random(RandomStream{true, 2024, static_cast<std::uint64_t>(side), 0});
    double sum = 0.0, sum2 = 0.0, n = 0.0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        const double x = sampler.sample(random);
        sum += x;
        sum2 += x * x;
        n += 1.0;
    }
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    const double mean = sum / n;
    const double rv = std::max(sum2 / n - mean * mean, 0.0) / (mean * mean);
    state.counters["estimate"] = mean;
    state.counters["RV"] = rv;
    state.counters["cpu_per_sample"] = cpu / n;
    state.counters["WNRV"] = 1e4 * rv * cpu / n;
    state.counters["setup_s"] = setup;
    if (const CutVariate* v = sampler.cutVariate()) {
        state.counters["cuts"] = static_cast<double>(v->size());
        state.counters["P_union"] = v->unionProbability();
        state.counters["sampled_share"] = mean > 0.0 ? (mean - v->unionProbability()) / mean : 0.0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    struct Case {
        std::string name;
        int side;
        double q;
        bool all;
        int plainSamples, variateSamples;
    };
    const std::vector<Case> cases = {
        {"grid30x30/q1e-3", 30, 1e-3, false, 4000, 4000},
        {"grid30x30/q0.1", 30, 0.1, false, 4000, 4000},
        {"grid20x20-all/q1e-3", 20, 1e-3, true, 4000, 4000},
        {"grid100x100/q1e-3", 100, 1e-3, false, 1500, 1500},
        // The large grids for their CPU seconds per sample (plain samples' relative variance is out of
        // reach in a benchmark: almost all are 0); select them with --benchmark_filter=300 or 1000.
        {"grid300x300/q1e-3", 300, 1e-3, false, 40, 200},
        {"grid1000x1000/q1e-3", 1000, 1e-3, false, 8, 40},
        {"grid1000x1000/q1e-2", 1000, 1e-2, false, 8, 40},
    };
    for (const Case& c : cases) {
        for (bool variate : {false, true}) {
            if ((variate ? c.variateSamples : c.plainSamples) == 0) continue;
            const std::string name = "TurnipEfficiency/" + c.name + (variate ? "/variate" : "/plain");
            benchmark::RegisterBenchmark(name.c_str(), turnipEfficiency, c.side, c.q, c.all, variate)
                ->Iterations(variate ? c.variateSamples : c.plainSamples)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
