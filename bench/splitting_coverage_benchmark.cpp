// Coverage of generalized splitting's 95 % interval against the exact evaluator, and what it depends
// on. R replications (seed 1, replications 0 .. R-1), each a pilot and N estimates, on four networks;
// per network and variant it prints the share of the intervals that hold the exact value, with the
// normal interval (estimate +- 1.96 standard errors), the skew-adjusted one with z_0.975, and the
// skew-adjusted one with the t quantile for the spread of the variance that runs report, all three from
// the same estimates, with how many missed with the truth above the interval, the grand mean's z, the
// mean skewness of the estimates, and the CPU seconds. The variants separate the candidate causes of a low coverage:
//   - pilot per replication (as runs do) or one pilot's levels shared by every replication: a coverage
//     that changes tells the pilot's levels matter beyond the unbiasedness given them; and a pilot of
//     10 B trajectories, whose levels are nearer their targets;
//   - 1 or 3 Gibbs sweeps: a sampler that mixes poorly gives heavier-tailed estimates;
//   - N: the skew of the mean of N estimates falls as 1/sqrt(N), and so does the normal interval's
//     one-sided miss.
// Not a Google Benchmark: the replications are the measurement.
//
//   build/bench/splitting_coverage_benchmark [R] [N] [B] [rho] [examples folder] [network name part]
// run from the repository root (examples folder: examples); with a name part, only the networks whose
// name holds it.

#include "splitting/GeneralizedSplitting.h"
#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Tally.h"
#include "tools/Clock.h"

#include "bench/BenchNetworks.h"  // gridGraph

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// The pilot's stream: a block no estimate uses, as the run's own pilot.
constexpr std::uint64_t kPilotBlock = std::uint64_t{1} << 62;

struct Variant {
    std::string name;
    int N;
    int sweeps;
    bool sharedLevels;
    int pilotFactor;  // the pilot's population is pilotFactor x B
};

struct Coverage {
    int normal = 0, normalLow = 0, adjusted = 0, adjustedLow = 0, student = 0, studentLow = 0, runs = 0;
    double sum = 0.0, sumVariance = 0.0, skewness = 0.0;
};

GeneralizedSplitting::Levels pilot(const PreparedNetwork& network, int B, double rho, int sweeps, std::uint64_t r) {
    SimTools random(RandomStream{true, 1, r, kPilotBlock});
    return GeneralizedSplitting::chooseLevels(network, B, rho, random, sweeps);
}

Coverage measure(const PreparedNetwork& network, double truth, int R, int B, double rho, const Variant& v) {
    Coverage c;
    const int pilotB = v.pilotFactor * B;
    const GeneralizedSplitting::Levels shared = pilot(network, pilotB, rho, v.sweeps, 1000000);
    for (int r = 0; r < R; ++r) {
        const std::uint64_t replication = static_cast<std::uint64_t>(r);
        const GeneralizedSplitting::Levels levels = v.sharedLevels ? shared : pilot(network, pilotB, rho, v.sweeps, replication);
        GeneralizedSplitting::Sampler sampler(network, B, levels.levels, v.sweeps);
        SimTools random(RandomStream{true, 1, replication, 0});
        EstimateTally tally;
        for (int i = 0; i < v.N; ++i) tally.add(sampler.sample(random));
        const double se = standardErrorOf(tally);
        const Interval normal = confidenceInterval95(tally.mean(), se);
        const Interval adjusted = skewAdjustedInterval95(tally, se, kNormalQuantile975);
        const Interval student = skewAdjustedInterval95(tally, se, studentQuantile975(tally));
        c.normal += normal.low <= truth && truth <= normal.high;
        c.normalLow += normal.high < truth;
        c.adjusted += adjusted.low <= truth && truth <= adjusted.high;
        c.adjustedLow += adjusted.high < truth;
        c.student += student.low <= truth && truth <= student.high;
        c.studentLow += student.high < truth;
        c.sum += tally.mean();
        c.sumVariance += se * se;
        if (!std::isnan(tally.skewness())) c.skewness += tally.skewness();
        ++c.runs;
    }
    return c;
}

PreparedNetwork dodecahedron(const std::string& examples, double q) {
    NetworkInput input = readNetwork(examples + "/dodecahedron.txt", InputOptions());
    input.graph.setFailureProbabilities(std::vector<double>(input.graph.getEdges().size(), q));
    return prepareNetwork(input.graph, input.terminals, false);
}

}  // namespace

int main(int argc, char** argv) {
    const int R = argc > 1 ? std::atoi(argv[1]) : 300;
    const int N = argc > 2 ? std::atoi(argv[2]) : 100;
    const int B = argc > 3 ? std::atoi(argv[3]) : 100;
    const double rho = argc > 4 ? std::atof(argv[4]) : 0.1;
    const std::string examples = argc > 5 ? argv[5] : "examples";
    const std::string only = argc > 6 ? argv[6] : "";
    struct Case {
        std::string name;
        PreparedNetwork network;
    };
    std::vector<Case> cases;
    {
        Graph bridge({1, 2, 3, 4}, {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}, std::vector<double>(5, 0.9));
        cases.push_back({"bridge q=0.1", prepareNetwork(bridge, {1, 4}, false)});
    }
    cases.push_back({"dodecahedron q=0.1", dodecahedron(examples, 0.1)});
    cases.push_back({"dodecahedron q=1e-3", dodecahedron(examples, 1e-3)});
    cases.push_back({"grid10x10 q=0.1", prepareNetwork(gridGraph(10, 0.1), {1, 100}, false)});
    const std::string n = "N=" + std::to_string(N);
    const std::vector<Variant> variants = {
        {n + ", 1 sweep", N, 1, false, 1},
        {n + ", 1 sweep, shared levels", N, 1, true, 1},
        {n + ", 1 sweep, pilot of 10 B", N, 1, false, 10},
        {n + ", 3 sweeps", N, 3, false, 1},
        {"N=" + std::to_string(N / 4) + ", 1 sweep", N / 4, 1, false, 1},
    };
    std::printf("R=%d B=%d rho=%g (coverage, and [misses with the truth above the interval])\n",
                R, B, rho);
    std::printf("network | variant | normal | skew-adjusted | skew-adjusted, t | grand z | mean skewness | CPU s\n");
    for (const Case& k : cases) {
        if (k.name.find(only) == std::string::npos) continue;
        const double truth = exactUnreliability(k.network).unreliability;
        for (const Variant& v : variants) {
            const RunTimer timer;
            const Coverage c = measure(k.network, truth, R, B, rho, v);
            const double grandZ = (c.sum / c.runs - truth) / (std::sqrt(c.sumVariance) / c.runs);
            std::printf("%s | %s | %.3f [%d] | %.3f [%d] | %.3f [%d] | %+.2f | %.2f | %.1f\n", k.name.c_str(),
                        v.name.c_str(), static_cast<double>(c.normal) / c.runs, c.normalLow,
                        static_cast<double>(c.adjusted) / c.runs, c.adjustedLow, static_cast<double>(c.student) / c.runs,
                        c.studentLow, grandZ, c.skewness / c.runs, timer.cpuSeconds());
            std::fflush(stdout);
        }
    }
    return 0;
}
