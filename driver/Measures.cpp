// Curves, polynomial and importance on the command line. Each is computed on the network as read, not
// reduced: a series or parallel replacement is not of the form q^a, so it would not follow the curve,
// and importances belong to the edges the user named.

#include "driver/Measures.h"

#include "driver/StopSignal.h"
#include "output/Record.h"
#include "output/TextResult.h"
#include "tarnwick/Curve.h"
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
    // One point is both ends: FROM:TO:1 would have to drop one of them.
    if (!(from > 0.0 && from <= 1.0 && to > 0.0 && to <= 1.0 && count >= 1 && count <= 1000000)) return std::nullopt;
    if (count == 1 && from != to) return std::nullopt;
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

std::optional<std::uint64_t> seedOf(const CommandLine& line) {
    if (!line.has("seed")) return std::nullopt;
    return parseSeed(line.options.seedText);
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

// --- curves -------------------------------------------------------------------------------------

int curveRun(const CommandLine& line, const NetworkInput& read, const std::vector<double>& qs, OutputFormat format) {
    CurveSettings settings;
    settings.q = qs;
    settings.exact = line.has("exact");
    settings.exactLimit = static_cast<std::size_t>(line.options.exactLimit);
    settings.samples = line.options.N;
    settings.seed = seedOf(line);
    settings.threads = line.options.threads;
    settings.stop = signalStopToken();
    const CurveResult curve = unreliabilityCurve(read.graph, read.terminals, settings);
    const bool exact = curve.exact;
    // A row whose checks failed is printed as it is, with one line on standard error that says why its
    // interval may be too narrow.
    for (const CurvePoint& row : curve.points) {
        if (exact || row.checks.passed()) continue;
        std::cerr << "Warning: the interval may be too narrow: " << row.checks.failures() << " (q = " << row.q << ")"
                  << std::endl;
    }
    if (format == OutputFormat::Text) {
        if (exact) {
            std::cout << "q | Exact unreliability" << std::endl;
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
    bool header = false;
    for (std::size_t t = 0; t < curve.points.size(); ++t)
        writeRecord(format, recordOf(curveFields(curve, t, settings.seed)), header);
    return 0;
}

// --- the polynomial ---------------------------------------------------------------------------------

int polynomialRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    PolynomialSettings settings;
    settings.exactLimit = static_cast<std::size_t>(line.options.exactLimit);
    settings.stop = signalStopToken();
    const PolynomialResult polynomial = reliabilityPolynomial(read.graph, read.terminals, settings);
    const double cpuSeconds = polynomial.cpuSeconds;
    const std::size_t m = polynomial.edgeCount();
    if (format == OutputFormat::Text) {
        std::cout << "i | N_i, the number of sets of i failed edges (of m = " << m
                  << ") that separate the terminals" << std::endl;
        for (std::size_t i = 0; i <= m; ++i) std::cout << i << " " << polynomial.failureSets[i] << std::endl;
        // The file's own q, when every edge has the same one, gives U from the polynomial.
        if (const std::optional<double> q = commonFailureProbability(read.graph)) {
            std::cout << "Unreliability at q = " << *q << " | " << precise(polynomial.unreliability(*q)) << std::endl;
        }
        std::cout << "CPU time (sec) | " << roundedMilliseconds(cpuSeconds) << std::endl;
        return 0;
    }
    bool header = false;
    for (std::size_t i = 0; i <= m; ++i) writeRecord(format, recordOf(polynomialFields(polynomial, i)), header);
    return 0;
}

// --- importance -------------------------------------------------------------------------------------

int importanceRun(const CommandLine& line, const NetworkInput& read, OutputFormat format) {
    ImportanceSettings settings;
    settings.exact = line.has("exact");
    if (line.options.importanceTop > 0) settings.top = static_cast<std::size_t>(line.options.importanceTop);
    settings.exactLimit = static_cast<std::size_t>(line.options.exactLimit);
    settings.samples = line.options.N;
    settings.seed = seedOf(line);
    settings.threads = line.options.threads;
    settings.stop = signalStopToken();
    const ImportanceResult importance = edgeImportance(read.graph, read.terminals, settings);
    const bool exact = importance.exact;
    const std::vector<EdgeImportance>& rows = importance.edges;
    const double unreliability = importance.unreliability, unreliabilityError = importance.unreliabilityError;
    if (!exact && !importance.checks.passed()) {
        std::cerr << "Warning: the interval may be too narrow: " << importance.checks.failures() << std::endl;
    }
    const double cpuSeconds = importance.cpuSeconds;
    if (format == OutputFormat::Text) {
        std::cout << (exact ? "Exact unreliability | " : "Estimated unreliability | Standard error | ")
                  << precise(unreliability);
        if (!exact) std::cout << " " << unreliabilityError;
        std::cout << std::endl;
        if (exact)
            std::cout << "Rank | Edge | Birnbaum importance dU/dq_e | Criticality share q_e I_e / U" << std::endl;
        else
            std::cout << "Rank | Edge | Birnbaum importance dU/dq_e | Standard error | Criticality share | Standard error"
                      << std::endl;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const EdgeImportance& row = rows[k];
            std::cout << k + 1 << " " << edgeName(read.graph, read.nodeNames, row.edge) << " #" << row.edge + 1 << " " << row.birnbaum;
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
        writeRecord(format, recordOf(importanceFields(importance, k, read.graph, read.nodeNames)), header);
    return 0;
}

}  // namespace

bool asksForMeasures(const CommandLine& line) {
    return line.has("q-range") || line.has("polynomial") || line.has("importance");
}

int measureRun(const CommandLine& line, const InputOptions& input, OutputFormat format, int processes) {
    const int asked = static_cast<int>(line.has("q-range")) + static_cast<int>(line.has("polynomial")) +
                      static_cast<int>(line.has("importance"));
    if (asked > 1) {
        std::cout << "Give one of --q-range, --polynomial and --importance at a time" << std::endl;
        return 1;
    }
    std::optional<std::vector<double>> qs;
    if (line.has("q-range")) {
        qs = parseQRange(line.options.qRange);
        if (!qs) {
            std::cout << "The q range (--q-range) must be FROM:TO:COUNT with 0 < FROM <= 1, 0 < TO <= 1 and COUNT a "
                         "positive integer (1 only with FROM = TO), got \""
                      << line.options.qRange << "\"" << std::endl;
            return 1;
        }
    }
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
    const bool exact = line.has("exact") || line.has("polynomial");
    if (exact && line.has("threads") && line.options.threads != 1) {
        std::cout << "Exact curves, the polynomial and exact importances run on one thread: give no --threads "
                     "(it applies to estimated curves and importances)"
                  << std::endl;
        return 1;
    }
    if (const std::optional<std::string> refusal = exactLimitRefusal(line.options.exactLimit); exact && refusal) {
        std::cout << *refusal << std::endl;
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
    if (format == OutputFormat::Text) {
        std::string what = line.has("q-range")     ? "unreliability curve"
                           : line.has("polynomial") ? "reliability polynomial"
                                                    : "edge importance";
        printStarred("Starting " + std::string(exact ? "exact " : "estimated ") + what);
    }
    const NetworkInput read = readNetwork(line.options.problem, input);
    for (const std::string& warning : read.warnings) std::cerr << warning << std::endl;
    // A signal fires the run's stop token: an exact computation then ends with no answer, an estimated
    // one writes what it has sampled; both end with the signal's status.
    try {
        int status = 0;
        if (qs)
            status = curveRun(line, read, *qs, format);
        else if (line.has("polynomial"))
            status = polynomialRun(line, read, format);
        else
            status = importanceRun(line, read, format);
        if (status == 0 && stopSignal() != 0) return 128 + stopSignal();
        return status;
    } catch (const ExactLimitError& error) {
        std::cout << exactLimitMessage(error) << std::endl;
        return 1;
    } catch (const Interrupted&) {
        return 128 + stopSignal();
    }
}

}  // namespace tarnwick
