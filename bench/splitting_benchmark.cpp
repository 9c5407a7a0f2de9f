// Efficiency of generalized splitting beside the Turnip (with and without the small-cut variate) and
// Split-Turnip, side by side in one run. One iteration is one whole run of estimate() with a CPU time
// limit (one thread), and the counters give its estimate, relative error and
//   WNRV = (relative error in %)^2 x CPU seconds,
// the CPU seconds including generalized splitting's pilot. Smaller is better; compare counters of one
// run only. Networks: the dodecahedron, grids built in memory (terminals at opposite corners, or every
// node), and Topology Zoo networks (terminals the first and the last node, every edge failing with q,
// prepared with the reductions as the command line does).
//
//   splitting_benchmark [--seconds=S] [--zoo=DIR] [--benchmark_filter=...] [Google Benchmark flags]
//
// Families: Compare/<network>/<estimator>; Rarity/<network>/rho/B (generalized splitting's rho and B);
// Sweeps/<network>/<sweeps>.

#include "tarnwick/Estimate.h"
#include "tarnwick/Graph.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"

#include "bench/BenchNetworks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

double gSeconds = 4.0;
std::string gZoo = "/work/shared/data/topology-zoo";

struct Estimator {
    std::string name;
    Algorithm algorithm;
    bool cutVariate;
    int budget;
    double rarity;
};

const std::vector<Estimator>& estimators() {
    static const std::vector<Estimator> list{
        {"turnip", Algorithm::Turnip, false, 0, 0.0},
        {"turnip+cut", Algorithm::Turnip, true, 0, 0.0},
        {"split-turnip_B100", Algorithm::SplitTurnip, false, 100, 0.0},
        {"gs_B100_rho0.1", Algorithm::GeneralizedSplitting, false, 100, 0.1},
        {"gs_B1000_rho0.1", Algorithm::GeneralizedSplitting, false, 1000, 0.1},
    };
    return list;
}

PreparedNetwork gridNetwork(int side, double q, bool allTerminals) {
    const Graph graph = gridGraph(side, q);
    return prepareNetwork(graph, allTerminals ? graph.getNodes() : std::vector<int>{1, side * side}, false);
}

PreparedNetwork fileNetwork(const std::string& path, double q, bool firstAndLast) {
    InputOptions input;
    input.q = q;
    // GML names no terminals: read every node as one, then keep the first and the last.
    input.allTerminal = firstAndLast;
    NetworkInput read = readNetwork(path, input);
    if (firstAndLast) read.terminals = {1, static_cast<int>(read.graph.getNodes().size())};
    return prepareNetwork(read.graph, read.terminals, true);
}

std::string examples() {
    const std::string source = __FILE__;
    return source.substr(0, source.find_last_of('/')) + "/../examples";
}

// Built on first use, so that a filtered run builds only what it times.
const PreparedNetwork& network(const std::string& name) {
    static std::map<std::string, std::function<PreparedNetwork()>> makers{
        {"dodecahedron_q0.1", [] { return fileNetwork(examples() + "/dodecahedron.txt", 0.1, false); }},
        {"dodecahedron_q1e-3", [] { return fileNetwork(examples() + "/dodecahedron.txt", 1e-3, false); }},
        {"grid30_q0.1", [] { return gridNetwork(30, 0.1, false); }},
        {"grid30_q1e-3", [] { return gridNetwork(30, 1e-3, false); }},
        {"grid100_q0.1", [] { return gridNetwork(100, 0.1, false); }},
        {"grid100_q0.2", [] { return gridNetwork(100, 0.2, false); }},
        {"grid30_all_q0.01", [] { return gridNetwork(30, 0.01, true); }},
        {"grid100_all_q1e-3", [] { return gridNetwork(100, 1e-3, true); }},
        {"Geant2011_q0.05", [] { return fileNetwork(gZoo + "/Geant2011.gml", 0.05, true); }},
        {"UsCarrier_q0.05", [] { return fileNetwork(gZoo + "/UsCarrier.gml", 0.05, true); }},
        {"Cogentco_q0.05", [] { return fileNetwork(gZoo + "/Cogentco.gml", 0.05, true); }},
    };
    static std::map<std::string, std::unique_ptr<PreparedNetwork>> built;
    auto& slot = built[name];
    if (!slot) slot = std::make_unique<PreparedNetwork>(makers.at(name)());
    return *slot;
}

void report(benchmark::State& state, const PreparedNetwork& net, const EstimateSettings& settings) {
    EstimateResult r;
    for (auto _ : state) r = estimate(net, settings);
    state.counters["estimate"] = r.estimate;
    state.counters["RE%"] = 100.0 * r.relativeError;
    state.counters["n"] = static_cast<double>(r.samples);
    state.counters["cpu_s"] = r.cpuSeconds;
    state.counters["WNRV"] = 1e4 * r.relativeError * r.relativeError * r.cpuSeconds;
    if (r.splitting) {
        state.counters["levels"] = static_cast<double>(r.splitting->levels.size());
        state.counters["pilot_s"] = r.splitting->pilotCpuSeconds;
    }
}

EstimateSettings settingsOf(Algorithm algorithm, int budget, double rarity) {
    EstimateSettings s;
    s.algorithm = algorithm;
    s.budget = budget;
    s.rarity = rarity;
    s.timeLimit = gSeconds;
    s.seed = 2026;
    return s;
}

void registerAll() {
    const std::vector<std::string> compared{"dodecahedron_q0.1", "dodecahedron_q1e-3", "grid30_q0.1",
                                            "grid30_q1e-3",      "grid100_q0.1",       "grid100_q0.2",
                                            "grid30_all_q0.01",  "grid100_all_q1e-3",  "Geant2011_q0.05",
                                            "UsCarrier_q0.05",   "Cogentco_q0.05"};
    for (const std::string& net : compared) {
        for (const Estimator& e : estimators()) {
            benchmark::RegisterBenchmark(("Compare/" + net + "/" + e.name).c_str(), [net, e](benchmark::State& state) {
                EstimateSettings s = settingsOf(e.algorithm, e.budget, e.rarity);
                s.cutVariate.enabled = e.cutVariate;
                report(state, network(net), s);
            })->Iterations(1)->Unit(benchmark::kSecond);
        }
    }
    for (const std::string net : {"dodecahedron_q1e-3", "grid30_q0.1"}) {
        for (double rho : {0.05, 0.1, 0.2, 0.3, 0.5}) {
            for (int B : {100, 300, 1000, 3000, 10000}) {
                benchmark::RegisterBenchmark(("Rarity/" + net + "/" + std::to_string(rho).substr(0, 4) + "/" +
                                              std::to_string(B))
                                                 .c_str(),
                                             [net, rho, B](benchmark::State& state) {
                                                 report(state, network(net),
                                                        settingsOf(Algorithm::GeneralizedSplitting, B, rho));
                                             })
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
        }
    }
    for (const std::string net : {"dodecahedron_q1e-3", "grid30_q0.1", "grid100_q0.1"}) {
        for (int sweeps : {1, 2, 3}) {
            benchmark::RegisterBenchmark(("Sweeps/" + net + "/" + std::to_string(sweeps)).c_str(),
                                         [net, sweeps](benchmark::State& state) {
                                             EstimateSettings s =
                                                 settingsOf(Algorithm::GeneralizedSplitting, 300, 0.1);
                                             s.sweeps = sweeps;
                                             report(state, network(net), s);
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            gSeconds = std::stod(argv[i] + 10);
        else if (std::strncmp(argv[i], "--zoo=", 6) == 0)
            gZoo = argv[i] + 6;
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    registerAll();
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
