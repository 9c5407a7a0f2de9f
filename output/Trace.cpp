#include "output/Trace.h"

#include "output/RunReport.h"
#include "tarnwick/CutVariate.h"

#include <limits>

namespace tarnwick {

namespace {

constexpr double kGrowth = 1.25;

// One sample has no spread to estimate a standard error from (the tally's 0 would draw a band of no
// width around a single value): its error and interval do not exist.
TracePoint pointOf(const EstimateTally& tally, const std::optional<CutVariateSummary>& variate) {
    TracePoint p;
    p.samples = tally.count();
    p.estimate = tally.mean();
    const bool spread = tally.count() >= 2;
    p.relativeError = spread ? tally.relativeError() : std::numeric_limits<double>::quiet_NaN();
    p.standardError = spread ? standardErrorOf(tally) : std::numeric_limits<double>::quiet_NaN();
    if (spread && variate) {
        p.standardError = variateStandardError(tally, p.standardError, *variate).standardError;
        p.relativeError = p.estimate > 0.0 ? p.standardError / p.estimate : std::numeric_limits<double>::quiet_NaN();
    }
    return p;
}

}  // namespace

std::vector<TracePoint> traceOf(const std::vector<BlockTally>& blocks, const std::optional<CutVariateSummary>& variate) {
    std::vector<TracePoint> points;
    EstimateTally pooled;
    // The thresholds are the successive powers 1.25^k >= 2 formed by repeated multiplication, the same
    // on every run; several powers passed within one block give one point.
    double threshold = 2.0;
    for (const BlockTally& block : blocks) {
        pooled.merge(block.tally);
        const double count = static_cast<double>(pooled.count());
        if (count < threshold) continue;
        points.push_back(pointOf(pooled, variate));
        while (threshold <= count) threshold *= kGrowth;
    }
    if (pooled.count() > 0 && (points.empty() || points.back().samples != pooled.count())) {
        points.push_back(pointOf(pooled, variate));
    }
    return points;
}

void writeTraceHeader(std::ostream& out) {
    out << "replication,samples,estimate,relative_error_percent,ci_low,ci_high\n";
}

void writeTraceRows(std::ostream& out, int replication, const std::vector<TracePoint>& points) {
    for (const TracePoint& p : points) {
        const Interval ci = confidenceInterval95(p.estimate, p.standardError);
        out << replication << ',' << p.samples << ',' << shortestNumber(p.estimate) << ','
            << shortestNumber(100.0 * p.relativeError) << ',' << shortestNumber(ci.low) << ','
            << shortestNumber(ci.high) << '\n';
    }
}

}  // namespace tarnwick
