// Reverse mode over the frontier program. Write alpha_s for the probability of reaching state s of layer
// k (the forward mass) and beta_s for the probability that the terminals end apart from s (the backward
// value: 1 at a closed branch, 0 at a joined one, and beta_s = q_e beta_fail(s) + p_e beta_work(s) for
// the edge e decided from layer k). Then U = sum over s of alpha_s beta_s in every layer, and since edge
// e appears in the products of its own layer only,
//   I_e = dU/dq_e (p_e = 1 - q_e) = sum over s in e's layer of alpha_s (beta_fail(s) - beta_work(s)).
// That is U(e failed) - U(e working) term by term. The forward pass needs the layers' structure again
// going backwards, so it is kept: 8 bytes of targets and 8 of alpha per state and layer, plus beta for
// two layers at a time.

#include "exact/EdgeImportance.h"

#include "exact/CompensatedSum.h"

#include <algorithm>

namespace tarnwick {

namespace {

class KeptLayers : public FrontierLayerVisitor {
public:
    struct Kept {
        std::size_t edge = 0;
        std::size_t nextStates = 0;
        std::vector<std::int32_t> target;
        std::vector<double> alpha;
    };

    explicit KeptLayers(const Graph& g) : graph(g), mass(1, 1.0) {}

    void layer(const FrontierLayer& layer) override {
        Kept kept;
        kept.edge = layer.edge;
        kept.nextStates = layer.nextStates;
        kept.target.assign(layer.target, layer.target + 2 * layer.states);
        const double q = graph.failureProbability(layer.edge);
        const double p = graph.getProbabilities()[layer.edge];
        std::vector<double> next(layer.nextStates, 0.0);
        for (std::size_t s = 0; s < layer.states; ++s) {
            const std::int32_t fails = kept.target[2 * s];
            const std::int32_t works = kept.target[2 * s + 1];
            if (fails >= 0) next[static_cast<std::size_t>(fails)] += mass[s] * q;
            if (works >= 0) next[static_cast<std::size_t>(works)] += mass[s] * p;
            if (fails == kFrontierClosed) unreliability.add(mass[s] * q);
            if (works == kFrontierClosed) unreliability.add(mass[s] * p);
        }
        kept.alpha.swap(mass);
        mass.swap(next);
        layers.push_back(std::move(kept));
    }

    const Graph& graph;
    std::vector<double> mass;
    std::vector<Kept> layers;
    CompensatedSum unreliability;
};

}  // namespace

ExactImportance exactImportance(const PreparedNetwork& network, std::size_t stateLimit, const StopToken& stop) {
    const Graph& graph = network.graph;
    const std::size_t m = graph.getEdges().size();
    // The structure from the same graph with every edge fallible, so that edges that never work are
    // decided too; the values then use the true probabilities.
    PreparedNetwork structure = network;
    structure.graph = Graph(graph.getNodes(), graph.getEdges(), std::vector<double>(m, 0.5));
    KeptLayers kept(graph);
    const FrontierShape shape = frontierLayers(structure, kept, stateLimit, stop);

    ExactImportance result;
    result.frontierWidth = shape.frontierWidth;
    result.peakStates = shape.peakStates;
    result.birnbaum.assign(m, 0.0);
    result.criticality.assign(m, 0.0);
    if (shape.outcome != FrontierOutcome::Layers) {
        result.unreliability = shape.outcome == FrontierOutcome::NeverJoined ? 1.0 : 0.0;
        return result;
    }
    result.unreliability = static_cast<double>(kept.unreliability.value());

    // beta of the layer after the last is empty: every branch of the last layer ends closed or joined.
    std::vector<double> beta, betaBefore;
    auto valueOf = [&beta](std::int32_t to) {
        if (to >= 0) return beta[static_cast<std::size_t>(to)];
        return to == kFrontierClosed ? 1.0 : 0.0;
    };
    for (auto it = kept.layers.rbegin(); it != kept.layers.rend(); ++it) {
        const std::size_t e = it->edge;
        const double q = graph.failureProbability(e);
        const double p = graph.getProbabilities()[e];
        const std::size_t states = it->alpha.size();
        betaBefore.assign(states, 0.0);
        CompensatedSum derivative;
        for (std::size_t s = 0; s < states; ++s) {
            const double fails = valueOf(it->target[2 * s]);
            const double works = valueOf(it->target[2 * s + 1]);
            betaBefore[s] = q * fails + p * works;
            derivative.add(it->alpha[s] * (fails - works));
        }
        result.birnbaum[e] = static_cast<double>(derivative.value());
        beta.swap(betaBefore);
        // The layer is done with; give its memory back early.
        std::vector<std::int32_t>().swap(it->target);
        std::vector<double>().swap(it->alpha);
    }
    for (std::size_t e = 0; e < m; ++e) {
        if (result.unreliability > 0.0)
            result.criticality[e] = graph.failureProbability(e) * result.birnbaum[e] / result.unreliability;
    }
    return result;
}

}  // namespace tarnwick
