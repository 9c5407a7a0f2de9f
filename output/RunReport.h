#pragma once
// The result of one replication (or of one exact computation) as a record, for the machine-readable
// forms of the output: JSON Lines and CSV. The text form is the result line of output/TextResult.h.
//
// Both forms carry the same fields under the same names in the same order, so that a CSV column and a
// JSON key are interchangeable. A value that does not exist (no seed, no budget for the Turnip, the
// relative error of an estimate of 0, anything computed from no samples) is JSON null and an empty CSV
// field: not-a-number is never written, since JSON has no literal for it.

#include "tarnwick/CutVariate.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Tally.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

enum class OutputFormat { Text, Json, Csv };

// "text", "json" or "csv"; nothing for any other text.
std::optional<OutputFormat> parseOutputFormat(const std::string& name);

struct NetworkCounts {
    std::size_t nodes = 0;
    std::size_t edges = 0;
    std::size_t terminals = 0;  // distinct terminal nodes
};

NetworkCounts countsOf(const Graph& graph, const std::vector<int>& terminals);

struct RunReport {
    std::string algorithm;  // "turnip", "split-turnip" or "exact"
    int replication = 1;    // counted from 1
    std::optional<std::uint64_t> seed;
    double estimate = 0.0;
    double standardError = 0.0;
    double relativeError = 0.0;           // a fraction; printed in percent as in the result line
    std::optional<std::int64_t> samples;  // samples (Turnip) or estimates (Split-Turnip) pooled
    std::optional<int> budget;            // Split-Turnip's B
    int threads = 1;
    int processes = 1;
    std::optional<double> timeLimit;
    double cpuSeconds = 0.0;
    double elapsedSeconds = 0.0;
    NetworkCounts read;
    NetworkCounts prepared;
    // The value needs no sampling error: an exact computation, or a network whose terminals are always
    // or never joined, where every sample is the answer.
    bool exact = false;
    std::optional<int> frontierWidth;     // exact computations only
    std::optional<double> targetPercent;  // --target-relerr
    bool targetMet = false;
    // The checks of whether the interval can be trusted; none for a value that needs no sampling.
    std::optional<TallyChecks> checks;
    // Turnip runs: whether the small-cut control variate was asked for, and what it held when it ran.
    std::optional<bool> cutVariateOn;
    std::optional<CutVariateSummary> cutVariate;
    // The edges the run was conditioned on (--fail, --work): their numbers, blank-separated; empty: none.
    std::string failedEdges, workingEdges;
    // A conditioned run's records carry failed_edges and working_edges; no other record has them.
    bool conditioned() const { return !failedEdges.empty() || !workingEdges.empty(); }

    Interval interval95() const { return confidenceInterval95(estimate, standardError); }
    // relativeError^2 * CPU seconds: the relative variance a run of one CPU second would have, since
    // the variance of a mean falls as 1/n and n grows in proportion to the CPU time. It compares
    // estimators (and settings) independently of how long each ran; smaller is better.
    double workNormalisedRelativeVariance() const { return relativeError * relativeError * cpuSeconds; }
};

// One JSON object on one line.
void writeJsonLine(std::ostream& out, const RunReport& report);
// The column names, then one row per report.
void writeCsvHeader(std::ostream& out);
// The column names of the records of reports shaped like shape (a conditioned run has two more).
void writeCsvHeader(std::ostream& out, const RunReport& shape);
void writeCsvRow(std::ostream& out, const RunReport& report);

// A finite double in the shortest form that reads back as the same double (the form JSON gets);
// empty for not-a-number and infinities.
std::string shortestNumber(double value);

}  // namespace tarnwick
