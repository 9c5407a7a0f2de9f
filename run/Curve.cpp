// The public curve: the exact pass over the frontier program's layers with one mass per q, or the Turnip
// curve from one set of birth orders.

#include "tarnwick/Curve.h"

#include "exact/ReliabilityCurve.h"
#include "run/ExactWeight.h"
#include "tools/Clock.h"
#include "turnip/TurnipCurve.h"

#include <cmath>
#include <stdexcept>

namespace tarnwick {

CurveResult unreliabilityCurve(const Graph& graph, const std::vector<int>& terminals, const CurveSettings& settings) {
    for (double q : settings.q) {
        if (!(q >= 0.0 && q <= 1.0)) throw std::invalid_argument("Every q of a curve must lie in [0, 1]");
    }
    const RunTimer timer;
    const PreparedNetwork network = prepareNetwork(graph, terminals, false);
    const CurveEdges edges = curveEdgesOf(network.graph);
    CurveResult result;
    result.exact = settings.exact;
    result.referenceQ = edges.reference;
    if (settings.exact) {
        // A state carries mass and next mass for every q: 16 bytes per q beside its own 128.
        const ExactCurve curve =
            withWeightedLimit(settings.exactLimit, 1.0 + static_cast<double>(settings.q.size()) / 8.0,
                              [&](std::size_t limit) { return exactCurve(network, settings.q, edges, limit, settings.stop); });
        result.frontierWidth = curve.frontierWidth;
        result.peakStates = curve.peakStates;
        for (std::size_t t = 0; t < settings.q.size(); ++t) {
            CurvePoint point;
            point.q = settings.q[t];
            point.estimate = curve.unreliability[t];
            point.interval95 = {point.estimate, point.estimate};
            result.points.push_back(point);
        }
    } else {
        RandomStream stream;
        stream.reproducible = settings.seed.has_value();
        stream.seed = settings.seed.value_or(0);
        stream.replication = settings.replication;
        SimTools random(stream);
        const CurveEstimate curve = estimateCurve(network, settings.q, edges, settings.samples, random, settings.kernels);
        result.samples = curve.samples;
        for (const CurvePointEstimate& row : curve.points) {
            CurvePoint point;
            point.q = row.q;
            point.estimate = row.mean;
            point.standardError = row.standardError;
            point.relativeError = row.relativeError();
            point.interval95 = {row.low, row.high};
            result.points.push_back(point);
        }
    }
    result.cpuSeconds = timer.cpuSeconds();
    result.elapsedSeconds = timer.wallSeconds();
    return result;
}

}  // namespace tarnwick
