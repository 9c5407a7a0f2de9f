// One Turnip sample (a birth order, its stage rates and their tail) on networks of growing size, with
// the fast kernels (incidence-list merge process, fast tail) and the reference kernels (full-scan merge
// process, dense matrix exponential). The reference is not run on the 100 x 100 grid: its tail alone is
// a dense exponential of order ~10^4 per sample.
//
//   turnip_benchmark [--networks=DIR] [Google Benchmark flags]
// DIR defaults to the networks/ folder beside this source file.

#include "tarnwick/Kernels.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include "bench/BenchNetworks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// One sample as a run takes it (the sampler of a run: births drawn one at a time among the crossing
// edges, the merge process, the tail), with the kernels given.
void sampleBenchmark(benchmark::State& state, const std::string& path, Kernels kernels) {
    PreparedNetwork network;
    {
        const NetworkInput input = readNetwork(path, InputOptions());
        network = prepareNetwork(input.graph, input.terminals);
    }
    if (network.status != TerminalStatus::Separable) {
        state.SkipWithError("network needs no sampling");
        return;
    }
    Turnip::Sampler sampler(network, kernels);
    SimTools utils(RandomStream{true, 2024, 0});

    double stages = 0.0, valueSum = 0.0;
    for (auto _ : state) {
        const double value = sampler.sample(utils);
        benchmark::DoNotOptimize(value);
        stages += static_cast<double>(sampler.stageRates().size());
        valueSum += value;
    }
    state.counters["stages"] = benchmark::Counter(stages, benchmark::Counter::kAvgIterations);
    state.counters["value"] = benchmark::Counter(valueSum, benchmark::Counter::kAvgIterations);
    state.counters["edges"] = static_cast<double>(network.edgeCount);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    const std::string dir = takeNetworksOption(argc, argv, rest);
    int restCount = static_cast<int>(rest.size());

    struct Network {
        std::string name;
        bool reference;
    };
    const std::vector<Network> networks{
        {"dodecahedron-q1e-3", true}, {"grid30x30-q1e-3", true}, {"grid100x100-q1e-3", false}};
    for (const Network& n : networks) {
        const std::string path = dir + "/" + n.name + ".txt";
        benchmark::RegisterBenchmark(("TurnipSample/fast/" + n.name).c_str(), sampleBenchmark, path, Kernels{})
            ->Unit(benchmark::kMicrosecond);
        if (n.reference) {
            benchmark::RegisterBenchmark(("TurnipSample/reference/" + n.name).c_str(), sampleBenchmark, path,
                                         referenceKernels())
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
