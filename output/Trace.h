#pragma once
// The convergence trace of a replication: the running estimate, its relative error and its 95 %
// interval as the samples accumulate, at sample counts spaced geometrically (about 1.25^k), so that a
// run of a million samples gives some sixty rows and a log-scale plot shows every decade alike.
//
// The rows are computed after the run from the block tallies in block order (parallel/SampleRun.h):
// block b holds the same samples whichever thread or process drew it, and the prefix of the first k
// blocks is pooled by the same pairwise updates, so the trace of a seeded run is the same for any
// number of threads. A row falls on a block boundary.

#include "tarnwick/Estimate.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace tarnwick {

struct TracePoint {
    std::int64_t samples = 0;
    double estimate = 0.0;
    double relativeError = 0.0;  // a fraction
    double standardError = 0.0;
};

// A point after the first block whose pooled count reaches each of 2, 2.5, 2 * 1.25^2, ... (one
// point per block at most), and always one after the last block. A point of a single sample has
// not-a-number for its relative and standard error.
// With a cut variate, each point's error is the run's own (variateStandardError: the remainder's scale
// counts while the samples have not resolved the remainder), so the last row is the result line's.
std::vector<TracePoint> traceOf(const std::vector<BlockTally>& blocks,
                                const std::optional<CutVariateSummary>& variate = std::nullopt);

// "replication,samples,estimate,relative_error_percent,ci_low,ci_high"
void writeTraceHeader(std::ostream& out);
// One row per point; replication counted from 1; not-a-number as an empty field.
void writeTraceRows(std::ostream& out, int replication, const std::vector<TracePoint>& points);

}  // namespace tarnwick
