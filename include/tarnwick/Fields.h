#pragma once
// Every result as one ordered list of named fields: the command line writes it as JSON Lines and CSV
// (the names as keys and as the header row, in this order), and the Python package turns it into its
// dict, so that the names, their order and what a missing value is live here alone.
//
// A value that does not exist (no seed, no budget for the Turnip, the relative error of an estimate of
// 0, anything computed from no samples) is null; a number that is not finite is written as null too,
// since JSON has no literal for it.

#include "tarnwick/Curve.h"
#include "tarnwick/CutVariate.h"
#include "tarnwick/DominantCuts.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Importance.h"
#include "tarnwick/Polynomial.h"
#include "tarnwick/Tally.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick {

// null, a boolean, a signed or unsigned integer, a number, text, or a list of numbers, of integers or of
// texts (an element of which may be null).
using FieldValue = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string,
                                std::vector<double>, std::vector<std::int64_t>, std::vector<std::optional<std::string>>>;

struct Field {
    std::string name;
    FieldValue value;
};
using Fields = std::vector<Field>;

struct NetworkCounts {
    std::size_t nodes = 0;
    std::size_t edges = 0;
    std::size_t terminals = 0;  // distinct terminal nodes
};

NetworkCounts countsOf(const Graph& graph, const std::vector<int>& terminals);

// The fields of a generalized-splitting run only: its rho, the levels its pilot chose and the fraction
// of the pilot's population that passed each, and the pilot's CPU time (part of cpu_seconds).
struct SplittingFields {
    double rarity = 0.0;
    std::vector<double> levels;
    std::vector<double> passageFractions;
    double pilotCpuSeconds = 0.0;
};

// The record of one replication of an estimate (or of one exact computation).
struct RunRecord {
    std::string algorithm;  // the estimator's key ("turnip", "split-turnip", "generalized-splitting") or "exact"
    int replication = 1;    // counted from 1
    std::optional<std::uint64_t> seed;
    double estimate = 0.0;
    double standardError = 0.0;
    double relativeError = 0.0;           // a fraction; written in percent as in the result line
    std::optional<std::int64_t> samples;  // samples (Turnip) or estimates (Split-Turnip) pooled
    std::optional<int> budget;            // the population size B of Split-Turnip and generalized splitting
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
    std::optional<double> targetPercent;  // a precision target, in percent
    bool targetMet = false;
    // The checks of whether the interval can be trusted; none for a value that needs no sampling.
    std::optional<TallyChecks> checks;
    // R = 1 - U from the samples' complements, each computed directly; none where the run has none.
    std::optional<ReliabilityEstimate> reliability;
    // Turnip runs: whether the small-cut control variate was asked for, and what it held when it ran.
    std::optional<bool> cutVariateOn;
    std::optional<CutVariateSummary> cutVariate;
    // The edges the run was conditioned on (--fail, --work): their numbers as the file lists them (from
    // 1), blank-separated; empty: none. A conditioned run's records carry failed_edges and working_edges
    // (null for the one not given); no other record has them.
    std::string failedEdges, workingEdges;
    bool conditioned() const { return !failedEdges.empty() || !workingEdges.empty(); }
    // Present in the records of generalized-splitting runs only, after every other field: a run's records
    // all have the same fields, and the records of the other algorithms keep theirs.
    std::optional<SplittingFields> splitting;

    // The run's own 95 % interval (EstimateResult::interval95), where the estimator's is not the normal
    // one; without it, the normal interval of the estimate and its standard error.
    std::optional<Interval> interval;
    Interval interval95() const { return interval ? *interval : confidenceInterval95(estimate, standardError); }
    // relativeError^2 * CPU seconds: the relative variance a run of one CPU second would have, since
    // the variance of a mean falls as 1/n and n grows in proportion to the CPU time. It compares
    // estimators (and settings) independently of how long each ran; smaller is better.
    double workNormalisedRelativeVariance() const { return relativeError * relativeError * cpuSeconds; }
};

Fields fieldsOf(const RunRecord& record);

// Row t of a curve; the seed is that of an estimated curve.
Fields curveFields(const CurveResult& curve, std::size_t t, const std::optional<std::uint64_t>& seed);

// Row i of the polynomial: i, N_i (as decimal text, which no JSON reader rounds) and m.
Fields polynomialFields(const PolynomialResult& polynomial, std::size_t i);

// Edge e named "a-b" by its end nodes' names (nodeNames[id - 1]).
std::string edgeName(const Graph& graph, const std::vector<std::string>& nodeNames, std::size_t e);

// Row k of the importances (rank k + 1), the edge named "a-b" by its end nodes' names
// (nodeNames[id - 1]), then by its number, its endpoints' ids and names, and the file's own id of the
// edge (edgeIds[e], null when empty or not given).
Fields importanceFields(const ImportanceResult& importance, std::size_t k, const Graph& graph,
                        const std::vector<std::string>& nodeNames, const std::vector<std::string>& edgeIds = {});

// Row k of the dominant cuts (rank k + 1): the cut's probability, its shares of U, its size, its edges
// by number (from 1), their endpoints' ids and names (nodeNames[id - 1]) and the file's own ids of the
// edges (edgeIds[e], null where empty; the whole list null where the file gives none), then U and the
// CPU time of the report.
Fields dominantCutFields(const DominantCutsReport& report, std::size_t k, const Graph& graph,
                         const std::vector<std::string>& nodeNames, const std::vector<std::string>& edgeIds = {});

// The fields of a result conditioned on edges being down or up (failed_edges, working_edges): the edges'
// numbers (from 1) blank-separated, null for an empty list. RunRecord adds them itself when conditioned.
void appendConditionFields(Fields& fields, const std::string& failedEdges, const std::string& workingEdges);
// The fields of a measure's row (a curve's point, an importance, a dominant cut), with the condition's
// fields after them where the network was conditioned on edges (0-based indices, as NetworkInput keeps
// them), and unchanged where it was not.
Fields withConditionFields(Fields fields, const std::vector<std::size_t>& failedEdges,
                           const std::vector<std::size_t>& workingEdges);

}  // namespace tarnwick
