// One Split-Turnip estimate (B trajectories from the first birth until all have joined the terminals,
// with the splitting between levels) as a run makes it, with one sampler reused for every estimate,
// with the fast kernels and, where it finishes in reasonable time, the reference kernels.
//
//   splitturnip_benchmark [--networks=DIR] [Google Benchmark flags]
// DIR defaults to the networks/ folder beside this source file.

#include "tarnwick/Kernels.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"
#include "splitturnip/SplitTurnip.h"
#include "tools/SimTools.h"

#include "bench/BenchNetworks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

void estimateBenchmark(benchmark::State& state, const std::string& path, int B, Kernels kernels) {
    PreparedNetwork network;
    {
        const NetworkInput input = readNetwork(path, InputOptions());
        network = prepareNetwork(input.graph, input.terminals);
    }
    if (network.status != TerminalStatus::Separable) {
        state.SkipWithError("network needs no sampling");
        return;
    }
    SplitTurnip::Sampler sampler(network, B, kernels);
    SimTools utils(RandomStream{true, 2024, 0});
    double valueSum = 0.0;
    for (auto _ : state) {
        const double value = sampler.sample(utils);
        benchmark::DoNotOptimize(value);
        valueSum += value;
    }
    state.counters["value"] = benchmark::Counter(valueSum, benchmark::Counter::kAvgIterations);
    state.counters["edges"] = static_cast<double>(network.graph.getEdges().size());
    state.counters["B"] = B;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    const std::string dir = takeNetworksOption(argc, argv, rest);
    int restCount = static_cast<int>(rest.size());

    struct Case {
        std::string network;
        int B;
        bool reference;
    };
    const std::vector<Case> cases{
        {"dodecahedron-q1e-3", 100, true}, {"grid30x30-q1e-3", 10, false}, {"grid100x100-q1e-3", 10, false}};
    for (const Case& c : cases) {
        for (bool reference : {false, true}) {
            if (reference && !c.reference) continue;
            const std::string name = std::string("SplitTurnipEstimate/") + (reference ? "reference" : "fast") + "/" +
                                     c.network + "/B=" + std::to_string(c.B);
            benchmark::RegisterBenchmark(name.c_str(), estimateBenchmark, dir + "/" + c.network + ".txt", c.B,
                                         reference ? referenceKernels() : Kernels{})
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
