// What a curve, a polynomial and the importances cost beside one evaluation, measured side by side:
//   Single/NET       exactUnreliability at one q
//   Curve20/NET      exactCurve at 20 log-spaced q (1e-6 .. 0.5) in one pass
//   Importance/NET   exactImportance: U and all m importances
//   Polynomial/NET   failureSetCounts (GMP counts)
//   TurnipSingle/NET, TurnipCurve20/NET: unreliabilityCurve from 2000 Turnip birth orders, tails at 1 q and
//                    at 20 q
// NET: the dodecahedron between two antipodal nodes and square grids corner to corner, all unreduced
// (the curve needs every edge as q^a), every edge q = 1e-3.
//
//   curves_benchmark [--networks=DIR] [Google Benchmark flags]

#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"

#include "bench/BenchNetworks.h"
#include "exact/EdgeImportance.h"
#include "exact/ReliabilityCurve.h"
#include "exact/ReliabilityPolynomial.h"
#include "tarnwick/Curve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

PreparedNetwork grid(int side, double q) { return prepareNetwork(gridGraph(side, q), {1, side * side}, false); }

PreparedNetwork fromFile(const std::string& path) {
    const NetworkInput input = readNetwork(path, InputOptions());
    return prepareNetwork(input.graph, input.terminals, false);
}

std::vector<double> twentyQ() {
    std::vector<double> qs;
    for (int t = 0; t < 20; ++t) qs.push_back(std::pow(10.0, -6.0 + t * (6.0 + std::log10(0.5)) / 19.0));
    return qs;
}

void single(benchmark::State& state, const PreparedNetwork& network) {
    for (auto _ : state) benchmark::DoNotOptimize(exactUnreliability(network));
}

void curve(benchmark::State& state, const PreparedNetwork& network) {
    const std::vector<double> qs = twentyQ();
    const CurveEdges edges = curveEdgesOf(network.graph);
    for (auto _ : state) benchmark::DoNotOptimize(exactCurve(network, qs, edges));
}

void importance(benchmark::State& state, const PreparedNetwork& network) {
    for (auto _ : state) benchmark::DoNotOptimize(exactImportance(network));
}

void polynomial(benchmark::State& state, const PreparedNetwork& network) {
    for (auto _ : state) benchmark::DoNotOptimize(failureSetCounts(network.graph, network.terminals));
}

void turnipCurve(benchmark::State& state, const PreparedNetwork& network, std::size_t points) {
    std::vector<double> qs = twentyQ();
    qs.resize(points);
    CurveSettings settings;
    settings.q = qs;
    settings.samples = 2000;
    settings.seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(unreliabilityCurve(network.graph, network.terminals, settings));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    const std::string dir = takeNetworksOption(argc, argv, rest);
    int restCount = static_cast<int>(rest.size());

    std::vector<std::pair<std::string, PreparedNetwork>> networks;
    networks.emplace_back("dodecahedron", fromFile(dir + "/dodecahedron-q1e-3.txt"));
    for (int side : {6, 8, 10}) networks.emplace_back("grid" + std::to_string(side), grid(side, 1e-3));
    for (const auto& named : networks) {
        const PreparedNetwork& network = named.second;
        benchmark::RegisterBenchmark(("Single/" + named.first).c_str(), single, network)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Curve20/" + named.first).c_str(), curve, network)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Importance/" + named.first).c_str(), importance, network)
            ->Unit(benchmark::kMillisecond);
        if (named.first == "grid6" || named.first == "dodecahedron") {
            benchmark::RegisterBenchmark(("Polynomial/" + named.first).c_str(), polynomial, network)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("TurnipSingle/" + named.first).c_str(), turnipCurve, network, std::size_t{1})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TurnipCurve20/" + named.first).c_str(), turnipCurve, network, std::size_t{20})
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
