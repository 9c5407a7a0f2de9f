// Coverage of the 95 % interval of Turnip runs with the small-cut variate, against the exact
// evaluator: R replications (seed 1, replications 0 .. R-1) of N samples each on grids with corner
// terminals; prints the share of intervals that hold the exact value, the grand mean's z, and how many
// runs resolved their remainder or fell back. Not a Google Benchmark: the replications are the
// measurement.
//
//   cut_coverage_benchmark [R] [N]   (from the source root: the dodecahedron is examples/dodecahedron.txt)

#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "tarnwick/NetworkPreparation.h"

#include "bench/BenchNetworks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tarnwick;

int main(int argc, char** argv) {
    const int R = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::int64_t N = argc > 2 ? std::atoll(argv[2]) : 1000;
    struct Case {
        std::string name;
        int side;  // 0: the file
        double q;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"grid12x12/q1e-3", 12, 1e-3, ""},
        {"grid12x12/q1e-2", 12, 1e-2, ""},
        {"grid8x8/q0.1", 8, 0.1, ""},
        {"dodecahedron/q0.1", 0, 0.1, "examples/dodecahedron.txt"},
    };
    for (const Case& c : cases) {
        Graph graph;
        std::vector<int> terminals;
        if (c.side > 0) {
            graph = gridGraph(c.side, c.q);
            terminals = {1, c.side * c.side};
        } else {
            graph.readProblemFile(c.file, terminals);
        }
        const PreparedNetwork network = prepareNetwork(graph, terminals, false);
        const double truth = exactUnreliability(network).unreliability;
        int covered = 0, resolved = 0, fallback = 0, warned = 0, coveredUnwarned = 0;
        double sum = 0.0, sumVar = 0.0;
        for (int r = 0; r < R; ++r) {
            EstimateSettings settings;
            settings.samples = N;
            settings.seed = 1;
            settings.replication = static_cast<std::uint64_t>(r);
            settings.cutVariate.enabled = true;
            const EstimateResult e = estimate(network, settings);
            const bool holds = e.interval95.low <= truth && truth <= e.interval95.high;
            covered += holds ? 1 : 0;
            // A run whose checks failed prints a warning: its interval is not claimed.
            warned += e.checks.passed() ? 0 : 1;
            coveredUnwarned += holds && e.checks.passed() ? 1 : 0;
            resolved += e.cutVariate && e.cutVariate->remainderResolved ? 1 : 0;
            fallback += e.cutVariate && e.cutVariate->fallback ? 1 : 0;
            sum += e.estimate;
            sumVar += e.standardError * e.standardError;
        }
        const double grandMean = sum / R;
        const double grandZ = (grandMean - truth) / (std::sqrt(sumVar) / R);
        std::printf("%s: exact %.17g coverage %.3f (%d of %d) grand z %.2f resolved %d fallback %d | warned %d, "
                    "coverage of the others %.3f (%d of %d)\n",
                    c.name.c_str(), truth, static_cast<double>(covered) / R, covered, R, grandZ, resolved, fallback,
                    warned, static_cast<double>(coveredUnwarned) / std::max(1, R - warned), coveredUnwarned, R - warned);
    }
    return 0;
}
