// The one place that names and orders the fields of every result.

#include "tarnwick/Fields.h"

#include "tarnwick/NetworkFormats.h"

#include <limits>
#include <set>

namespace tarnwick {

namespace {

FieldValue number(double value) { return value; }

template <class T>
FieldValue optionalInteger(const std::optional<T>& value) {
    if (!value) return std::monostate();
    if constexpr (std::is_unsigned_v<T>) {
        return static_cast<std::uint64_t>(*value);
    } else {
        return static_cast<std::int64_t>(*value);
    }
}

FieldValue optionalNumber(const std::optional<double>& value) {
    if (!value) return std::monostate();
    return *value;
}

FieldValue count(std::size_t value) { return static_cast<std::uint64_t>(value); }

FieldValue edgeList(const std::string& edges) {
    if (edges.empty()) return std::monostate();
    return edges;
}

}  // namespace

NetworkCounts countsOf(const Graph& graph, const std::vector<int>& terminals) {
    NetworkCounts counts;
    counts.nodes = graph.getNodes().size();
    counts.edges = graph.getEdges().size();
    counts.terminals = std::set<int>(terminals.begin(), terminals.end()).size();
    return counts;
}

void appendConditionFields(Fields& fields, const std::string& failedEdges, const std::string& workingEdges) {
    fields.push_back({"failed_edges", edgeList(failedEdges)});
    fields.push_back({"working_edges", edgeList(workingEdges)});
}

Fields withConditionFields(Fields fields, const std::vector<std::size_t>& failedEdges,
                           const std::vector<std::size_t>& workingEdges) {
    if (!failedEdges.empty() || !workingEdges.empty())
        appendConditionFields(fields, edgeNumbersText(failedEdges), edgeNumbersText(workingEdges));
    return fields;
}

Fields fieldsOf(const RunRecord& r) {
    const Interval ci = r.interval95();
    const FieldValue none = std::monostate();
    Fields fields{
        {"algorithm", r.algorithm},
        {"replication", static_cast<std::int64_t>(r.replication)},
        {"seed", optionalInteger(r.seed)},
        {"estimate", number(r.estimate)},
        {"standard_error", number(r.standardError)},
        {"relative_error_percent", number(100.0 * r.relativeError)},
        {"ci95_low", number(ci.low)},
        {"ci95_high", number(ci.high)},
        {"samples", optionalInteger(r.samples)},
        {"budget", optionalInteger(r.budget)},
        {"threads", static_cast<std::int64_t>(r.threads)},
        {"processes", static_cast<std::int64_t>(r.processes)},
        {"time_limit", optionalNumber(r.timeLimit)},
        {"cpu_seconds", number(r.cpuSeconds)},
        {"elapsed_seconds", number(r.elapsedSeconds)},
        {"work_normalised_relative_variance", number(r.workNormalisedRelativeVariance())},
        {"nodes_read", count(r.read.nodes)},
        {"edges_read", count(r.read.edges)},
        {"terminals_read", count(r.read.terminals)},
        {"nodes_prepared", count(r.prepared.nodes)},
        {"edges_prepared", count(r.prepared.edges)},
        {"terminals_prepared", count(r.prepared.terminals)},
        {"exact", r.exact},
        {"frontier_width", optionalInteger(r.frontierWidth)},
        {"target_relative_error_percent", optionalNumber(r.targetPercent)},
        {"target_met", r.targetPercent ? FieldValue(r.targetMet) : none},
        // The checks of the interval; a check that could not be judged is null and passes.
        {"variance_of_variance", r.checks ? number(r.checks->varianceOfVariance) : none},
        {"pareto_slope", r.checks ? number(r.checks->paretoSlope) : none},
        {"relative_error_decay_slope", r.checks ? number(r.checks->decaySlope) : none},
        {"unsampled_ratio", r.checks ? number(r.checks->unsampledRatio) : none},
        // Null also where too few samples left the checks unjudged (and 1 - U, judged at any count,
        // passed).
        {"statistical_checks_passed",
         r.checks && (r.checks->judged() || !r.checks->passed()) ? FieldValue(r.checks->passed()) : none},
        // The small-cut control variate: the family's size, the exact probability that one of its cuts
        // has failed, and the share of the estimate that was sampled (estimate - union) / estimate.
        {"cut_variate", r.cutVariateOn ? FieldValue(*r.cutVariateOn) : none},
        {"cut_family_size", r.cutVariate ? count(r.cutVariate->familySize) : none},
        {"cut_union_probability", r.cutVariate ? number(r.cutVariate->unionProbability) : none},
        {"cut_sampled_share", r.cutVariate ? number(r.cutVariate->sampledShare) : none},
        // A first-order value of the remainder U - P(union) (the cuts found beyond the family), whether the
        // samples resolved it (if not, the standard error holds it), and whether the family was found but
        // not used because it held no more than it left.
        {"cut_remainder_scale", r.cutVariate ? number(r.cutVariate->remainderScale) : none},
        {"cut_remainder_resolved", r.cutVariate ? FieldValue(r.cutVariate->remainderResolved) : none},
        {"cut_fallback", r.cutVariate ? FieldValue(r.cutVariate->fallback) : none},
        // Whether the search for the family settled; where it did not, its remainder's scale is no guide
        // and the checks judge the samples as plain ones.
        {"cut_search_settled", r.cutVariate ? FieldValue(r.cutVariate->settled) : none},
        // R = 1 - U with its own error, from the samples' complements computed directly: where U is near
        // 1, 1 - estimate is rounding and these are the answer. Null where the run has no complements
        // (the cut variate, generalized splitting, exact values).
        {"reliability", r.reliability ? number(r.reliability->estimate) : none},
        {"reliability_standard_error", r.reliability ? number(r.reliability->standardError) : none},
        {"reliability_relative_error_percent", r.reliability ? number(100.0 * r.reliability->relativeError) : none},
    };
    // Only in the records of a conditioned run, so that every other record keeps its fields.
    if (r.conditioned()) appendConditionFields(fields, r.failedEdges, r.workingEdges);
    if (r.splitting) {
        fields.push_back({"rarity", number(r.splitting->rarity)});
        fields.push_back({"levels", r.splitting->levels});
        fields.push_back({"passage_fractions", r.splitting->passageFractions});
        fields.push_back({"pilot_cpu_seconds", number(r.splitting->pilotCpuSeconds)});
    }
    return fields;
}

Fields curveFields(const CurveResult& curve, std::size_t t, const std::optional<std::uint64_t>& seed) {
    const CurvePoint& row = curve.points.at(t);
    const FieldValue none = std::monostate();
    return {
        {"algorithm", std::string(curve.exact ? "exact" : "turnip")},
        {"seed", curve.exact ? none : optionalInteger(seed)},
        {"q", number(row.q)},
        {"estimate", number(row.estimate)},
        {"standard_error", number(row.standardError)},
        {"relative_error_percent", number(curve.exact ? 0.0 : 100.0 * row.relativeError)},
        {"ci95_low", number(row.interval95.low)},
        {"ci95_high", number(row.interval95.high)},
        {"samples", curve.exact ? none : FieldValue(static_cast<std::int64_t>(curve.samples))},
        {"cpu_seconds", number(curve.cpuSeconds)},
        {"exact", curve.exact},
    };
}

Fields polynomialFields(const PolynomialResult& polynomial, std::size_t i) {
    return {
        {"i", count(i)},
        {"failure_sets", polynomial.failureSets.at(i)},
        {"edges", count(polynomial.edgeCount())},
    };
}

std::string edgeName(const Graph& graph, const std::vector<std::string>& nodeNames, std::size_t e) {
    const std::pair<int, int>& ends = graph.getEdges().at(e);
    return nodeNames.at(static_cast<std::size_t>(ends.first - 1)) + "-" +
           nodeNames.at(static_cast<std::size_t>(ends.second - 1));
}

Fields importanceFields(const ImportanceResult& importance, std::size_t k, const Graph& graph,
                        const std::vector<std::string>& nodeNames, const std::vector<std::string>& edgeIds) {
    const EdgeImportance& row = importance.edges.at(k);
    const std::string name = edgeName(graph, nodeNames, row.edge);
    const std::pair<int, int>& ends = graph.getEdges().at(row.edge);
    const bool hasId = row.edge < edgeIds.size() && !edgeIds[row.edge].empty();
    return {
        {"algorithm", std::string(importance.exact ? "exact" : "turnip")},
        {"rank", count(k + 1)},
        {"edge", name},
        {"edge_index", count(row.edge + 1)},
        {"from", static_cast<std::int64_t>(ends.first)},
        {"from_name", nodeNames.at(static_cast<std::size_t>(ends.first - 1))},
        {"to", static_cast<std::int64_t>(ends.second)},
        {"to_name", nodeNames.at(static_cast<std::size_t>(ends.second - 1))},
        {"file_id", hasId ? FieldValue(edgeIds[row.edge]) : FieldValue(std::monostate())},
        {"q", number(row.failureProbability)},
        {"birnbaum_importance", number(row.birnbaum)},
        {"birnbaum_standard_error", number(row.birnbaumError)},
        {"criticality_share", number(row.criticality)},
        {"criticality_standard_error", number(row.criticalityError)},
        {"unreliability", number(importance.unreliability)},
        {"samples", importance.exact ? FieldValue(std::monostate()) : FieldValue(static_cast<std::int64_t>(importance.samples))},
        {"cpu_seconds", number(importance.cpuSeconds)},
        {"exact", importance.exact},
    };
}

Fields dominantCutFields(const DominantCutsReport& report, std::size_t k, const Graph& graph,
                         const std::vector<std::string>& nodeNames, const std::vector<std::string>& edgeIds) {
    const RankedCut& row = report.cuts.at(k);
    std::vector<std::int64_t> numbers, from, to;
    std::vector<std::optional<std::string>> fromNames, toNames, ids;
    for (std::size_t e : row.cut.edges) {
        const std::pair<int, int>& ends = graph.getEdges().at(e);
        numbers.push_back(static_cast<std::int64_t>(e + 1));
        from.push_back(ends.first);
        fromNames.emplace_back(nodeNames.at(static_cast<std::size_t>(ends.first - 1)));
        to.push_back(ends.second);
        toNames.emplace_back(nodeNames.at(static_cast<std::size_t>(ends.second - 1)));
        if (e < edgeIds.size() && !edgeIds[e].empty())
            ids.emplace_back(edgeIds[e]);
        else
            ids.emplace_back();
    }
    return {
        {"rank", count(k + 1)},
        {"probability", number(row.cut.probability)},
        {"share_of_unreliability", optionalNumber(row.share)},
        {"cumulative_share", optionalNumber(row.cumulativeShare)},
        {"size", count(row.cut.edges.size())},
        {"edges", numbers},
        {"from", from},
        {"from_names", fromNames},
        {"to", to},
        {"to_names", toNames},
        {"file_ids", edgeIds.empty() ? FieldValue(std::monostate()) : FieldValue(ids)},
        {"unreliability", optionalNumber(report.unreliability)},
        {"cpu_seconds", number(report.cpuSeconds)},
    };
}

}  // namespace tarnwick
