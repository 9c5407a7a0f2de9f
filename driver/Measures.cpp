// Curves, polynomial and importance on the command line. Each is computed on the network as read, not
// reduced: a series or parallel replacement is not of the form q^a, so it would not follow the curve,
// and importances belong to the edges the user named.

#include "driver/Measures.h"

#include "exact/EdgeImportance.h"
#include "exact/ReliabilityCurve.h"
#include "exact/ReliabilityPolynomial.h"
#include "driver/Listing.h"
#include "output/Record.h"
#include "output/TextResult.h"
#include "tarnwick/DominantCuts.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Tally.h"
#include "tools/Clock.h"
#include "tools/SimTools.h"
#include "turnip/ImportanceEstimate.h"
#include "turnip/TurnipCurve.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <optional>
#include <sstream>
#include <vector>

namespace tarnwick {

namespace {

const std::string kStarRow(63, '*');

void printStarred(const std::string& line) {
    std::cout << std::endl << kStarRow << std::endl << line << std::endl << kStarRow << std::endl << std::endl;
}

// FROM:TO:COUNT, 0 < FROM, TO <= 1, COUNT >= 1; the values log-spaced from FROM to TO, both included.
std::optional<std::vector<double>> parseQRange(const std::string& text) {
    std::istringstream in(text);
    double from = 0.0, to = 0.0;
    long long count = 0;
    char colon1 = 0, colon2 = 0;
    if (!(in >> from >> colon1 >> to >> colon2 >> count) || colon1 != ':' || colon2 != ':') return std::nullopt;
    in >> std::ws;
    if (!in.eof()) return std::nullopt;
    if (!(from > 0.0 && from <= 1.0 && to > 0.0 && to <= 1.0 && count >= 1 && count <= 1000000)) return std::nullopt;
    std::vector<double> qs;
    const double a = std::log(from), b = std::log(to);
    for (long long t = 0; t < count; ++t) {
        if (t == 0)
            qs.push_back(from);
        else if (t == count - 1)
            qs.push_back(to);
        else
            qs.push_back(std::exp(a + (b - a) * static_cast<double>(t) / static_cast<double>(count - 1)));
    }
    return qs;
}

// Q1,Q2,... with every value in (0, 1], in the order given.
std::optional<std::vector<double>> parseQValues(const std::string& text) {
    std::vector<double> qs;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        try {
            const double q = parseNumber(item);
            if (!(q > 0.0 && q <= 1.0)) return std::nullopt;
            qs.push_back(q);
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
    }
    if (qs.empty() || text.back() == ',') return std::nullopt;
    return qs;
}

RandomStream streamOf(const CommandLine& line) {
    RandomStream stream;
    stream.reproducible = line.has("seed");
    if (stream.reproducible) stream.seed = parseSeed(line.options.seedText);
    return stream;
}

std::string edgeName(const NetworkInput& read, std::size_t e) {
    const std::pair<int, int>& edge = read.graph.getEdges()[e];
    return read.nodeNames[static_cast<std::size_t>(edge.first - 1)] + "-" +
           read.nodeNames[static_cast<std::size_t>(edge.second - 1)];
}

// An edge in a line of text: its number and its endpoints' names, "12 (\"New York\", Chicago)", which no
// name with a blank or a dash can make ambiguous.
std::string edgeInText(const NetworkInput& read, std::size_t e) {
    const std::pair<int, int>& edge = read.graph.getEdges()[e];
    return std::to_string(e + 1) + " (" + textField(read.nodeNames[static_cast<std::size_t>(edge.first - 1)]) + ", " +
           textField(read.nodeNames[static_cast<std::size_t>(edge.second - 1)]) + ")";
}

void writeRecord(OutputFormat format, const Record& record, bool& headerWritten) {
    if (format == OutputFormat::Json) {
        writeJsonRecord(std::cout, record);
        return;
    }
    if (!headerWritten) writeCsvHeaderOf(std::cout, record);
    headerWritten = true;
    writeCsvRecord(std::cout, record);
}

std::string precise(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// The edges the run is conditioned on, as the run records write them: only in a conditioned run's rows.
void addConditionFields(Record& j, const CommandLine& line) {
    const std::string failed = conditionedEdgesText(line, "fail"), working = conditionedEdgesText(line, "work");
    if (failed.empty() && working.empty()) return;
    j["failed_edges"] = failed.empty() ? Record(nullptr) : Record(failed);
    j["working_edges"] = working.empty() ? Record(nullptr) : Record(working);
}

// --- curves -------------------------------------------------------------------------------------

Record curveRecord(const std::string& algorithm, const CurvePointEstimate& row, bool exact,
                   const std::optional<std::int64_t>& samples, const CommandLine& line, double cpuSeconds) {
    Record j;
    j["algorithm"] = algorithm;
    j["seed"] = line.has("seed") && !exact ? Record(parseSeed(line.options.seedText)) : Record(nullptr);
    j["q"] = numberField(row.q);
    j["estimate"] = numberField(row.mean);
    j["standard_error"] = numberField(row.standardError);
    j["relative_error_percent"] = exact ? Record(0.0) : numberField(100.0 * row.standardError / row.mean);
    j["ci95_low"] = numberField(row.low);
    j["ci95_high"] = numberField(row.high);
    j["samples"] = samples ? Record(*samples) : Record(nullptr);
    j["cpu_seconds"] = numberField(cpuSeconds);
    j["exact"] = exact;
    addConditionFields(j, line);
    return j;
}

int curveRun(const CommandLine& line, const NetworkInput& read, const std::vector<double>& qs, OutputFormat format) {
    const PreparedNetwork network = prepareNetwork(read.graph, read.terminals, false);
    const CurveEdges edges = curveEdgesOf(network.graph);
    const bool exact = line.has("exact");
    const RunTimer timer;
    std::vector<CurvePointEstimate> rows;
    std::optional<std::int64_t> samples;
    if (exact) {
        const ExactCurve curve = exactCurve(network, qs, edges, static_cast<std::size_t>(line.options.exactLimit));
        for (std::size_t t = 0; t < qs.size(); ++t) {
            CurvePointEstimate row;
            row.q = qs[t];
            row.mean = row.low = row.high = curve.unreliability[t];
            rows.push_back(row);
        }
    } else {
        SimTools random(streamOf(line));
        samples = line.options.N;
        rows = estimateCurve(network, qs, edges, line.options.N, random).points;
    }
    const double cpuSeconds = timer.cpuSeconds();
    if (format == OutputFormat::Text) {
        if (exact) {
            std::cout << "q | Exact unreliability" << std::endl;
            for (const CurvePointEstimate& row : rows) std::cout << row.q << " " << precise(row.mean) << std::endl;
        } else {
            std::cout << "q | Estimated unreliability | Standard error | 95% interval | Relative Error" << std::endl;
            for (const CurvePointEstimate& row : rows) {
                std::cout << row.q << " " << row.mean << " " << row.standardError << " [" << row.low << ", "
                          << row.high << "] " << 100.0 * row.relativeError() << std::endl;
            }
        }
        std::cout << "CPU time (sec) | " << roundedMilliseconds(cpuSeconds) << std::endl;
        return 0;
    }
    bool header = false;
    for (const CurvePointEstimate& row : rows)
        writeRecord(format, curveRecord(exact ? "exact" : "turnip", row, exact, samples, line, cpuSeconds), header);
    return 0;
}

// --- the polynomial ---------------------------------------------------------------------------------

int polynomialRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    const RunTimer timer;
    const ReliabilityPolynomial polynomial =
        reliabilityPolynomial(read.graph, read.terminals, static_cast<std::size_t>(line.options.exactLimit));
    const double cpuSeconds = timer.cpuSeconds();
    const std::size_t m = polynomial.edgeCount();
    if (format == OutputFormat::Text) {
        std::cout << "i | N_i, the number of sets of i failed edges (of m = " << m
                  << ") that separate the terminals" << std::endl;
        for (std::size_t i = 0; i <= m; ++i) std::cout << i << " " << polynomial.failureSets[i].str() << std::endl;
        // The file's own q, when every edge has the same one, gives U from the polynomial.
        const CurveEdges edges = curveEdgesOf(read.graph);
        if (edges.exponents.empty() && edges.reference > 0.0) {
            std::cout << "Unreliability at q = " << edges.reference << " | " << precise(polynomial.unreliability(edges.reference))
                      << std::endl;
        }
        std::cout << "CPU time (sec) | " << roundedMilliseconds(cpuSeconds) << std::endl;
        return 0;
    }
    bool header = false;
    for (std::size_t i = 0; i <= m; ++i) {
        Record j;
        j["i"] = i;
        // Counts reach 2^m: as decimal text, which no JSON reader rounds.
        j["failure_sets"] = polynomial.failureSets[i].str();
        j["edges"] = m;
        writeRecord(format, j, header);
    }
    return 0;
}

// --- importance -------------------------------------------------------------------------------------

struct ImportanceRow {
    std::size_t edge = 0;
    double birnbaum = 0.0, birnbaumError = 0.0, criticality = 0.0, criticalityError = 0.0;
};

int importanceRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    const bool exact = line.has("exact");
    const int top = line.options.importanceTop;
    const RunTimer timer;
    std::vector<ImportanceRow> rows;
    double unreliability = 0.0, unreliabilityError = 0.0;
    if (exact) {
        PreparedNetwork network;
        network.graph = read.graph;
        network.terminals = read.terminals;
        const ExactImportance importance =
            exactImportance(network, static_cast<std::size_t>(line.options.exactLimit));
        unreliability = importance.unreliability;
        for (std::size_t e = 0; e < importance.birnbaum.size(); ++e)
            rows.push_back({e, importance.birnbaum[e], 0.0, importance.criticality[e], 0.0});
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ImportanceRow& a, const ImportanceRow& b) { return a.birnbaum > b.birnbaum; });
        if (top > 0 && rows.size() > static_cast<std::size_t>(top)) rows.resize(static_cast<std::size_t>(top));
    } else {
        ImportanceSettings settings;
        settings.top = static_cast<std::size_t>(top > 0 ? top : 10);
        settings.samples = line.options.N;
        settings.screeningSamples = line.options.N;
        settings.threads = line.options.threads == 0 ? availableThreads() : line.options.threads;
        settings.stream = streamOf(line);
        const ImportanceEstimate estimate = estimateImportance(read.graph, read.terminals, settings);
        unreliability = estimate.unreliability;
        unreliabilityError = estimate.unreliabilityError;
        for (const EdgeImportanceEstimate& e : estimate.edges)
            rows.push_back({e.edge, e.birnbaum, e.birnbaumError, e.criticality, e.criticalityError});
    }
    const double cpuSeconds = timer.cpuSeconds();
    if (format == OutputFormat::Text) {
        std::cout << (exact ? "Exact unreliability | " : "Estimated unreliability | Standard error | ")
                  << precise(unreliability);
        if (!exact) std::cout << " " << unreliabilityError;
        std::cout << std::endl;
        if (exact)
            std::cout << "Rank | Edge: number (endpoints) | Birnbaum importance dU/dq_e | Criticality share q_e I_e / U"
                      << std::endl;
        else
            std::cout << "Rank | Edge: number (endpoints) | Birnbaum importance dU/dq_e | Standard error | Criticality "
                         "share | Standard error"
                      << std::endl;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const ImportanceRow& row = rows[k];
            std::cout << k + 1 << " " << edgeInText(read, row.edge) << " " << row.birnbaum;
            if (!exact) std::cout << " " << row.birnbaumError;
            std::cout << " " << row.criticality;
            if (!exact) std::cout << " " << row.criticalityError;
            std::cout << std::endl;
        }
        std::cout << "CPU time (sec) | " << roundedMilliseconds(cpuSeconds) << std::endl;
        return 0;
    }
    bool header = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const ImportanceRow& row = rows[k];
        Record j;
        j["algorithm"] = exact ? "exact" : "turnip";
        j["rank"] = k + 1;
        j["edge"] = edgeName(read, row.edge);
        j["edge_index"] = row.edge + 1;
        const std::pair<int, int>& ends = read.graph.getEdges()[row.edge];
        j["from"] = ends.first;
        j["from_name"] = read.nodeNames[static_cast<std::size_t>(ends.first - 1)];
        j["to"] = ends.second;
        j["to_name"] = read.nodeNames[static_cast<std::size_t>(ends.second - 1)];
        j["file_id"] = read.edgeIds.empty() || read.edgeIds[row.edge].empty() ? Record(nullptr)
                                                                                : Record(read.edgeIds[row.edge]);
        j["q"] = numberField(read.graph.failureProbability(row.edge));
        j["birnbaum_importance"] = numberField(row.birnbaum);
        j["birnbaum_standard_error"] = numberField(row.birnbaumError);
        j["criticality_share"] = numberField(row.criticality);
        j["criticality_standard_error"] = numberField(row.criticalityError);
        j["unreliability"] = numberField(unreliability);
        j["samples"] = exact ? Record(nullptr) : Record(line.options.N);
        j["cpu_seconds"] = numberField(cpuSeconds);
        j["exact"] = exact;
        addConditionFields(j, line);
        writeRecord(format, j, header);
    }
    return 0;
}

// --- dominant cuts -----------------------------------------------------------------------------------

int dominantCutsRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    if (line.options.dominantCount < 1) {
        std::cout << "The number of cuts (--dominant-cuts) must be a positive integer, got "
                  << line.options.dominantCount << std::endl;
        return 1;
    }
    const RunTimer timer;
    const std::vector<DominantCut> cuts =
        dominantCuts(read.graph, read.terminals, static_cast<std::size_t>(line.options.dominantCount));
    // The shares need U itself: exact where the frontier evaluator can (the cuts are listed without them
    // where it cannot).
    std::optional<double> unreliability;
    try {
        unreliability = exactUnreliability(prepareNetwork(read.graph, read.terminals),
                                           static_cast<std::size_t>(line.options.exactLimit))
                            .unreliability;
    } catch (const ExactLimitError&) {
    }
    const double cpuSeconds = timer.cpuSeconds();
    const auto share = [&unreliability](double p) {
        return unreliability && *unreliability > 0.0 ? std::optional<double>(p / *unreliability) : std::nullopt;
    };
    double sum = 0.0;
    for (const DominantCut& cut : cuts) sum += cut.probability;
    if (format == OutputFormat::Text) {
        if (unreliability)
            std::cout << "Exact unreliability | " << precise(*unreliability) << std::endl;
        else
            std::cout << "Exact unreliability | not computed: more than " << line.options.exactLimit
                      << " states (--exact-limit)" << std::endl;
        std::cout << "Rank | Probability | Share of U | Edges: number (endpoints)" << std::endl;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            const std::optional<double> s = share(cuts[k].probability);
            std::cout << k + 1 << " " << cuts[k].probability << " ";
            if (s)
                std::cout << *s;
            else
                std::cout << "-";
            for (std::size_t e : cuts[k].edges) std::cout << " " << edgeInText(read, e);
            std::cout << std::endl;
        }
        std::cout << "Sum of the cut probabilities | " << precise(sum);
        if (const std::optional<double> s = share(sum)) std::cout << " | share of U " << *s;
        std::cout << std::endl;
        std::cout << "CPU time (sec) | " << roundedMilliseconds(cpuSeconds) << std::endl;
        return 0;
    }
    bool header = false;
    double cumulative = 0.0;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const DominantCut& cut = cuts[k];
        cumulative += cut.probability;
        Record j;
        j["rank"] = k + 1;
        j["probability"] = numberField(cut.probability);
        const std::optional<double> s = share(cut.probability), c = share(cumulative);
        j["share_of_unreliability"] = s ? numberField(*s) : Record(nullptr);
        j["cumulative_share"] = c ? numberField(*c) : Record(nullptr);
        j["size"] = cut.edges.size();
        Record edges = Record::array(), from = Record::array(), fromNames = Record::array(), to = Record::array(),
               toNames = Record::array(), ids = Record::array();
        for (std::size_t e : cut.edges) {
            const std::pair<int, int>& edge = read.graph.getEdges()[e];
            edges.push_back(e + 1);
            from.push_back(edge.first);
            fromNames.push_back(read.nodeNames[static_cast<std::size_t>(edge.first - 1)]);
            to.push_back(edge.second);
            toNames.push_back(read.nodeNames[static_cast<std::size_t>(edge.second - 1)]);
            if (!read.edgeIds.empty()) ids.push_back(read.edgeIds[e].empty() ? Record(nullptr) : Record(read.edgeIds[e]));
        }
        j["edges"] = edges;
        j["from"] = from;
        j["from_names"] = fromNames;
        j["to"] = to;
        j["to_names"] = toNames;
        j["file_ids"] = read.edgeIds.empty() ? Record(nullptr) : ids;
        j["unreliability"] = unreliability ? numberField(*unreliability) : Record(nullptr);
        j["cpu_seconds"] = numberField(cpuSeconds);
        addConditionFields(j, line);
        writeRecord(format, j, header);
    }
    return 0;
}

}  // namespace

bool asksForMeasures(const CommandLine& line) {
    return line.has("q-range") || line.has("q-values") || line.has("polynomial") || line.has("importance") ||
           line.has("dominant-cuts");
}

std::string exactLimitMessage(const ExactLimitError& error) {
    std::ostringstream out;
    out << "Exact unreliability needs more than " << error.stateLimit()
        << " states (--exact-limit) for this network: frontier width " << error.frontierWidth() << " reached (widest "
        << error.maxFrontierWidth() << "); estimate it with --algorithm 1 or --algorithm 2";
    return out.str();
}

int measureRun(const CommandLine& line, const InputOptions& input, OutputFormat format) {
    const int asked = static_cast<int>(line.has("q-range") || line.has("q-values")) +
                      static_cast<int>(line.has("polynomial")) +
                      static_cast<int>(line.has("importance")) + static_cast<int>(line.has("dominant-cuts"));
    if (asked > 1) {
        std::cout << "Give one of --q-range, --polynomial, --importance and --dominant-cuts at a time" << std::endl;
        return 1;
    }
    std::optional<std::vector<double>> qs;
    if (line.has("q-range") && line.has("q-values")) {
        std::cout << "Give one of --q-range and --q-values" << std::endl;
        return 1;
    }
    if (line.has("q-values")) {
        qs = parseQValues(line.options.qValues);
        if (!qs) {
            std::cout << "The q values (--q-values) must be failure probabilities 0 < Q <= 1 separated by commas, got \""
                      << line.options.qValues << "\"" << std::endl;
            return 1;
        }
    }
    if (line.has("q-range")) {
        qs = parseQRange(line.options.qRange);
        if (!qs) {
            std::cout << "The q range (--q-range) must be FROM:TO:COUNT with 0 < FROM <= 1, 0 < TO <= 1 and COUNT a "
                         "positive integer, got \""
                      << line.options.qRange << "\"" << std::endl;
            return 1;
        }
    }
    // The polynomial counts the failure sets of every edge at one q; an edge fixed up or down has no q.
    if (line.has("polynomial") && (line.has("fail") || line.has("work"))) {
        std::cout << "The reliability polynomial (--polynomial) counts failure sets of all edges; give --fail and "
                     "--work with --exact, --q-range or --importance"
                  << std::endl;
        return 1;
    }
    const bool exact = line.has("exact") || line.has("polynomial") || line.has("dominant-cuts");
    if (exact && line.options.exactLimit < 1) {
        std::cout << "The exact state limit (--exact-limit) must be a positive number of states, got "
                  << line.options.exactLimit << std::endl;
        return 1;
    }
    if (!exact) {
        if (const std::optional<std::string> refusal = samplingRefusal(line, 1)) {
            std::cout << *refusal << std::endl;
            return 1;
        }
        if (line.options.algorithm != 1 || line.timeLimited() || line.target()) {
            std::cout << "Curves and importances are estimated by Lomonosov's Turnip with a sample size: give "
                         "--algorithm 1 and --N (or --exact)"
                      << std::endl;
            return 1;
        }
    }
    // No stop handlers: these computations have no partial result worth printing, so a signal ends the
    // process at once, as it does by default.
    if (format == OutputFormat::Text) {
        if (line.has("dominant-cuts")) {
            printStarred("Starting dominant cuts");
        } else {
            std::string what = qs                       ? "unreliability curve"
                               : line.has("polynomial") ? "reliability polynomial"
                                                        : "edge importance";
            printStarred("Starting " + std::string(exact ? "exact " : "estimated ") + what);
        }
    }
    // A curve sets every q itself: a file without probabilities is read with one lent to every edge, which
    // makes all the exponents a_e one.
    NetworkInput read = qs ? readLendingProbabilities(line.options.problem, input) : readNetwork(line.options.problem, input);
    for (const std::string& warning : read.warnings) std::cerr << warning << std::endl;
    conditionNetwork(line, read);
    try {
        if (qs) return curveRun(line, read, *qs, format);
        if (line.has("polynomial")) return polynomialRun(line, read, format);
        if (line.has("dominant-cuts")) return dominantCutsRun(line, read, format);
        return importanceRun(line, read, format);
    } catch (const ExactLimitError& error) {
        std::cout << exactLimitMessage(error) << std::endl;
        return 1;
    }
}

}  // namespace tarnwick
