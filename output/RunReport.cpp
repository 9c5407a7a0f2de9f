#include "output/RunReport.h"

#include "output/Record.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace tarnwick {

namespace {

Record number(double value) { return numberField(value); }

template <class T>
Record optional(const std::optional<T>& value) {
    if (!value) return nullptr;
    return *value;
}

Record optionalNumber(const std::optional<double>& value) { return value ? number(*value) : Record(nullptr); }

// The one place that names and orders the fields.
Record recordOf(const RunReport& r) {
    const Interval ci = r.interval95();
    Record j;
    j["algorithm"] = r.algorithm;
    j["replication"] = r.replication;
    j["seed"] = optional(r.seed);
    j["estimate"] = number(r.estimate);
    j["standard_error"] = number(r.standardError);
    j["relative_error_percent"] = number(100.0 * r.relativeError);
    j["ci95_low"] = number(ci.low);
    j["ci95_high"] = number(ci.high);
    j["samples"] = optional(r.samples);
    j["budget"] = optional(r.budget);
    j["threads"] = r.threads;
    j["processes"] = r.processes;
    j["time_limit"] = optionalNumber(r.timeLimit);
    j["cpu_seconds"] = number(r.cpuSeconds);
    j["elapsed_seconds"] = number(r.elapsedSeconds);
    j["work_normalised_relative_variance"] = number(r.workNormalisedRelativeVariance());
    j["nodes_read"] = r.read.nodes;
    j["edges_read"] = r.read.edges;
    j["terminals_read"] = r.read.terminals;
    j["nodes_prepared"] = r.prepared.nodes;
    j["edges_prepared"] = r.prepared.edges;
    j["terminals_prepared"] = r.prepared.terminals;
    j["exact"] = r.exact;
    j["frontier_width"] = optional(r.frontierWidth);
    j["target_relative_error_percent"] = optionalNumber(r.targetPercent);
    j["target_met"] = r.targetPercent ? Record(r.targetMet) : Record(nullptr);
    // The checks of the interval; a check that could not be judged is null and passes.
    j["variance_of_variance"] = r.checks ? number(r.checks->varianceOfVariance) : Record(nullptr);
    j["pareto_slope"] = r.checks ? number(r.checks->paretoSlope) : Record(nullptr);
    j["relative_error_decay_slope"] = r.checks ? number(r.checks->decaySlope) : Record(nullptr);
    j["unsampled_ratio"] = r.checks ? number(r.checks->unsampledRatio) : Record(nullptr);
    j["statistical_checks_passed"] = r.checks ? Record(r.checks->passed()) : Record(nullptr);
    // The small-cut control variate: the family's size, the exact probability that one of its cuts has
    // failed, and the share of the estimate that was sampled (estimate - union) / estimate.
    j["cut_variate"] = optional(r.cutVariateOn);
    j["cut_family_size"] = r.cutVariate ? Record(r.cutVariate->familySize) : Record(nullptr);
    j["cut_union_probability"] = r.cutVariate ? number(r.cutVariate->unionProbability) : Record(nullptr);
    j["cut_sampled_share"] = r.cutVariate ? number(r.cutVariate->sampledShare) : Record(nullptr);
    // Only in the records of a conditioned run, so that every other record keeps its fields.
    if (r.conditioned()) {
        j["failed_edges"] = r.failedEdges.empty() ? Record(nullptr) : Record(r.failedEdges);
        j["working_edges"] = r.workingEdges.empty() ? Record(nullptr) : Record(r.workingEdges);
    }
    return j;
}

}  // namespace

std::optional<OutputFormat> parseOutputFormat(const std::string& name) {
    if (name == "text") return OutputFormat::Text;
    if (name == "json") return OutputFormat::Json;
    if (name == "csv") return OutputFormat::Csv;
    return std::nullopt;
}

NetworkCounts countsOf(const Graph& graph, const std::vector<int>& terminals) {
    NetworkCounts counts;
    counts.nodes = graph.getNodes().size();
    counts.edges = graph.getEdges().size();
    counts.terminals = std::set<int>(terminals.begin(), terminals.end()).size();
    return counts;
}

// The JSON number form (nlohmann's shortest round trip, "80.0" for an integral value), so that a CSV
// cell or trace field is the very text of the JSON value.
std::string shortestNumber(double value) { return std::isfinite(value) ? Record(value).dump() : std::string(); }

void writeJsonLine(std::ostream& out, const RunReport& report) { writeJsonRecord(out, recordOf(report)); }

// The names come from the record itself, so the header cannot drift from the rows.
void writeCsvHeader(std::ostream& out) { writeCsvHeaderOf(out, recordOf(RunReport{})); }

void writeCsvHeader(std::ostream& out, const RunReport& shape) { writeCsvHeaderOf(out, recordOf(shape)); }

void writeCsvRow(std::ostream& out, const RunReport& report) { writeCsvRecord(out, recordOf(report)); }

}  // namespace tarnwick
