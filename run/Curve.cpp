// The public curve: the exact pass over the frontier program's layers with one mass per q, or the Turnip
// curve from one set of birth orders.

#include "tarnwick/Curve.h"

#include "exact/ReliabilityCurve.h"
#include "parallel/SampleRun.h"
#include "run/AlgorithmRun.h"
#include "run/ExactWeight.h"
#include "run/Refusals.h"
#include "tools/Clock.h"
#include "turnip/TurnipCurve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tarnwick {

namespace {

// Uses the stream's default formatting of six significant digits, so a refused q of 1.5 prints as
// 1.5 and NaN as nan.
std::string formatNumber(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}


}  // namespace

std::optional<std::string> settingsRefusal(const CurveSettings& settings) {
    for (double q : settings.q) {
        // The negated range test refuses NaN as well, since NaN fails every comparison.
        if (!(q >= 0.0 && q <= 1.0)) return "Every q of a curve must lie in [0, 1], got " + formatNumber(q);
    }
    if (std::optional<std::string> refusal = threadsRefusal(settings.threads)) return refusal;
    // exactLimit is unsigned, so it is clamped to LLONG_MAX before the cast and a huge limit
    // cannot turn negative.
    return exactLimitRefusal(static_cast<long long>(std::min<std::size_t>(settings.exactLimit, LLONG_MAX)));
}

CurveResult unreliabilityCurve(const Graph& graph, const std::vector<int>& terminals, const CurveSettings& settings) {
    if (const std::optional<std::string> refusal = settingsRefusal(settings)) throw std::invalid_argument(*refusal);
    const RunTimer timer;
    const PreparedNetwork network = prepareNetwork(graph, terminals, false);
    const CurveEdges edges = curveEdgesOf(network.graph);
    CurveResult result;
    result.exact = settings.exact;
    result.referenceQ = edges.reference;
    RunOutcome outcome;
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
            // The exact pass has no sampling error, so each interval shrinks to the point itself.
            point.interval95 = {point.estimate, point.estimate};
            result.points.push_back(point);
        }
    } else {
        const CurveSampler sampler(network, settings.q, edges, settings.kernels);
        std::vector<CurveSampler::Observation> observed;
        // observed receives one entry per block, indexed by q, so every q is judged on the same
        // samples.
        outcome = runSamples(sampler, turnipRunOf(settings), &observed);
        // The token is read after the run, so a stop that came during sampling is reported.
        result.stopped = settings.stop.stopRequested();
        std::vector<EstimateTally> column(observed.size());
        for (std::size_t t = 0; t < settings.q.size(); ++t) {
            // Each q's tallies in block order, as a run of its own would pool them.
            for (std::size_t b = 0; b < observed.size(); ++b) column[b] = observed[b][t];
            // The flag marks a network whose terminals are not separable, where every sample is
            // the answer.
            const PooledStatistics pooled = poolInOrder(column, network.status != TerminalStatus::Separable);
            CurvePoint point;
            point.q = settings.q[t];
            // With no samples there is no mean, so NaN is reported rather than 0.
            point.estimate = pooled.tally.count() > 0 ? pooled.tally.mean() : std::numeric_limits<double>::quiet_NaN();
            point.standardError = pooled.standardError;
            point.relativeError = pooled.relativeError;
            point.interval95 = pooled.interval95;
            point.checks = pooled.checks;
            result.points.push_back(point);
        }
        // Counted once over the blocks, not once per q, because each sample serves every q.
        for (const BlockTally& b : outcome.blocks) result.samples += b.tally.count();
    }
    // An exact curve takes all CPU time since the timer started; a sampled one takes the run's own
    // count, while elapsed time is always the whole call.
    result.cpuSeconds = settings.exact ? timer.cpuSeconds() : outcome.cpuSeconds;
    result.elapsedSeconds = timer.wallSeconds();
    return result;
}

}  // namespace tarnwick
