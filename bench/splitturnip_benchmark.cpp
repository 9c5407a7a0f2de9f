// One Split-Turnip estimate (B trajectories from the first birth until all have joined the terminals,
// with the splitting between levels) as a run makes it, with the kernels of this build: the default
// build has the incidence-list merge step and the fast tail, a build with
// -DTARNWICK_REFERENCE_KERNELS=ON the full-scan merge step and the dense matrix exponential. The
// benchmark names carry the kernel, so that the outputs of the two builds can be laid side by side.
//
//   splitturnip_benchmark [--networks=DIR] [Google Benchmark flags]
// DIR defaults to the networks/ folder beside this source file.

#include "network/Graph.h"
#include "network/NetworkPreparation.h"
#include "splitturnip/SplitTurnip.h"
#include "tools/SimTools.h"

#include "bench/BenchNetworks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* buildKernelName() {
    return SplitTurnip::buildKernel == SplitTurnip::MergeKernel::Fast ? "fast" : "reference";
}

void estimateBenchmark(benchmark::State& state, const std::string& path, int B) {
    PreparedNetwork network;
    {
        Graph graph;
        std::vector<int> terminals;
        graph.readProblemFile(path, terminals);
        network = prepareNetwork(graph, terminals);
    }
    if (network.status != TerminalStatus::Separable) {
        state.SkipWithError("network needs no sampling");
        return;
    }
    SplitTurnip st;
    SimTools utils(RandomStream{true, 2024, 0});
    double valueSum = 0.0;
    for (auto _ : state) {
        const double value = st.estimate(B, network, utils);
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
    };
    const std::vector<Case> cases{{"dodecahedron-q1e-3", 100}, {"grid30x30-q1e-3", 10}, {"grid100x100-q1e-3", 10}};
    for (const Case& c : cases) {
        const std::string name = std::string("SplitTurnipEstimate/") + buildKernelName() + "/" + c.network +
                                 "/B=" + std::to_string(c.B);
        benchmark::RegisterBenchmark(name.c_str(), estimateBenchmark, dir + "/" + c.network + ".txt", c.B)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
