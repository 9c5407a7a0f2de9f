/*
 * Reads a problem text in the own format, prepares the network, and samples it with the Turnip and
 * Split-Turnip samplers under each merge kernel. A reader refusal ends the pass quietly, and so
 * does a network that is not separable or too large. An estimate outside [0, 1] raises
 * std::logic_error.
 */
#include "fuzz/ProblemExercise.h"

#include "tarnwick/Graph.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"
#include "splitturnip/SplitTurnip.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tarnwick {

namespace {

// Keeps one input to milliseconds: larger networks are read and prepared but not sampled.
constexpr std::size_t kMaxSampledEdges = 400;

void requireProbability(double value) {
    // The slack of 1e-9 above 1 allows for rounding, and the negated test also rejects NaN.
    if (!(value >= 0.0 && value <= 1.0 + 1e-9)) throw std::logic_error("estimate outside [0, 1]");
}

}  // namespace

void exerciseProblemText(const std::string& text) {
    NetworkInput read;
    std::istringstream in(text);
    InputOptions options;
    options.format = InputFormat::Tarnwick;
    try {
        read = readNetwork(in, "fuzz-input", options);
    } catch (const ProblemFileError&) {
        return;
    }
    exerciseNetwork(read.graph, read.terminals);
}

void exerciseNetwork(const Graph& read, const std::vector<int>& terminals) {
    PreparedNetwork prepared = prepareNetwork(read, terminals);
    // Only a separable network is sampled.
    if (prepared.status != TerminalStatus::Separable) return;
    if (prepared.graph.getEdges().size() > kMaxSampledEdges) return;

    SimTools utils(RandomStream{true, 1, 0});
    // Each kernel gets three Turnip samples and one Split-Turnip sample.
    for (MergeKernel kernel : {MergeKernel::IncidenceLists, MergeKernel::FullScan}) {
        Turnip::Sampler turnip(prepared, Kernels{kernel, defaultKernels().tail});
        for (int i = 0; i < 3; ++i) requireProbability(turnip.sample(utils));
        SplitTurnip::Sampler split(prepared, 3, Kernels{kernel, defaultKernels().tail});
        requireProbability(split.sample(utils));
    }
}

}  // namespace tarnwick
