// Curves, polynomial and importance on the command line. Each is computed on the network as read, not
// reduced: a series or parallel replacement is not of the form q^a, so it would not follow the curve,
// and importances belong to the edges the user named.

#include "driver/Measures.h"

#include "driver/Listing.h"
#include "driver/StopSignal.h"
#include "output/Record.h"
#include "output/TextResult.h"
#include "tarnwick/Curve.h"
#include "tarnwick/DominantCuts.h"
#include "tarnwick/Exact.h"
#include "tarnwick/Fields.h"
#include "tarnwick/Importance.h"
#include "tarnwick/Polynomial.h"
#include "tarnwick/Tally.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <optional>
#include <sstream>
#include <vector>

namespace tarnwick {

namespace {

// The rule of asterisks that frames a run's opening banner in text output.
const std::string kStarRow(63, '*');

void printStarred(const std::string& line) {
    // The banner is framed by a blank line and a rule above and a rule and a blank line below, so
    // it stands apart from the result lines that follow on standard output.
    std::cout << std::endl << kStarRow << std::endl << line << std::endl << kStarRow << std::endl << std::endl;
}

// FROM:TO:COUNT, 0 < FROM, TO <= 1, COUNT >= 1; the values log-spaced from FROM to TO, both included.
std::optional<std::vector<double>> parseQRange(const std::string& text) {
    std::istringstream in(text);
    double from = 0.0, to = 0.0;
    long long count = 0;
    char colon1 = 0, colon2 = 0;
    // A missing field, a number that does not parse or a separator other than a colon leaves the
    // stream failed or the check false, so "0.1;0.5:3" and "a:0.5:3" are both refused.
    if (!(in >> from >> colon1 >> to >> colon2 >> count) || colon1 != ':' || colon2 != ':') return std::nullopt;
    in >> std::ws;
    // Only trailing whitespace may follow the count: "0.1:0.5:3x" leaves the x unread and is
    // refused.
    if (!in.eof()) return std::nullopt;
    // One point is both ends: FROM:TO:1 would have to drop one of them.
    if (!(from > 0.0 && from <= 1.0 && to > 0.0 && to <= 1.0 && count >= 1 && count <= 1000000)) return std::nullopt;
    if (count == 1 && from != to) return std::nullopt;
    std::vector<double> qs;
    // FROM may exceed TO, which gives a descending curve: "0.1:0.001:3" yields 0.1, 0.01, 0.001.
    const double a = std::log(from), b = std::log(to);
    for (long long t = 0; t < count; ++t) {
        // The ends are pushed as given rather than through exp(log(x)), which could round them
        // away from the user's values; for "0.001:0.1:3" the middle point is exp(a + (b - a) / 2)
        // = 0.01, giving 0.001, 0.01, 0.1.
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
    // Each comma-separated item is parsed on its own; the order is kept, so the curve's rows
    // follow the user's list, duplicates included.
    for (std::string item; std::getline(in, item, ',');) {
        try {
            const double q = parseNumber(item);
            // As in the range, the negated test also refuses a NaN.
            if (!(q > 0.0 && q <= 1.0)) return std::nullopt;
            qs.push_back(q);
        } catch (const std::invalid_argument&) {
            // One item that parseNumber rejects with std::invalid_argument refuses the whole list.
            return std::nullopt;
        }
    }
    // getline yields no empty last item after a trailing comma, so "0.1," would pass as one value
    // without the back() test; qs.empty() is tested first, so back() is never reached on empty
    // text.
    if (qs.empty() || text.back() == ',') return std::nullopt;
    return qs;
}

std::optional<std::uint64_t> seedOf(const CommandLine& line) {
    // With no --seed the settings get no seed; otherwise seedText is parsed by parseSeed.
    if (!line.has("seed")) return std::nullopt;
    return parseSeed(line.options.seedText);
}

// An edge in a line of text: its number and its endpoints' names, "12 (\"New York\", Chicago)", which no
// name with a blank or a dash can make ambiguous.
std::string edgeInText(const NetworkInput& read, std::size_t e) {
    // e is the 0-based index into the edge list and is printed as e + 1, the number --list-edges
    // shows; node ids are 1-based, hence the minus one into nodeNames.
    const std::pair<int, int>& edge = read.graph.getEdges()[e];
    return std::to_string(e + 1) + " (" + textField(read.nodeNames[static_cast<std::size_t>(edge.first - 1)]) + ", " +
           textField(read.nodeNames[static_cast<std::size_t>(edge.second - 1)]) + ")";
}

// The caller's flag is shared by every row of one run, so CSV gets a single header, taken from the
// first record's fields; JSON writes each record on its own and needs none.
void writeRecord(OutputFormat format, const Record& record, bool& headerWritten) {
    if (format == OutputFormat::Json) {
        writeJsonRecord(std::cout, record);
        return;
    }
    if (!headerWritten) writeCsvHeaderOf(std::cout, record);
    headerWritten = true;
    writeCsvRecord(std::cout, record);
}

// Seventeen significant digits are enough to give back the exact double, so an exact U is printed
// to its full value rather than the stream's default six digits.
std::string precise(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// The edges the run is conditioned on, as the run records write them: only in a conditioned run's rows.
Record conditionedRecord(const Fields& fields, const NetworkInput& read) {
    // The run's fields are extended with the edges fixed failed and working from read before they
    // become a record.
    return recordOf(withConditionFields(fields, read.failedEdges, read.workingEdges));
}

// --- curves -------------------------------------------------------------------------------------

// What a curve and an importance run take alike from the command line (CurveSettings and
// ImportanceSettings share these fields).
template <class Settings>
void setFromCommandLine(Settings& settings, const CommandLine& line) {
    // The fields common to both settings types are filled in the same way; the stop token lets a
    // signal end the computation.
    settings.exact = line.has("exact");
    settings.exactLimit = static_cast<std::size_t>(line.options.exactLimit);
    settings.samples = line.options.N;
    settings.seed = seedOf(line);
    settings.threads = line.options.threads;
    settings.stop = signalStopToken();
}

int curveRun(const CommandLine& line, const NetworkInput& read, const std::vector<double>& qs, OutputFormat format) {
    CurveSettings settings;
    settings.q = qs;
    setFromCommandLine(settings, line);
    // The curve is computed on the network as read, for the given q values, with the terminals it
    // names.
    const CurveResult curve = unreliabilityCurve(read.graph, read.terminals, settings);
    const bool exact = curve.exact;
    // A row whose checks failed is printed as it is, with one line on standard error that says why its
    // interval may be too narrow.
    for (const CurvePoint& row : curve.points) {
        // Only an estimated row has checks to report; an exact row is skipped.
        if (exact || row.checks.passed()) continue;
        std::cerr << "Warning: the interval may be too narrow: " << row.checks.failures() << " (q = " << row.q << ")"
                  << std::endl;
    }
    if (format == OutputFormat::Text) {
        if (exact) {
            std::cout << "q | Exact unreliability" << std::endl;
            // Exact values are printed with precise(); the estimated columns use the stream's
            // default precision, and the relative error is printed as a percentage.
            for (const CurvePoint& row : curve.points) std::cout << row.q << " " << precise(row.estimate) << std::endl;
        } else {
            std::cout << "q | Estimated unreliability | Standard error | 95% interval | Relative Error" << std::endl;
            for (const CurvePoint& row : curve.points) {
                std::cout << row.q << " " << row.estimate << " " << row.standardError << " [" << row.interval95.low
                          << ", " << row.interval95.high << "] " << 100.0 * row.relativeError << std::endl;
            }
        }
        std::cout << "CPU time (sec) | " << roundedMilliseconds(curve.cpuSeconds) << std::endl;
        return 0;
    }
    // Shared by every row below, so the CSV header is written once.
    bool header = false;
    for (std::size_t t = 0; t < curve.points.size(); ++t)
        writeRecord(format, conditionedRecord(curveFields(curve, t, settings.seed), read), header);
    return 0;
}

// --- the polynomial ---------------------------------------------------------------------------------

int polynomialRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    PolynomialSettings settings;
    // The polynomial is only computed exactly, so it takes no sample size, seed or threads, only
    // the state limit and the stop token.
    settings.exactLimit = static_cast<std::size_t>(line.options.exactLimit);
    settings.stop = signalStopToken();
    const PolynomialResult polynomial = reliabilityPolynomial(read.graph, read.terminals, settings);
    const double cpuSeconds = polynomial.cpuSeconds;
    const std::size_t m = polynomial.edgeCount();
    if (format == OutputFormat::Text) {
        std::cout << "i | N_i, the number of sets of i failed edges (of m = " << m
                  << ") that separate the terminals" << std::endl;
        // failureSets holds m + 1 counts, one for each number of failed edges from 0 to m.
        for (std::size_t i = 0; i <= m; ++i) std::cout << i << " " << polynomial.failureSets[i] << std::endl;
        // The file's own q, when every edge has the same one, gives U from the polynomial.
        if (const std::optional<double> q = commonFailureProbability(read.graph)) {
            // Text output only: the records below carry the counts alone.
            std::cout << "Unreliability at q = " << *q << " | " << precise(polynomial.unreliability(*q)) << std::endl;
        }
        std::cout << "CPU time (sec) | " << roundedMilliseconds(cpuSeconds) << std::endl;
        return 0;
    }
    bool header = false;
    // One record for each i from 0 to m.
    for (std::size_t i = 0; i <= m; ++i) writeRecord(format, recordOf(polynomialFields(polynomial, i)), header);
    return 0;
}

// --- importance -------------------------------------------------------------------------------------

int importanceRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    ImportanceSettings settings;
    // Only a positive --importance=K sets top; 0 leaves the settings' own value, and measureRun
    // has already refused negatives.
    if (line.options.importanceTop > 0) settings.top = static_cast<std::size_t>(line.options.importanceTop);
    setFromCommandLine(settings, line);
    const ImportanceResult importance = edgeImportance(read.graph, read.terminals, settings);
    const bool exact = importance.exact;
    const std::vector<EdgeImportance>& rows = importance.edges;
    const double unreliability = importance.unreliability, unreliabilityError = importance.unreliabilityError;
    // An exact result has no checks, so only a failed estimate warns, once for the whole run.
    if (!exact && !importance.checks.passed()) {
        std::cerr << "Warning: the interval may be too narrow: " << importance.checks.failures() << std::endl;
    }
    const double cpuSeconds = importance.cpuSeconds;
    if (format == OutputFormat::Text) {
        // An exact run prints U alone, and an estimate adds its standard error on the same line.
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
        // Rows are ranked in the order edgeImportance returns them; row.edge is a 0-based index,
        // which edgeInText prints plus one.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const EdgeImportance& row = rows[k];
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
    for (std::size_t k = 0; k < rows.size(); ++k)
        writeRecord(format,
                    conditionedRecord(importanceFields(importance, k, read.graph, read.nodeNames, read.edgeIds), read),
                    header);
    return 0;
}

// --- dominant cuts -----------------------------------------------------------------------------------

int dominantCutsRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    // A refused count writes its reason to standard output and ends with status 1 before any cut
    // is searched.
    if (const std::optional<std::string> refusal = dominantCutsRefusal(line.options.dominantCount)) {
        std::cout << *refusal << std::endl;
        return 1;
    }
    // A signal stops the exact evaluation of U: the cuts are written without their shares, and the run
    // then ends with the signal's status.
    const DominantCutsReport report = dominantCutsReport(
        read.graph, read.terminals, static_cast<std::size_t>(line.options.dominantCount),
        static_cast<std::size_t>(line.options.exactLimit), signalStopToken());
    // Empty when the exact evaluation was stopped or went past the state limit; the three branches
    // below name which case applied.
    const std::optional<double>& unreliability = report.unreliability;
    if (format == OutputFormat::Text) {
        if (unreliability)
            std::cout << "Exact unreliability | " << precise(*unreliability) << std::endl;
        else if (report.stopped)
            std::cout << "Exact unreliability | not computed: interrupted by signal " << stopSignal() << std::endl;
        else
            std::cout << "Exact unreliability | not computed: more than " << line.options.exactLimit
                      << " states (--exact-limit)" << std::endl;
        std::cout << "Rank | Probability | Share of U | Edges: number (endpoints)" << std::endl;
        for (std::size_t k = 0; k < report.cuts.size(); ++k) {
            const RankedCut& row = report.cuts[k];
            std::cout << k + 1 << " " << row.cut.probability << " ";
            // A cut's share of U exists only when U was computed; otherwise "-" holds its column.
            if (row.share)
                std::cout << *row.share;
            else
                std::cout << "-";
            for (std::size_t e : row.cut.edges) std::cout << " " << edgeInText(read, e);
            std::cout << std::endl;
        }
        // The sum is printed in full, followed by its share of U when U is known.
        std::cout << "Sum of the cut probabilities | " << precise(report.probabilitySum);
        if (report.probabilitySumShare) std::cout << " | share of U " << *report.probabilitySumShare;
        std::cout << std::endl;
        std::cout << "CPU time (sec) | " << roundedMilliseconds(report.cpuSeconds) << std::endl;
        return 0;
    }
    bool header = false;
    // One record for each ranked cut, with the fields of a conditioned run added.
    for (std::size_t k = 0; k < report.cuts.size(); ++k)
        writeRecord(format,
                    conditionedRecord(dominantCutFields(report, k, read.graph, read.nodeNames, read.edgeIds), read),
                    header);
    return 0;
}

}  // namespace

bool asksForMeasures(const CommandLine& line) {
    return line.has("q-range") || line.has("q-values") || line.has("polynomial") || line.has("importance") ||
           line.has("dominant-cuts");
}

int measureRun(const CommandLine& line, const InputOptions& input, OutputFormat format, int processes) {
    // --q-range and --q-values both ask for a curve and count as one, so giving both is caught by
    // the separate test below; any two other measures, such as --polynomial with --importance,
    // give 2 and are refused.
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
    // At most one of the two q options gets past the test above, so qs is set by one parser only.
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
                         "positive integer (1 only with FROM = TO), got \""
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
    // Zero is allowed and means every edge; only a negative K is refused.
    if (line.has("importance") && line.options.importanceTop < 0) {
        std::cout << "The number of edges (--importance=K) must be a positive integer, or none for every edge, got "
                  << line.options.importanceTop << std::endl;
        return 1;
    }
    // One computation, written once: options that would repeat it, trace it or share it out are refused
    // rather than ignored.
    if (processes > 1) {
        std::cout << "Curves, the polynomial and importances run in one process: run them without mpirun" << std::endl;
        return 1;
    }
    // An explicit --rep of 1 is accepted, since it asks for what the run does anyway.
    if (line.has("rep") && line.options.replications != 1) {
        std::cout << "Curves, the polynomial and importances make one run: give no --rep (repeat with other --seed "
                     "values instead)"
                  << std::endl;
        return 1;
    }
    if (line.has("trace")) {
        std::cout << "Curves, the polynomial and importances write no convergence trace: give no --trace" << std::endl;
        return 1;
    }
    // The polynomial and dominant cuts are always exact; a curve or an importance is exact only
    // with --exact.
    const bool exact = line.has("exact") || line.has("polynomial") || line.has("dominant-cuts");
    // An explicit --threads 1 is accepted.
    if (exact && line.has("threads") && line.options.threads != 1) {
        std::cout << "Exact curves, the polynomial and exact importances run on one thread: give no --threads "
                     "(it applies to estimated curves and importances)"
                  << std::endl;
        return 1;
    }
    // The limit's refusal is looked up in every run but is acted on only for an exact one.
    if (const std::optional<std::string> refusal = exactLimitRefusal(line.options.exactLimit); exact && refusal) {
        std::cout << *refusal << std::endl;
        return 1;
    }
    if (!exact) {
        if (const std::optional<std::string> refusal = samplingRefusal(line, 1)) {
            std::cout << *refusal << std::endl;
            return 1;
        }
        // Estimates take a fixed sample size with algorithm 1: a time limit or an error target is
        // refused.
        if (line.options.algorithm != 1 || line.timeLimited() || line.target()) {
            std::cout << "Curves and importances are estimated by Lomonosov's Turnip with a sample size: give "
                         "--algorithm 1 and --N (or --exact)"
                      << std::endl;
            return 1;
        }
    }
    // The banner appears only in text output, so CSV and JSON output hold nothing but records.
    if (format == OutputFormat::Text) {
        if (line.has("dominant-cuts")) {
            printStarred("Starting dominant cuts");
        } else {
            // A curve is named first because qs is set exactly when --q-range or --q-values was
            // given.
            std::string what = qs                       ? "unreliability curve"
                               : line.has("polynomial") ? "reliability polynomial"
                                                        : "edge importance";
            printStarred("Starting " + std::string(exact ? "exact " : "estimated ") + what);
        }
    }
    // A curve sets every q itself: a file without probabilities is read with one lent to every edge, which
    // makes all the exponents a_e one.
    NetworkInput read = qs ? readLendingProbabilities(line.options.problem, input) : readNetwork(line.options.problem, input);
    // Reader warnings go to standard error, so they never mix with the results.
    for (const std::string& warning : read.warnings) std::cerr << warning << std::endl;
    // The --fail and --work edges are applied to read here, before any run; conditionedRecord
    // later reads them back from read.
    conditionNetwork(line, read);
    // A signal fires the run's stop token: an exact computation then ends with no answer, an estimated
    // one writes what it has sampled; both end with the signal's status.
    try {
        int status = 0;
        // Importance is the case left when no curve, polynomial or dominant cuts was asked for.
        if (qs)
            status = curveRun(line, read, *qs, format);
        else if (line.has("polynomial"))
            status = polynomialRun(line, read, format);
        else if (line.has("dominant-cuts"))
            status = dominantCutsRun(line, read, format);
        else
            status = importanceRun(line, read, format);
        // An estimated run that a signal stopped has still written its rows, yet it ends with 128
        // plus the signal; SIGINT (2) gives 130, as a shell would report.
        if (status == 0 && stopSignal() != 0) return 128 + stopSignal();
        return status;
    } catch (const ExactLimitError& error) {
        // An exact computation that goes past --exact-limit writes the limit's message to standard
        // output and ends with status 1.
        std::cout << exactLimitMessage(error) << std::endl;
        return 1;
    } catch (const Interrupted&) {
        // An exact computation has no partial answer; the line says why there is none, as --exact's does.
        const std::string what = qs                       ? "curve was"
                                 : line.has("polynomial") ? "reliability polynomial was"
                                                          : "importances were";
        // Nothing was written for the result, so standard error says why; the exit status follows
        // the same 128-plus-signal rule.
        std::cerr << "Interrupted by signal " << stopSignal() << ": the exact " << what << " not computed" << std::endl;
        return 128 + stopSignal();
    }
}

}  // namespace tarnwick
