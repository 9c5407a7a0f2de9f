// One pass of the frontier program carrying a vector of masses per state. Layer k decides edge e with
// (q_t, p_t) at the t-th parameter value; a state's masses x_t go to its fail target as x_t q_t and to
// its work target as x_t p_t. The sums are the same positive sums as in the scalar evaluation (in another
// order of addition), so each point keeps the evaluator's relative accuracy, however small U is.

#include "exact/ReliabilityCurve.h"

#include "exact/CompensatedSum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

// Reference and exponents are taken from the rates -ln q_e (Graph::rate) rather than from q_e: an edge
// with p = 1e-20 has q = 1 in double and ln q = 0, where its rate is 1e-20. The largest q is the smallest
// rate.
CurveEdges curveEdgesOf(const Graph& graph) {
    const std::size_t m = graph.getEdges().size();
    double reference = 0.0;
    double referenceRate = 0.0;
    bool uniform = true;
    for (std::size_t e = 0; e < m; ++e) {
        if (graph.alwaysWorks(e) || graph.neverWorks(e)) continue;
        const double q = graph.failureProbability(e);
        const double rate = graph.rate(e);
        if (referenceRate > 0.0 && (q != reference || rate != referenceRate)) uniform = false;
        if (referenceRate == 0.0 || rate < referenceRate) {
            reference = q;
            referenceRate = rate;
        }
    }
    CurveEdges edges;
    edges.reference = reference;
    edges.referenceRate = referenceRate;
    bool fixedEdges = false;
    for (std::size_t e = 0; e < m; ++e) fixedEdges = fixedEdges || graph.alwaysWorks(e) || graph.neverWorks(e);
    if (uniform && !fixedEdges) return edges;
    edges.exponents.resize(m);
    for (std::size_t e = 0; e < m; ++e) {
        if (graph.alwaysWorks(e))
            edges.exponents[e] = std::numeric_limits<double>::infinity();
        else if (graph.neverWorks(e))
            edges.exponents[e] = 0.0;
        else
            edges.exponents[e] = graph.rate(e) / referenceRate;
    }
    return edges;
}

void curvePoint(double q, double exponent, double& failure, double& working) {
    if (exponent == 1.0) {
        failure = q;
        working = 1.0 - q;
    } else if (exponent == 0.0) {
        failure = 1.0;
        working = 0.0;
    } else if (std::isinf(exponent)) {
        failure = 0.0;
        working = 1.0;
    } else {
        const double logFailure = exponent * std::log(q);
        failure = std::exp(logFailure);
        working = -std::expm1(logFailure);
    }
}

namespace {

class CurvePass : public FrontierLayerVisitor {
public:
    CurvePass(const std::vector<double>& points, const CurveEdges& curveEdges)
        : qs(points), edges(curveEdges), sums(points.size()), failure(points.size()), working(points.size()) {
        mass.assign(qs.size(), 1.0);
    }

    void layer(const FrontierLayer& layer) override {
        const std::size_t k = qs.size();
        const double exponent = edges.exponents.empty() ? 1.0 : edges.exponents[layer.edge];
        for (std::size_t t = 0; t < k; ++t) curvePoint(qs[t], exponent, failure[t], working[t]);
        nextMass.assign(layer.nextStates * k, 0.0);
        closed.assign(k, 0.0L);
        for (std::size_t s = 0; s < layer.states; ++s) {
            const double* x = &mass[s * k];
            for (int works = 0; works < 2; ++works) {
                const std::int32_t to = layer.target[2 * s + static_cast<std::size_t>(works)];
                const double* factor = works ? working.data() : failure.data();
                if (to >= 0) {
                    double* y = &nextMass[static_cast<std::size_t>(to) * k];
                    for (std::size_t t = 0; t < k; ++t) y[t] += x[t] * factor[t];
                } else if (to == kFrontierClosed) {
                    for (std::size_t t = 0; t < k; ++t) closed[t] += static_cast<long double>(x[t] * factor[t]);
                }
            }
        }
        // A layer's closed mass is summed plainly in long double, then compensated across layers.
        for (std::size_t t = 0; t < k; ++t) sums[t].add(closed[t]);
        mass.swap(nextMass);
    }

    std::vector<double> unreliability() const {
        std::vector<double> u(qs.size());
        for (std::size_t t = 0; t < qs.size(); ++t) u[t] = static_cast<double>(sums[t].value());
        return u;
    }

private:
    const std::vector<double>& qs;
    const CurveEdges& edges;
    std::vector<CompensatedSum> sums;
    std::vector<double> failure, working;
    std::vector<double> mass, nextMass;
    std::vector<long double> closed;
};

}  // namespace

ExactCurve exactCurve(const PreparedNetwork& network, const std::vector<double>& qs, const CurveEdges& edges,
                      std::size_t stateLimit, const StopToken& stop) {
    CurvePass pass(qs, edges);
    const FrontierShape shape = frontierLayers(network, pass, stateLimit, stop);
    ExactCurve curve;
    curve.frontierWidth = shape.frontierWidth;
    curve.peakStates = shape.peakStates;
    if (shape.outcome == FrontierOutcome::Layers)
        curve.unreliability = pass.unreliability();
    else
        curve.unreliability.assign(qs.size(), shape.outcome == FrontierOutcome::NeverJoined ? 1.0 : 0.0);
    return curve;
}

}  // namespace tarnwick
