#pragma once
// The frontier program's structure on its own, for evaluations that carry something other than one
// probability per state (a curve of many q, polynomial counts, derivatives): the library's exact curve,
// polynomial and importance are built on it.

#include "tarnwick/Exact.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick {

// Layer k decides edge order[k]; its states are numbered 0..states-1 (layer 0 has the single empty state 0) and the next
// layer's 0..nextStates-1. target[2 s] says where state s goes if the edge fails, target[2 s + 1] if it
// works: a state of the next layer, kFrontierClosed (the terminals can no longer be joined: the mass is
// unreliability) or kFrontierJoined (joined for good: the mass is reliability). The probabilities of the
// network matter only through which edges are left out (self-loops, edges that never work, edges no
// terminal reaches): every other branch is recorded, whatever its probability, so one structure serves
// every value of the probabilities.
inline constexpr std::int32_t kFrontierClosed = -1;
inline constexpr std::int32_t kFrontierJoined = -2;

struct FrontierLayer {
    std::size_t edge = 0;
    std::size_t states = 0;
    std::size_t nextStates = 0;
    const std::int32_t* target = nullptr;
};

// Receives the layers in order; the target array is valid during the call only.
class FrontierLayerVisitor {
public:
    virtual ~FrontierLayerVisitor() = default;
    virtual void layer(const FrontierLayer& layer) = 0;
};

enum class FrontierOutcome {
    Layers,      // the terminals' fate depends on the edges of order
    Joined,      // no edge needs deciding: unreliability 0 for every probability (no layers)
    NeverJoined  // unreliability 1 for every probability (no layers)
};

struct FrontierShape {
    FrontierOutcome outcome = FrontierOutcome::Layers;
    // The edges decided, in order; the network's other edges cannot change the answer.
    std::vector<std::size_t> order;
    int frontierWidth = 0;
    std::size_t peakStates = 0;
};

// Runs the frontier program once, in the edge order exactUnreliability uses, handing every layer to
// visitor. Same state limit, ExactLimitError and stop token as exactUnreliability.
FrontierShape frontierLayers(const PreparedNetwork& network, FrontierLayerVisitor& visitor,
                             std::size_t stateLimit = kDefaultExactStateLimit, const StopToken& stop = StopToken());

}  // namespace tarnwick
