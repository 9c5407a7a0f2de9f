// Embedding the library: read a GraphML network, estimate its unreliability with Lomonosov's Turnip
// until a stop token fired from another thread after 0.5 s, and print the partial result.
//   stop_after FILE.graphml SOURCE TARGET [Q]
#include <tarnwick/Estimate.h>
#include <tarnwick/NetworkFormats.h>
#include <tarnwick/NetworkPreparation.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE.graphml SOURCE TARGET [Q]\n", argv[0]);
        return 2;
    }
    try {
        tarnwick::InputOptions input;
        input.q = argc > 4 ? std::stod(argv[4]) : 1e-3;  // every edge fails with probability q
        input.terminals = {argv[2], argv[3]};            // node labels of the file
        const tarnwick::NetworkInput read = tarnwick::readNetwork(argv[1], input);
        const tarnwick::PreparedNetwork network = tarnwick::prepareNetwork(read.graph, read.terminals);

        tarnwick::EstimateSettings settings;
        settings.targetRelativeError = 1e-6;  // far beyond reach: the token ends the run
        settings.seed = 1;
        std::thread timer([stop = settings.stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stop.requestStop();
        });
        const tarnwick::EstimateResult r = tarnwick::estimate(network, settings);
        timer.join();
        std::printf("unreliability %.6g, standard error %.3g, 95%% interval [%.6g, %.6g], %lld samples%s\n",
                    r.estimate, r.standardError, r.interval95.low, r.interval95.high,
                    static_cast<long long>(r.samples), r.stopped ? " (stopped)" : "");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
