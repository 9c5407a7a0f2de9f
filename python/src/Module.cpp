// The compiled half of the Python package: networks in (files through the library's readers, arrays
// through networkFromData), estimates and exact values out, as dicts whose keys are the fields of the
// command line's JSON record. The package's Python half (python/tarnwick) turns graphs into arrays,
// dicts into Result objects, and documents the calls.
//
// Errors keep the command line's words and become the Python exceptions a caller expects: a file that
// cannot be opened FileNotFoundError, a bad file or bad options ValueError, a computation that cannot
// fit in memory MemoryError.

#include "Runner.h"

#include "tarnwick/Curve.h"
#include "tarnwick/DominantCuts.h"
#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "tarnwick/Fields.h"
#include "tarnwick/Importance.h"
#include "tarnwick/Memory.h"
#include "tarnwick/NetworkData.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Polynomial.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace tarnwick::python {

namespace {

// Sets the Python error indicator and then throws error_already_set, so pybind11 hands that exact
// exception and message to the caller; being noreturn lets callers such as algorithmKeyed end
// without a return statement.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// JSON has no not-a-number: a value that does not exist is null there and None here.
py::object number(double value) { return std::isfinite(value) ? py::object(py::float_(value)) : py::none(); }

// A present value is cast to its Python counterpart and an empty one becomes None; headOf uses
// this for the seed, where no seed means None.
template <class T>
py::object optional(const std::optional<T>& value) {
    return value ? py::cast(*value) : py::none();
}

// A library field as a Python value: null is None, and so is a number that is not finite (as in JSON).
py::object valueOf(const FieldValue& value) {
    // Each alternative of FieldValue is handled at compile time: the empty state becomes None,
    // doubles go through number so NaN and infinities become None, and every other alternative is
    // left to pybind11's own cast.
    return std::visit(
        [](const auto& v) -> py::object {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return py::none();
            } else if constexpr (std::is_same_v<T, double>) {
                return number(v);
            } else {
                return py::cast(v);
            }
        },
        value);
}

// The library's fields of a result, under their names, in their order: the command line's JSON record.
py::dict dictOf(const Fields& fields) {
    // Python dicts keep insertion order, so the keys come out in the order of the library's
    // fields; a repeated name would keep its first position but take the later value.
    py::dict d;
    for (const Field& field : fields) d[py::str(field.name)] = valueOf(field.value);
    return d;
}

// Only the names, in order and with any repeats kept; module initialisation uses it to publish
// each record's field list.
std::vector<std::string> namesOf(const Fields& fields) {
    std::vector<std::string> names;
    for (const Field& field : fields) names.push_back(field.name);
    return names;
}

// Maps the Python keyword values onto InputOptions for the library's reader; only the format name
// is checked here, everything else is left to readNetwork.
NetworkInput readFile(const std::string& path, const std::optional<std::string>& format, std::optional<double> p,
                      std::optional<double> q, const std::string& pAttribute, const std::string& qAttribute,
                      bool failureProbabilities, const std::vector<std::string>& terminals, bool allTerminal) {
    InputOptions options;
    if (format) {
        options.format = parseInputFormat(*format);
        // parseInputFormat gives an empty optional for an unknown name; the InputOptionError
        // thrown then becomes ValueError through the module's translator, before any file is
        // opened. A None format leaves the choice to the reader.
        if (!options.format) {
            throw InputOptionError("Error in input options: --input-format \"" + *format +
                                   "\" is not a format; expected graphml, gml, edgelist or tarnwick");
        }
    }
    options.p = p;
    options.q = q;
    options.pAttribute = pAttribute;
    options.qAttribute = qAttribute;
    options.failureProbabilities = failureProbabilities;
    options.terminals = terminals;
    options.allTerminal = allTerminal;
    // The GIL is released only for the read itself, once every argument is already a C++ value, so
    // other Python threads keep running while a large file is parsed; the guard is destroyed and
    // the GIL retaken before pybind11 converts the returned NetworkInput.
    py::gil_scoped_release release;
    return readNetwork(path, options);
}

using IndexArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using ValueArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Builds NetworkData from NumPy arrays. forcecast converts any numeric dtype to int64 or double
// and c_style makes the data contiguous row-major, so the direct indexing and data() below see the
// values in row order. Checks run in order: shape, node count, names, endpoints, values,
// terminals; networkFromData then does the rest.
NetworkInput fromArrays(std::int64_t nodeCount, std::optional<std::vector<std::string>> names, const IndexArray& edges,
                        const std::optional<ValueArray>& values, bool failure, const std::string& valueName,
                        const std::vector<std::int64_t>& terminals, bool allTerminal, std::optional<double> p,
                        std::optional<double> q, const std::string& source, bool directed) {
    // An empty (0, 2) array passes, giving m = 0 and a network without edges.
    if (edges.ndim() != 2 || edges.shape(1) != 2) raise(PyExc_ValueError, "edges must be an (m, 2) array of node indices");
    const std::size_t m = static_cast<std::size_t>(edges.shape(0));
    // The bound keeps every 1-based index within int, which checked returns: with nodeCount = 2^31
    // - 1 the largest index 2^31 - 2 becomes 2^31 - 1, the largest int.
    if (nodeCount < 0 || nodeCount >= (std::int64_t{1} << 31)) raise(PyExc_ValueError, "too many nodes");
    NetworkData data;
    if (names) {
        // Given names must match the node count one for one; they are moved in, not copied.
        if (names->size() != static_cast<std::size_t>(nodeCount)) raise(PyExc_ValueError, "one name per node expected");
        data.nodeNames = std::move(*names);
    } else {
        data.nodeNames.reserve(static_cast<std::size_t>(nodeCount));
        // Without names, each node is named by its Python index, so node 0 is "0" and node 4 is
        // "4".
        for (std::int64_t v = 0; v < nodeCount; ++v) data.nodeNames.push_back(std::to_string(v));
    }
    // Python counts from 0, the library from 1.
    auto checked = [&](std::int64_t index, const std::string& what) {
        // The message quotes the caller's 0-based index and range: with nodeCount 3 and index 5 it
        // reads "... 5 is not a node; expected a node index in 0..2".
        if (index < 0 || index >= nodeCount) {
            raise(PyExc_ValueError, "Error in network " + source + ": " + what + " " + std::to_string(index) +
                                        " is not a node; expected a node index in 0.." + std::to_string(nodeCount - 1));
        }
        // For example, Python node 4 becomes library node 5.
        return static_cast<int>(index + 1);
    };
    // The shape was verified above, so the unchecked view reads rows without a bounds check on
    // each access.
    const auto ends = edges.unchecked<2>();
    data.edges.reserve(m);
    for (std::size_t e = 0; e < m; ++e) {
        // Edges are numbered from 1 in messages, as the library counts them: the third row is
        // "edge 3 endpoint".
        const std::string what = "edge " + std::to_string(e + 1) + " endpoint";
        data.edges.emplace_back(checked(ends(e, 0), what), checked(ends(e, 1), what));
    }
    if (values) {
        // Values are optional, but when given there must be exactly one per edge; they are copied
        // into the library's vector.
        if (values->ndim() != 1 || static_cast<std::size_t>(values->shape(0)) != m) {
            raise(PyExc_ValueError, "the probabilities must be an (m,) array, one per edge");
        }
        const double* begin = values->data();
        data.values.assign(begin, begin + m);
    }
    // Whether the values are failure or working probabilities is recorded with them, as is the
    // name they are reported under.
    data.failureProbabilities = failure;
    data.valueName = valueName;
    data.directed = directed;
    // Terminals pass the same range check and shift to 1-based; repeats are passed on as given.
    for (std::int64_t t : terminals) data.terminals.push_back(checked(t, "terminal"));
    // Only p, q and all_terminal concern arrays; format and attribute names apply to files alone
    // and stay unset.
    InputOptions options;
    options.p = p;
    options.q = q;
    options.allTerminal = allTerminal;
    return networkFromData(std::move(data), options, source);
}

// A snapshot of a running estimate for the caller's progress function; relative error is turned
// into percent, so 0.0123 becomes 1.23.
py::dict progressDict(const RunProgress& p) {
    py::dict d;
    d["samples"] = p.count;
    d["estimate"] = number(p.mean);
    d["relative_error_percent"] = number(100.0 * p.relativeError);
    d["elapsed_seconds"] = p.elapsedSeconds;
    // A negative fraction stands for an unknown share of work done and is reported as None.
    d["fraction_done"] = p.fractionDone >= 0.0 ? number(p.fractionDone) : py::none();
    // Generalized splitting's pilot: the last level it set (0 before the first), None once it is done.
    d["pilot_level"] = p.pilot ? py::object(py::float_(p.pilotLevel)) : py::none();
    return d;
}

// The row of the algorithm table that records name by this key.
const AlgorithmInfo& algorithmKeyed(const std::string& key) {
    // A linear scan of the algorithm table by its key; the first row whose key matches is
    // returned.
    for (const AlgorithmInfo& info : algorithmTable()) {
        if (info.key == key) return info;
    }
    raise(PyExc_ValueError, "Unknown algorithm");
}

// Validates the arguments, fills EstimateSettings, lets the library refuse them, prepares the
// network without the GIL, checks the Split Turnip's memory, samples on a worker thread while
// feeding progress, and finally turns a RunRecord into the dict.
py::dict estimateNetwork(const NetworkInput& read, const std::string& algorithmName, std::optional<std::int64_t> samples,
                         std::optional<int> budget, std::optional<double> timeLimit,
                         std::optional<double> targetPercent, std::optional<std::uint64_t> seed, long long replication,
                         int threads, bool reduce, bool returnPartial, const py::object& progress,
                         std::optional<bool> cutVariate, std::optional<double> cutWeightMargin,
                         std::optional<double> rho, std::optional<int> sweeps) {
    const AlgorithmInfo& info = algorithmKeyed(algorithmName);
    // The caller counts replications from 1; settings hold them from 0, so replication 1 becomes 0
    // below.
    if (replication < 1) raise(PyExc_ValueError, "replication counts from 1");
    const bool splitTurnip = info.algorithm == Algorithm::SplitTurnip;
    const bool turnip = info.algorithm == Algorithm::Turnip;
    // Without a budget, algorithms that use a rarity (generalized splitting) take the splitting
    // default and all others the general default.
    const int B = budget.value_or(info.usesRarity ? kDefaultSplittingBudget : kDefaultBudget);
    if ((rho || sweeps) && !info.usesRarity) {
        raise(PyExc_ValueError, "rho and sweeps shape the levels and moves of generalized splitting; they have no effect here");
    }
    // Rejects NaN (which fails the comparison), infinities and negatives; the value is printed in
    // the message as given.
    if (cutWeightMargin && !(std::isfinite(*cutWeightMargin) && *cutWeightMargin >= 0.0)) {
        std::ostringstream message;
        message << "cut_weight_margin must be a non-negative number, got " << *cutWeightMargin;
        raise(PyExc_ValueError, message.str());
    }

    EstimateSettings settings;
    if (cutVariate) settings.cutVariate.enabled = *cutVariate;
    // With cut_variate left as None the settings' own default decides whether the variate is on,
    // and a margin is refused unless that leaves it on for the Turnip.
    if (cutWeightMargin && (!turnip || !settings.cutVariate.enabled)) {
        raise(PyExc_ValueError, "cut_weight_margin shapes the control variate of the Turnip; it has no effect here");
    }
    settings.algorithm = info.algorithm;
    settings.samples = samples;
    settings.timeLimit = timeLimit;
    // A target given in percent becomes a fraction: 5 becomes 0.05.
    if (targetPercent) settings.targetRelativeError = *targetPercent / 100.0;
    settings.budget = B;
    if (rho) settings.rarity = *rho;
    if (sweeps) settings.sweeps = *sweeps;
    settings.seed = seed;
    settings.replication = static_cast<std::uint64_t>(replication - 1);
    settings.threads = threads;
    // The library's refusal of the settings, in the command line's words, before anything is prepared.
    if (auto refusal = settingsRefusal(settings)) raise(PyExc_ValueError, *refusal);
    // Threads are resolved only after the library's check, so the check sees the caller's value;
    // the resolved count is the one used for the run, the memory check and the record.
    settings.threads = threadsFor(threads);
    // The margin is written only when given, so otherwise the settings keep their default margin.
    if (cutWeightMargin) settings.cutVariate.margin = *cutWeightMargin;

    // Held in an optional because it is built inside the block that releases the GIL and used
    // after it.
    std::optional<PreparedNetwork> network;
    {
        py::gil_scoped_release release;
        network.emplace(prepareNetwork(read.graph, read.terminals, reduce));
    }
    if (splitTurnip) {
        // Checked after preparation, with the prepared network, the budget and the resolved thread
        // count, so a run too large for memory is refused as MemoryError before any sampling.
        if (auto refusal = splitTurnipMemoryRefusal(*network, B, settings.threads)) raise(PyExc_MemoryError, *refusal);
    }

    // The library's callback runs on the worker thread and only stores the latest report in the
    // slot; everySlice runs on this thread with the GIL held and is the only place the Python
    // function is called. Both lambdas capture locals by reference and are used only within
    // runWithoutGil.
    ProgressSlot slot;
    std::function<void()> everySlice;
    if (!progress.is_none()) {
        settings.progress = [&slot](const RunProgress& p) { slot.put(p); };
        everySlice = [&slot, &progress] {
            if (auto p = slot.take()) progress(progressDict(*p));
        };
    }
    WaitOutcome outcome;
    const std::optional<EstimateResult> result = runWithoutGil<EstimateResult>(
        [&] { return estimate(*network, settings); }, settings.stop, everySlice, outcome);
    // Whatever ended the run is rethrown unless the caller asked for partial results, it was a
    // KeyboardInterrupt, and a result exists; in that case the partial result is reported and its
    // stopped flag fills "interrupted".
    if (outcome.raised && !(returnPartial && outcome.interruptedByKeyboard() && result)) throw *outcome.raised;

    RunRecord r;
    r.algorithm = algorithmName;
    r.replication = static_cast<int>(replication);
    r.seed = seed;
    r.estimate = result->estimate;
    r.standardError = result->standardError;
    r.relativeError = result->relativeError;
    r.interval = result->interval95;
    r.samples = result->samples;
    // Only algorithms that use a budget record it; for the others the field stays unset and
    // becomes None.
    if (info.usesBudget) r.budget = B;
    r.threads = settings.threads;
    r.timeLimit = timeLimit;
    r.cpuSeconds = result->cpuSeconds;
    r.elapsedSeconds = result->elapsedSeconds;
    r.read = countsOf(read.graph, read.terminals);
    r.prepared = {result->prepared.nodes, result->prepared.edges, result->prepared.terminals};
    r.exact = result->exact;
    r.targetPercent = targetPercent;
    r.targetMet = result->targetMet;
    // Statistical checks are recorded only for sampled results; an exact result leaves them unset.
    if (!result->exact) r.checks = result->checks;
    // Whether the cut variate was on is a Turnip field only.
    if (turnip) r.cutVariateOn = settings.cutVariate.enabled;
    r.cutVariate = result->cutVariate;
    r.reliability = result->reliability;
    r.failedEdges = edgeNumbersText(read.failedEdges);
    r.workingEdges = edgeNumbersText(read.workingEdges);
    if (result->splitting) {
        const SplittingSummary& s = *result->splitting;
        // The rarity recorded is the one in the settings: rho when given, otherwise the settings'
        // default.
        r.splitting = SplittingFields{settings.rarity, s.levels, s.passageFractions, s.pilotCpuSeconds};
    }
    // interrupted and warnings are added after the library's fields, so they are the last keys.
    py::dict d = dictOf(fieldsOf(r));
    d["interrupted"] = result->stopped;
    // The command line's warning on standard error, in its words, for Python's warnings.
    py::list warnings;
    // The reliability warning appears only for a sampled result whose reliability is shown and
    // whose own checks failed; the warning for the unreliability below is separate, so both can
    // appear.
    if (!result->exact && result->reliabilityShown() && !result->reliability->checks.passed()) {
        warnings.append("the interval of the reliability may be too narrow: " + result->reliability->checks.failures());
    }
    if (!result->exact && !result->checks.passed()) {
        warnings.append("the interval may be too narrow: " + result->checks.failures());
    }
    d["warnings"] = warnings;
    return d;
}

// Preparation and the exact computation both run on the worker thread; the stop token is local and
// there is no progress function, so the run can only be stopped from the waiting side.
py::dict exactNetwork(const NetworkInput& read, long long stateLimit, bool reduce) {
    // The state limit is refused before any work starts, in the library's words.
    if (auto refusal = exactLimitRefusal(stateLimit)) raise(PyExc_ValueError, *refusal);
    // Wall time is taken on the monotonic clock and spans preparation as well as the computation.
    const auto wallStart = std::chrono::steady_clock::now();
    StopToken stop;
    std::optional<PreparedNetwork> network;
    WaitOutcome outcome;
    const std::optional<ExactResult> result = runWithoutGil<ExactResult>(
        [&] {
            network.emplace(prepareNetwork(read.graph, read.terminals, reduce));
            return exactUnreliability(*network, static_cast<std::size_t>(stateLimit), stop);
        },
        stop, {}, outcome);
    // An exact run has no partial result: anything raised, KeyboardInterrupt included, is
    // rethrown.
    if (outcome.raised) throw *outcome.raised;

    RunRecord r;
    r.algorithm = "exact";
    r.estimate = result->unreliability;
    r.cpuSeconds = result->cpuSeconds;
    r.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    r.read = countsOf(read.graph, read.terminals);
    // The network was built on the worker thread; it is read only after runWithoutGil has
    // returned.
    const NetworkSummary prepared = summaryOf(*network);
    r.prepared = {prepared.nodes, prepared.edges, prepared.terminals};
    r.exact = true;
    r.frontierWidth = result->frontierWidth;
    r.failedEdges = edgeNumbersText(read.failedEdges);
    r.workingEdges = edgeNumbersText(read.workingEdges);
    py::dict d = dictOf(fieldsOf(r));
    // Always false here, since any interruption has already been rethrown above.
    d["interrupted"] = false;
    d["warnings"] = py::list();
    return d;
}

// Runs work() on its own thread as runWithoutGil does, with the caller's progress function fed from the
// settings' progress callback; returns its result, or rethrows what ended it (a KeyboardInterrupt that
// stopped a sampled run is returned as the run's partial result when the caller asked for it).
template <class T, class Settings>
T runStoppable(Settings& settings, const py::object& progress, bool returnPartial, const std::function<T()>& work) {
    ProgressSlot slot;
    std::function<void()> everySlice;
    if (!progress.is_none()) {
        // Settings must have progress and stop members; the slot and the lambdas live in this
        // frame, which outlasts the run.
        settings.progress = [&slot](const RunProgress& p) { slot.put(p); };
        everySlice = [&slot, &progress] {
            if (auto p = slot.take()) progress(progressDict(*p));
        };
    }
    WaitOutcome outcome;
    std::optional<T> result = runWithoutGil<T>(work, settings.stop, everySlice, outcome);
    if (outcome.raised && !(returnPartial && outcome.interruptedByKeyboard() && result)) throw *outcome.raised;
    return std::move(*result);
}

// A row of a conditioned network carries the edges it is conditioned on, as the command line's rows do.
Fields conditioned(Fields fields, const NetworkInput& read) {
    // withConditionFields adds the fields naming the edges held failed and working to the row.
    return withConditionFields(std::move(fields), read.failedEdges, read.workingEdges);
}

// Checks of no sample are no checks: a tally that was not judged, or drew nothing, says nothing.
bool judged(const TallyChecks& checks) { return checks.samples > 0; }

// Three-valued: None for a tally that drew nothing, otherwise whether its checks passed.
py::object checksPassed(const TallyChecks& checks) {
    return judged(checks) ? py::object(py::bool_(checks.passed())) : py::none();
}

// The settings a curve and an importance run share (CurveSettings and ImportanceSettings have the same
// fields for them), checked by the library in its words; threads resolved after the check, as the
// command line resolves them.
template <class Settings>
void setSampling(Settings& settings, bool exact, long long exactLimit, std::optional<std::int64_t> samples,
                 std::optional<std::uint64_t> seed, long long replication, int threads) {
    // The exact limit is stored as size_t and the replication counted from 0; samples are written
    // only when given, so the settings' default count stays otherwise.
    settings.exact = exact;
    settings.exactLimit = static_cast<std::size_t>(exactLimit);
    if (samples) settings.samples = *samples;
    settings.seed = seed;
    settings.replication = static_cast<std::uint64_t>(replication - 1);
    settings.threads = threads;
    if (auto refusal = settingsRefusal(settings)) raise(PyExc_ValueError, *refusal);
    settings.threads = threadsFor(threads);
}

// The first keys of a curve's or an importance run's dict: how it was computed.
template <class Result>
py::dict headOf(const Result& result, bool exact, std::optional<std::uint64_t> seed, long long replication,
                int threads) {
    // An exact run reports algorithm "exact", no seed, no samples and one thread; a sampled one
    // reports "turnip" with the resolved thread count. The "exact" key comes from the result's own
    // flag, the others from the requested one.
    py::dict d;
    d["algorithm"] = exact ? "exact" : "turnip";
    d["seed"] = exact ? py::none() : optional(seed);
    d["replication"] = replication;
    d["samples"] = exact ? py::none() : py::cast(result.samples);
    d["threads"] = exact ? 1 : threads;
    d["exact"] = result.exact;
    return d;
}

// The q values are moved into the settings and the curve is computed on the unprepared graph,
// unlike estimate and exact, which prepare it here first.
py::dict curveNetwork(const NetworkInput& read, std::vector<double> qs, bool exact, std::optional<std::int64_t> samples,
                      std::optional<std::uint64_t> seed, long long replication, int threads, long long exactLimit,
                      bool returnPartial, const py::object& progress) {
    if (replication < 1) raise(PyExc_ValueError, "replication counts from 1");
    if (auto refusal = exactLimitRefusal(exactLimit)) raise(PyExc_ValueError, *refusal);
    CurveSettings settings;
    settings.q = std::move(qs);
    setSampling(settings, exact, exactLimit, samples, seed, replication, threads);
    const CurveResult result = runStoppable<CurveResult>(
        settings, progress, returnPartial, [&] { return unreliabilityCurve(read.graph, read.terminals, settings); });

    py::dict d = headOf(result, exact, seed, replication, settings.threads);
    d["reference_q"] = result.referenceQ;
    d["frontier_width"] = exact ? py::cast(result.frontierWidth) : py::none();
    d["cpu_seconds"] = number(result.cpuSeconds);
    d["elapsed_seconds"] = number(result.elapsedSeconds);
    d["interrupted"] = result.stopped;
    // The rows of the command line's --q-range records, and each point's checks beside them.
    py::list rows, passed, warnings;
    // rows, statistical_checks_passed and warnings stay parallel to the curve's points; an exact
    // curve gives None for every check.
    for (std::size_t t = 0; t < result.points.size(); ++t) {
        const CurvePoint& point = result.points[t];
        rows.append(dictOf(conditioned(curveFields(result, t, seed), read)));
        passed.append(exact ? py::none() : checksPassed(point.checks));
        if (!exact && judged(point.checks) && !point.checks.passed()) {
            std::ostringstream q;
            // The stream's default formatting prints q with six significant digits, so 0.001 shows
            // as "0.001".
            q << point.q;
            warnings.append("the interval may be too narrow at q = " + q.str() + ": " + point.checks.failures());
        }
    }
    d["rows"] = rows;
    d["statistical_checks_passed"] = passed;
    d["warnings"] = warnings;
    return d;
}

// No progress function and no partial result: the run either completes or its exception is
// rethrown.
py::dict polynomialNetwork(const NetworkInput& read, long long exactLimit) {
    if (auto refusal = exactLimitRefusal(exactLimit)) raise(PyExc_ValueError, *refusal);
    PolynomialSettings settings;
    settings.exactLimit = static_cast<std::size_t>(exactLimit);
    WaitOutcome outcome;
    const std::optional<PolynomialResult> result = runWithoutGil<PolynomialResult>(
        [&] { return reliabilityPolynomial(read.graph, read.terminals, settings); }, settings.stop, {}, outcome);
    if (outcome.raised) throw *outcome.raised;
    // The command line's --polynomial rows, the counts (decimal text there) as Python's ints, which hold
    // every count exactly (they reach 2^m).
    const py::object integer = py::module_::import("builtins").attr("int");
    py::list rows;
    for (std::size_t i = 0; i < result->failureSets.size(); ++i) {
        py::dict row = dictOf(polynomialFields(*result, i));
        row["failure_sets"] = integer(row["failure_sets"]);
        rows.append(row);
    }
    py::dict d;
    d["rows"] = rows;
    d["frontier_width"] = result->frontierWidth;
    d["cpu_seconds"] = number(result->cpuSeconds);
    d["elapsed_seconds"] = number(result->elapsedSeconds);
    return d;
}

py::dict importanceNetwork(const NetworkInput& read, bool exact, std::optional<std::int64_t> top,
                           std::optional<std::int64_t> samples, std::optional<std::uint64_t> seed, long long replication,
                           int threads, long long exactLimit, bool returnPartial, const py::object& progress) {
    if (replication < 1) raise(PyExc_ValueError, "replication counts from 1");
    if (auto refusal = exactLimitRefusal(exactLimit)) raise(PyExc_ValueError, *refusal);
    // Zero and negative values are refused; with top as None the settings keep their default.
    if (top && *top < 1) raise(PyExc_ValueError, "top must be a positive number of edges, got " + std::to_string(*top));
    ImportanceSettings settings;
    if (top) settings.top = static_cast<std::size_t>(*top);
    setSampling(settings, exact, exactLimit, samples, seed, replication, threads);
    const ImportanceResult result = runStoppable<ImportanceResult>(
        settings, progress, returnPartial, [&] { return edgeImportance(read.graph, read.terminals, settings); });

    py::dict d = headOf(result, exact, seed, replication, settings.threads);
    d["unreliability"] = number(result.unreliability);
    d["unreliability_standard_error"] = number(result.unreliabilityError);
    d["frontier_width"] = exact ? py::cast(result.frontierWidth) : py::none();
    d["statistical_checks_passed"] = exact ? py::none() : checksPassed(result.checks);
    d["cpu_seconds"] = number(result.cpuSeconds);
    d["elapsed_seconds"] = number(result.elapsedSeconds);
    d["interrupted"] = result.stopped;
    py::list edges, warnings;
    for (std::size_t k = 0; k < result.edges.size(); ++k) {
        // Each row names its edge through the network's node names and edge ids, then gains the
        // conditioning fields.
        edges.append(dictOf(conditioned(importanceFields(result, k, read.graph, read.nodeNames, read.edgeIds), read)));
    }
    if (!exact && judged(result.checks) && !result.checks.passed()) {
        warnings.append("the interval may be too narrow: " + result.checks.failures());
    }
    d["rows"] = edges;
    d["warnings"] = warnings;
    return d;
}

// The command line's --dominant-cuts records: the cuts, and U exactly where the frontier program can (the
// shares are None where it cannot).
py::dict dominantCutsNetwork(const NetworkInput& read, long long count, long long exactLimit) {
    // Both the cut count and the exact limit are refused, in the library's words, before the
    // worker starts.
    if (auto refusal = dominantCutsRefusal(count)) raise(PyExc_ValueError, *refusal);
    if (auto refusal = exactLimitRefusal(exactLimit)) raise(PyExc_ValueError, *refusal);
    StopToken stop;
    WaitOutcome outcome;
    const std::optional<DominantCutsReport> report = runWithoutGil<DominantCutsReport>(
        [&] {
            return dominantCutsReport(read.graph, read.terminals, static_cast<std::size_t>(count),
                                      static_cast<std::size_t>(exactLimit), stop);
        },
        stop, {}, outcome);
    if (outcome.raised) throw *outcome.raised;
    py::list rows;
    for (std::size_t k = 0; k < report->cuts.size(); ++k)
        rows.append(dictOf(conditioned(dominantCutFields(*report, k, read.graph, read.nodeNames, read.edgeIds), read)));
    py::dict d;
    d["rows"] = rows;
    // None when the report has no exact unreliability; the probability sum is always given.
    d["unreliability"] = report->unreliability ? number(*report->unreliability) : py::none();
    d["probability_sum"] = report->probabilitySum;
    d["cpu_seconds"] = report->cpuSeconds;
    d["warnings"] = py::list();
    return d;
}

// A one-dimensional array of the vector's length with its values copied in; an empty vector gives
// an empty array.
template <class T>
py::array_t<T> arrayOf(std::vector<T> values) {
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

}  // namespace

}  // namespace tarnwick::python

// Module initialisation: the exception translator, the Network class, the functions the Python
// half calls, and constants naming each record's fields and the defaults.
PYBIND11_MODULE(_tarnwick, m) {
    using namespace tarnwick;
    using namespace tarnwick::python;
    m.doc() = "The compiled part of the tarnwick package; use the functions of tarnwick itself.";

    // Exceptions of types not caught here leave this translator untranslated, and pybind11 then
    // tries its other translators.
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const ProblemFileError& error) {
            // The reader's one refusal that is not about the file's contents.
            PyErr_SetString(error.endsLine() ? PyExc_ValueError : PyExc_FileNotFoundError, error.what());
        } catch (const InputOptionError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const ExactLimitError& error) {
            // Running out of the state limit reads as MemoryError, with the library's message for
            // that limit.
            PyErr_SetString(PyExc_MemoryError, exactLimitMessage(error).c_str());
        } catch (const std::bad_alloc&) {
            PyErr_SetString(PyExc_MemoryError, "Not enough memory for this run");
        }
    });

    // Each property is recomputed on access from the stored network and returns a new Python
    // object, so changing it does not change the network.
    py::class_<NetworkInput>(m, "Network", "A network as read or converted: nodes 0..n-1, edges, terminals.")
        .def_property_readonly("node_names", [](const NetworkInput& n) { return n.nodeNames; })
        .def_property_readonly("edges",
                               [](const NetworkInput& n) {
                                   const auto& edges = n.graph.getEdges();
                                   py::array_t<std::int64_t> array({static_cast<py::ssize_t>(edges.size()), py::ssize_t{2}});
                                   auto out = array.mutable_unchecked<2>();
                                   for (std::size_t e = 0; e < edges.size(); ++e) {
                                       // Library endpoints are 1-based, so an edge (1, 2) is shown
                                       // as (0, 1).
                                       out(e, 0) = edges[e].first - 1;
                                       out(e, 1) = edges[e].second - 1;
                                   }
                                   return array;
                               })
        .def_property_readonly("q",
                               [](const NetworkInput& n) {
                                   std::vector<double> q(n.graph.getEdges().size());
                                   // The failure probability of each edge, in edge order, whatever
                                   // form the probabilities were given in.
                                   for (std::size_t e = 0; e < q.size(); ++e) q[e] = n.graph.failureProbability(e);
                                   return arrayOf(std::move(q));
                               })
        .def_property_readonly("terminals",
                               [](const NetworkInput& n) {
                                   std::vector<std::int64_t> t;
                                   // Library terminal 3 is shown as node 2.
                                   for (int id : n.terminals) t.push_back(id - 1);
                                   return t;
                               })
        .def_property_readonly("warnings", [](const NetworkInput& n) { return n.warnings; });

    // No argument has a default, so the Python half must pass every one, by these names.
    m.def("read_network", &readFile, py::arg("path"), py::arg("input_format"), py::arg("p"), py::arg("q"),
          py::arg("p_attribute"), py::arg("q_attribute"), py::arg("failure_probabilities"), py::arg("terminals"),
          py::arg("all_terminal"));
    m.def("network_from_arrays", &fromArrays, py::arg("node_count"), py::arg("node_names"), py::arg("edges"),
          py::arg("values"), py::arg("failure"), py::arg("value_name"), py::arg("terminals"), py::arg("all_terminal"),
          py::arg("p"), py::arg("q"), py::arg("source"), py::arg("directed"));
    m.def("estimate", &estimateNetwork, py::arg("network"), py::arg("algorithm"), py::arg("samples"),
          py::arg("budget"), py::arg("time_limit"), py::arg("target_relerr"), py::arg("seed"), py::arg("replication"),
          py::arg("threads"), py::arg("reduce"), py::arg("return_partial"), py::arg("progress"),
          py::arg("cut_variate"), py::arg("cut_weight_margin"), py::arg("rho"), py::arg("sweeps"));
    m.def("exact", &exactNetwork, py::arg("network"), py::arg("exact_limit"), py::arg("reduce"));
    m.def("curve", &curveNetwork, py::arg("network"), py::arg("q"), py::arg("exact"), py::arg("samples"),
          py::arg("seed"), py::arg("replication"), py::arg("threads"), py::arg("exact_limit"), py::arg("return_partial"),
          py::arg("progress"));
    m.def("dominant_cuts", &dominantCutsNetwork, py::arg("network"), py::arg("count"), py::arg("exact_limit"));
    // The network is copied first and the copy conditioned, so the caller's Network object is left
    // unchanged.
    m.def(
        "condition",
        [](const NetworkInput& network, const std::optional<std::vector<std::string>>& fail,
           const std::optional<std::vector<std::string>>& work) {
            NetworkInput conditioned = network;
            conditionOnEdges(conditioned, fail, work);
            return conditioned;
        },
        py::arg("network"), py::arg("fail"), py::arg("work"));
    m.def("polynomial", &polynomialNetwork, py::arg("network"), py::arg("exact_limit"));
    m.def("importance", &importanceNetwork, py::arg("network"), py::arg("exact"), py::arg("top"), py::arg("samples"),
          py::arg("seed"), py::arg("replication"), py::arg("threads"), py::arg("exact_limit"),
          py::arg("return_partial"), py::arg("progress"));
    m.def(
        "input_format_of",
        [](const std::string& path, const std::optional<std::string>& format) {
            // The array is indexed by the enumerator's integer value, so its order has to follow
            // the declaration of InputFormat.
            static const char* const names[] = {"tarnwick", "graphml", "gml", "edgelist"};
            // An unknown format name gives no format here rather than an error, and inputFormatFor
            // then decides from the path.
            const std::optional<InputFormat> given = format ? parseInputFormat(*format) : std::nullopt;
            return std::string(names[static_cast<int>(inputFormatFor(path, given))]);
        },
        py::arg("path"), py::arg("format"));
    m.def("available_threads", &availableThreads);
    m.def("split_name_list", &splitNameList, py::arg("list"));
    m.attr("__version__") = TARNWICK_VERSION;
    // The names of each result's fields, in their order, from the library's one list of them.
    m.attr("RESULT_FIELDS") = namesOf(fieldsOf(RunRecord()));
    {
        // The fields that only generalized splitting's records have, after all the others.
        RunRecord splitting;
        splitting.splitting = SplittingFields();
        std::vector<std::string> names = namesOf(fieldsOf(splitting));
        // The record with splitting fields lists all the default fields first, so dropping that
        // many leaves only the splitting ones: 30 default and 34 in all would leave the last 4.
        names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(fieldsOf(RunRecord()).size()));
        m.attr("SPLITTING_FIELDS") = names;
    }
    {
        // Each result below is built with a single entry only so that its field function can be
        // called at index 0; just the names are kept and the values thrown away.
        CurveResult curve;
        curve.points.resize(1);
        m.attr("CURVE_FIELDS") = namesOf(curveFields(curve, 0, std::nullopt));
        PolynomialResult polynomial;
        polynomial.failureSets = {"1"};
        m.attr("POLYNOMIAL_FIELDS") = namesOf(polynomialFields(polynomial, 0));
        ImportanceResult importance;
        importance.edges.resize(1);
        // A two-node, one-edge graph with failure probability 0.5 gives the importance and
        // dominant-cut field functions an edge to describe.
        const Graph graph({1, 2}, {{1, 2}}, {0.5});
        m.attr("IMPORTANCE_FIELDS") = namesOf(importanceFields(importance, 0, graph, {"1", "2"}));
        DominantCutsReport cuts;
        cuts.cuts.resize(1);
        m.attr("DOMINANT_CUT_FIELDS") = namesOf(dominantCutFields(cuts, 0, graph, {"1", "2"}));
    }
    // The library's defaults are exported so the Python half can use and document the same values.
    m.attr("DEFAULT_SAMPLES") = kDefaultSamples;
    m.attr("DEFAULT_BUDGET") = kDefaultBudget;
    m.attr("DEFAULT_SPLITTING_BUDGET") = kDefaultSplittingBudget;
    m.attr("DEFAULT_RHO") = kDefaultRarity;
    m.attr("DEFAULT_EXACT_LIMIT") = kDefaultExactStateLimit;
}
