// A run to a precision target on a large grid through the library, as the command line would make it:
// corner terminals, every edge the same q, the Turnip with or without the small-cut variate. Prints the
// estimate, its error, the family, the samples, CPU and elapsed seconds and the peak resident memory.
// Not a Google Benchmark: one run is the measurement (its elapsed time is the figure of interest).
//
//   grid_target_benchmark SIDE Q TARGET THREADS [plain] [seed]

#include "tarnwick/Estimate.h"
#include "tarnwick/NetworkPreparation.h"

#include "bench/BenchNetworks.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarnwick;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SIDE Q TARGET THREADS [plain] [seed]\n", argv[0]);
        return 2;
    }
    const int side = std::atoi(argv[1]);
    const double q = std::atof(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    const Graph graph = gridGraph(side, q);
    const PreparedNetwork network = prepareNetwork(graph, {1, side * side}, false);
    const double built = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EstimateSettings settings;
    settings.targetRelativeError = std::atof(argv[3]) / 100.0;
    settings.threads = std::atoi(argv[4]);
    settings.cutVariate.enabled = !(argc > 5 && std::strcmp(argv[5], "plain") == 0);
    if (argc > 6) settings.seed = std::strtoull(argv[6], nullptr, 10);
    const EstimateResult r = estimate(network, settings);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("grid %dx%d q %g: estimate %.17g se %.3g rel %.3g%% interval [%.17g, %.17g] samples %lld met %d\n",
                side, side, q, r.estimate, r.standardError, 100.0 * r.relativeError, r.interval95.low,
                r.interval95.high, static_cast<long long>(r.samples), r.targetMet ? 1 : 0);
    if (r.cutVariate)
        std::printf("family %zu union %.17g remainderScale %.6g resolved %d sampledShare %.3g\n",
                    r.cutVariate->familySize, r.cutVariate->unionProbability, r.cutVariate->remainderScale,
                    r.cutVariate->remainderResolved ? 1 : 0, r.cutVariate->sampledShare);
    std::printf("graph built %.2f s, run cpu %.2f s, run elapsed %.2f s, total elapsed %.2f s, peak resident %.0f MB\n",
                built, r.cpuSeconds, r.elapsedSeconds, elapsed, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
