// The frontier evaluator on square grids (terminals at opposite corners, every edge q = 1e-3) of side 8,
// 10 and 12, and on the dodecahedron with every node a terminal. A grid of side s has frontier width s + 1
// and about 3.6^s live states at its widest, so the time grows by about that factor per unit of side.
// Reported: the unreliability (label), the frontier width and the peak number of live states (counters). Peak memory is
// best read from outside, e.g.
//   /usr/bin/time -v exact_benchmark --benchmark_filter='grid/12'
//
//   exact_benchmark [--networks=DIR] [Google Benchmark flags]
// DIR (default: networks/ beside this source file) holds dodecahedron-q1e-3.txt.

#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"

#include "bench/BenchNetworks.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

PreparedNetwork grid(int side, double q) { return prepareNetwork(gridGraph(side, q), {1, side * side}); }

PreparedNetwork allTerminals(const std::string& path) {
    const Graph graph = readNetwork(path, InputOptions()).graph;
    return prepareNetwork(graph, graph.getNodes());
}

void exactBenchmark(benchmark::State& state, const PreparedNetwork& network) {
    ExactResult result;
    for (auto _ : state) {
        result = exactUnreliability(network);
        benchmark::DoNotOptimize(result);
    }
    // As a label: the counters' human-readable format mangles values below about 1e-24.
    std::ostringstream label;
    label.precision(13);
    label << "U=" << result.unreliability;
    state.SetLabel(label.str());
    state.counters["width"] = result.frontierWidth;
    state.counters["peakStates"] = static_cast<double>(result.peakStates);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    const std::string dir = takeNetworksOption(argc, argv, rest);
    int restCount = static_cast<int>(rest.size());

    std::vector<std::pair<std::string, PreparedNetwork>> networks;
    for (int side : {8, 10, 12}) networks.emplace_back("grid/" + std::to_string(side), grid(side, 1e-3));
    networks.emplace_back("dodecahedron-q1e-3/all-terminals", allTerminals(dir + "/dodecahedron-q1e-3.txt"));
    for (const auto& named : networks) {
        benchmark::RegisterBenchmark(("Exact/" + named.first).c_str(), exactBenchmark, named.second)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
