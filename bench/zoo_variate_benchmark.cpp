// Efficiency of the Turnip with and without the small-cut variate on the Topology Zoo networks of the
// tests (two most distant terminals, every edge the same q) and on a 20 x 20 all-terminal grid, side by
// side in one run: WNRV = (relative error in %)^2 x CPU seconds of a run of n samples, from the relative
// variance per sample (RV), the CPU seconds per sample and the set-up's CPU seconds (the variate's family
// sized to n samples, as a run sizes it), which is also printed apart.
// Not a Google Benchmark: each line is one pair of fixed-count runs.
//
//   zoo_variate_benchmark [samples] [data directory, default tests/data/topology-zoo (from the source root)]

#include "cuts/CutVariate.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include "bench/BenchNetworks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <queue>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// The node farthest (in hops) from start, by breadth-first search.
int farthest(const Graph& graph, int start) {
    const int n = static_cast<int>(graph.getNodes().size());
    std::vector<std::vector<int>> adj(static_cast<std::size_t>(n) + 1);
    for (const auto& e : graph.getEdges()) {
        adj[static_cast<std::size_t>(e.first)].push_back(e.second);
        adj[static_cast<std::size_t>(e.second)].push_back(e.first);
    }
    std::vector<int> dist(static_cast<std::size_t>(n) + 1, -1);
    std::queue<int> todo;
    dist[static_cast<std::size_t>(start)] = 0;
    todo.push(start);
    int last = start;
    while (!todo.empty()) {
        const int v = todo.front();
        todo.pop();
        last = v;
        for (int u : adj[static_cast<std::size_t>(v)])
            if (dist[static_cast<std::size_t>(u)] < 0) {
                dist[static_cast<std::size_t>(u)] = dist[static_cast<std::size_t>(v)] + 1;
                todo.push(u);
            }
    }
    return last;
}

struct Run {
    double rv = 0.0, cpuPerSample = 0.0, setup = 0.0, share = 0.0;
    std::size_t cuts = 0;
    bool fallback = false;
};

Run measure(const PreparedNetwork& network, bool variate, int n) {
    Run run;
    const std::clock_t setupStart = std::clock();
    CutVariateSettings settings;
    settings.enabled = variate;
    // Sized to a run of n samples, as the command line sizes it.
    Turnip::Sampler sampler(network, defaultKernels(), settings, n);
    run.setup = static_cast<double>(std::clock() - setupStart) / CLOCKS_PER_SEC;
    SimTools random(RandomStream{true, 2025, 0, 0});
    double shift = 0.0, sum = 0.0, sum2 = 0.0;
    const std::clock_t start = std::clock();
    for (int i = 0; i < n; ++i) {
        const double x = sampler.sample(random);
        if (i == 0) shift = x;
        sum += x - shift;
        sum2 += (x - shift) * (x - shift);
    }
    run.cpuPerSample = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / n;
    const double mean = shift + sum / n;
    run.rv = std::max(sum2 / n - (sum / n) * (sum / n), 0.0) / (mean * mean);
    if (const CutVariate* v = sampler.cutVariate()) {
        run.cuts = v->size();
        run.fallback = !v->useful();
        run.share = mean > 0.0 ? (mean - v->unionProbability()) / mean : 0.0;
    }
    return run;
}

void report(const std::string& name, const PreparedNetwork& network, int n) {
    const Run plain = measure(network, false, n);
    const Run with = measure(network, true, n);
    // The run's WNRV: its set-up (CPU) spread over its n samples, as a run of n samples counts it.
    const double wPlain = 1e4 * plain.rv * (plain.cpuPerSample + plain.setup / n),
                 wWith = 1e4 * with.rv * (with.cpuPerSample + with.setup / n);
    std::printf("%-26s WNRV plain %.3g variate %.3g (ratio %.3g) | cpu/sample plain %.3g variate %.3g s | cuts %zu%s "
                "share %.2g setup %.3g s\n",
                name.c_str(), wPlain, wWith, wWith / wPlain, plain.cpuPerSample, with.cpuPerSample, with.cuts,
                with.fallback ? " FALLBACK" : "", with.share, with.setup);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string dir = argc > 2 ? argv[2] : std::string("tests/data/topology-zoo");
    for (const char* zoo : {"Abilene", "Arpanet19723", "Cogentco", "Geant2011", "Kdl", "Surfnet", "UsCarrier"}) {
        for (double q : {1e-3, 1e-2}) {
            InputOptions options;
            options.q = q;
            options.allTerminal = true;  // read every node; the two terminals are chosen below
            const NetworkInput input = readNetwork(dir + "/" + zoo + ".gml", options);
            const int a = farthest(input.graph, 1);
            const int b = farthest(input.graph, a);
            const PreparedNetwork network = prepareNetwork(input.graph, {a, b}, false);
            char name[64];
            std::snprintf(name, sizeof name, "%s/q%g", zoo, q);
            report(name, network, n);
        }
    }
    const Graph grid = gridGraph(20, 1e-3);
    report("grid20x20-all/q0.001", prepareNetwork(grid, grid.getNodes(), false), n);
    return 0;
}
