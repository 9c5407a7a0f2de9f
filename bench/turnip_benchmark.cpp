// One Turnip sample (a birth order, its stage rates and their tail) on networks of growing size, with
// the fast kernels (incidence-list merge process, fast tail) and the reference kernels (full-scan merge
// process, dense matrix exponential). The reference is not run on the 100 x 100 grid: its tail alone is
// a dense exponential of order ~10^4 per sample.
//
//   turnip_benchmark [--networks=DIR] [Google Benchmark flags]
// DIR defaults to the networks/ folder beside this source file.

#include "network/Graph.h"
#include "network/NetworkPreparation.h"
#include "tools/HypoexponentialTail.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include "bench/BenchNetworks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

enum class Kernels { Fast, FastPerCallWorkspace, Reference };

// The run's state after the file is read, exactly as a run sets it up.
struct Setup {
    PreparedNetwork network;
    std::vector<Turnip::HelperStr> helper;
    double L = 0.0;
    Turnip::MergeWorkspace workspace;
};

void sampleBenchmark(benchmark::State& state, const std::string& path, Kernels kernels) {
    Turnip turnip;
    Setup setup;
    {
        Graph graph;
        std::vector<int> terminals;
        graph.readProblemFile(path, terminals);
        setup.network = prepareNetwork(graph, terminals);
    }
    if (setup.network.status != TerminalStatus::Separable) {
        state.SkipWithError("network needs no sampling");
        return;
    }
    Graph& graph = setup.network.graph;
    std::vector<int>& terminals = setup.network.terminals;
    turnip.buildEdgeRecords(graph, setup.helper, setup.L);
    turnip.buildMergeWorkspace(setup.helper, graph, terminals, setup.workspace);
    SimTools utils(RandomStream{true, 2024, 0});

    double stages = 0.0, valueSum = 0.0;
    for (auto _ : state) {
        turnip.drawBirthTimes(setup.helper, utils);
        std::vector<double> nu;
        double value = 0.0;
        switch (kernels) {
        case Kernels::Fast:
            nu = turnip.stageRatesFast(setup.L, setup.helper, graph, terminals, setup.workspace);
            value = hypoexponentialTailFast(nu);
            break;
        case Kernels::FastPerCallWorkspace:
            nu = turnip.stageRatesFast(setup.L, setup.helper, graph, terminals);
            value = hypoexponentialTailFast(nu);
            break;
        case Kernels::Reference:
            nu = turnip.stageRatesReference(setup.L, setup.helper, graph, terminals);
            for (Turnip::HelperStr& record : setup.helper) record.internal = false;
            value = hypoexponentialTailReference(nu);
            break;
        }
        benchmark::DoNotOptimize(value);
        stages += static_cast<double>(nu.size());
        valueSum += value;
    }
    state.counters["stages"] = benchmark::Counter(stages, benchmark::Counter::kAvgIterations);
    state.counters["value"] = benchmark::Counter(valueSum, benchmark::Counter::kAvgIterations);
    state.counters["edges"] = static_cast<double>(setup.helper.size());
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
        benchmark::RegisterBenchmark(("TurnipSample/fast/" + n.name).c_str(), sampleBenchmark, path, Kernels::Fast)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("TurnipSample/fast-workspace-per-call/" + n.name).c_str(), sampleBenchmark,
                                     path, Kernels::FastPerCallWorkspace)
            ->Unit(benchmark::kMicrosecond);
        if (n.reference) {
            benchmark::RegisterBenchmark(("TurnipSample/reference/" + n.name).c_str(), sampleBenchmark, path,
                                         Kernels::Reference)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
