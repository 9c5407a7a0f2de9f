#pragma once
// The result of one replication (or of one exact computation) as a record, for the machine-readable
// forms of the output: JSON Lines and CSV. The text form stays the result line of tools/SimTools.h.
//
// Both forms carry the same fields under the same names in the same order, so that a CSV column and a
// JSON key are interchangeable. A value that does not exist (no seed, no budget for the Turnip, the
// relative error of an estimate of 0, anything computed from no samples) is JSON null and an empty CSV
// field: not-a-number is never written, since JSON has no literal for it.

#include "network/Graph.h"
#include "tools/SimTools.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum class OutputFormat { Text, Json, Csv };

// "text", "json" or "csv"; nothing for any other text.
std::optional<OutputFormat> parseOutputFormat(const std::string& name);

// The 0.975 quantile of the standard normal distribution, Phi^-1(0.975).
inline constexpr double kNormalQuantile975 = 1.959963984540054;

struct NetworkCounts {
    std::size_t nodes = 0;
    std::size_t edges = 0;
    std::size_t terminals = 0;  // distinct terminal nodes
};

NetworkCounts countsOf(const Graph& graph, const std::vector<int>& terminals);

struct Interval {
    double low = 0.0;
    double high = 0.0;
};

// The normal-approximation 95 % interval estimate +- z_0.975 * standardError, clipped to [0, 1] where a
// probability lies; both ends are not-a-number when either input is.
Interval confidenceInterval95(double estimate, double standardError);

// The standard error of the mean of a tally, sigma / sqrt(n) = relativeError * mean. An estimate of 0
// has a relative error of 0/0, but every sample is a probability (>= 0), so a mean of 0 means every
// sample was 0 and the standard error is exactly 0. No samples: not-a-number.
double standardErrorOf(const EstimateTally& tally);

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
void writeCsvRow(std::ostream& out, const RunReport& report);

// A finite double in the shortest form that reads back as the same double (the form JSON gets);
// empty for not-a-number and infinities.
std::string shortestNumber(double value);
