/*
 * Runs one estimator once over a network file and prints its result line. Each run reads and
 * prepares the file, turns the random stream into estimate settings, calls estimate once, and
 * writes the line to standard output. The runs differ in the settings they fill (sample count or
 * time limit, and a budget for Split-Turnip) and in what they print around the result.
 */
#include "support/EstimatorRuns.h"

#include "output/TextResult.h"
#include "tarnwick/Estimate.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"

#include <iostream>
#include <vector>

namespace tarnwick {

namespace {

struct FileNetwork {
    // The edge count of the graph as read, before preparation; the time-limited Split-Turnip run
    // prints it.
    std::size_t edgesRead = 0;
    PreparedNetwork prepared;
};

FileNetwork readPrepared(const std::string& fileName) {
    const NetworkInput input = readNetwork(fileName, InputOptions());
    return {input.graph.getEdges().size(), prepareNetwork(input.graph, input.terminals)};
}

EstimateSettings settingsOf(Algorithm algorithm, const RandomStream& stream) {
    EstimateSettings settings;
    settings.algorithm = algorithm;
    // The seed is copied only for a reproducible stream; otherwise the settings keep their
    // default. The replication is always copied.
    if (stream.reproducible) settings.seed = stream.seed;
    settings.replication = stream.replication;
    return settings;
}

void printSampleSize(const EstimateResult& r) {
    // CPU seconds are reported rounded to milliseconds.
    writeSampleSizeResult(std::cout, r.estimate, r.relativeError, roundedMilliseconds(r.cpuSeconds));
}

}  // namespace

void turnipSampleSizeRun(const std::string& fileName, int N, const RandomStream& stream) {
    EstimateSettings settings = settingsOf(Algorithm::Turnip, stream);
    settings.samples = N;
    const EstimateResult result = estimate(readPrepared(fileName).prepared, settings);
    // Only the Turnip sample-size run puts an empty line before its result.
    std::cout << std::endl;
    printSampleSize(result);
}

void turnipTimeLimitRun(const std::string& fileName, double timeLimit, const RandomStream& stream) {
    EstimateSettings settings = settingsOf(Algorithm::Turnip, stream);
    settings.timeLimit = timeLimit;
    const EstimateResult r = estimate(readPrepared(fileName).prepared, settings);
    writeTimeLimitResult(std::cout, r.estimate, r.relativeError, timeLimit, r.samples);
}

void splitTurnipSampleSizeRun(const std::string& fileName, int B, int N, const RandomStream& stream) {
    EstimateSettings settings = settingsOf(Algorithm::SplitTurnip, stream);
    settings.budget = B;
    settings.samples = N;
    printSampleSize(estimate(readPrepared(fileName).prepared, settings));
}

void splitTurnipTimeLimitRun(const std::string& fileName, int B, double timeLimit, const RandomStream& stream) {
    const FileNetwork network = readPrepared(fileName);
    // The edge count is printed before estimation starts.
    std::cout << static_cast<unsigned long>(network.edgesRead) << std::endl;
    EstimateSettings settings = settingsOf(Algorithm::SplitTurnip, stream);
    settings.budget = B;
    settings.timeLimit = timeLimit;
    const EstimateResult r = estimate(network.prepared, settings);
    writeTimeLimitResult(std::cout, r.estimate, r.relativeError, timeLimit, r.samples);
}

}  // namespace tarnwick
