#pragma once
// One Split-Turnip estimate on its own, through the sampler that a run keeps (a run draws many from one
// sampler; a test often wants one on a network as it stands).

#include "splitturnip/SplitTurnip.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Kernels.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/SimTools.h"

#include <limits>
#include <vector>

namespace tarnwick {

// One estimate of a prepared network with B trajectories.
inline double splitTurnipEstimate(int B, const PreparedNetwork& network, SimTools& random,
                                  Kernels kernels = defaultKernels()) {
    SplitTurnip::Sampler sampler(network, B, kernels);
    return sampler.sample(random);
}

// The same on a graph taken as it stands, without preparation. Edge endpoints and terminals must be node
// ids 1..n and probabilities lie in [0, 1) (std::invalid_argument otherwise); B <= 0 gives not-a-number.
// A terminal list without two distinct ids gives 0 without sampling; terminals that all edges together
// cannot join give 1 after the last level.
inline double splitTurnipEstimate(int B, const Graph& graph, const std::vector<int>& terminals, SimTools& random,
                                  Kernels kernels = defaultKernels()) {
    if (B <= 0) return std::numeric_limits<double>::quiet_NaN();
    PreparedNetwork network;
    network.graph = graph;
    network.terminals = terminals;
    return splitTurnipEstimate(B, network, random, kernels);
}

}  // namespace tarnwick
