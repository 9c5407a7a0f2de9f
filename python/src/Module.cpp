// The compiled half of the Python package: networks in (files through the library's readers, arrays
// through networkFromData), estimates and exact values out, as dicts whose keys are the fields of the
// command line's JSON record. The package's Python half (python/tarnwick) turns graphs into arrays,
// dicts into Result objects, and documents the calls.
//
// Errors keep the command line's words and become the Python exceptions a caller expects: a file that
// cannot be opened FileNotFoundError, a bad file or bad options ValueError, a computation that cannot
// fit in memory MemoryError.

#include "Runner.h"

#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "tarnwick/Memory.h"
#include "tarnwick/NetworkData.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"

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
#include <vector>

namespace py = pybind11;

namespace tarnwick::python {

namespace {

[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// JSON has no not-a-number: a value that does not exist is null there and None here.
py::object number(double value) { return std::isfinite(value) ? py::object(py::float_(value)) : py::none(); }

template <class T>
py::object optional(const std::optional<T>& value) {
    return value ? py::cast(*value) : py::none();
}

std::size_t distinctCount(const std::vector<int>& terminals) {
    return std::set<int>(terminals.begin(), terminals.end()).size();
}

// The fields every record has, in the order of the command line's JSON record; the caller fills in
// the rest between them.
struct Record {
    std::string algorithm;
    long long replication = 1;
    std::optional<std::uint64_t> seed;
    double estimate = 0.0, standardError = 0.0, relativeError = 0.0;
    Interval interval;
    std::optional<std::int64_t> samples;
    std::optional<int> budget;
    int threads = 1;
    std::optional<double> timeLimit;
    double cpuSeconds = 0.0, elapsedSeconds = 0.0;
    const NetworkInput* read = nullptr;
    NetworkSummary prepared;
    bool exact = false;
    std::optional<int> frontierWidth;
    std::optional<double> targetPercent;
    bool targetMet = false;
    bool stopped = false;
    // The checks of whether the interval can be trusted; none for a value that needs no sampling.
    std::optional<TallyChecks> checks;
    std::optional<bool> cutVariateOn;
    std::optional<CutVariateSummary> cutVariate;
};

py::dict dictOf(const Record& r) {
    py::dict d;
    d["algorithm"] = r.algorithm;
    d["replication"] = r.replication;
    d["seed"] = optional(r.seed);
    d["estimate"] = number(r.estimate);
    d["standard_error"] = number(r.standardError);
    d["relative_error_percent"] = number(100.0 * r.relativeError);
    d["ci95_low"] = number(r.interval.low);
    d["ci95_high"] = number(r.interval.high);
    d["samples"] = optional(r.samples);
    d["budget"] = optional(r.budget);
    d["threads"] = r.threads;
    d["processes"] = 1;
    d["time_limit"] = r.timeLimit ? number(*r.timeLimit) : py::none();
    d["cpu_seconds"] = number(r.cpuSeconds);
    d["elapsed_seconds"] = number(r.elapsedSeconds);
    // relativeError^2 * CPU seconds: the relative variance of a run of one CPU second.
    d["work_normalised_relative_variance"] = number(r.relativeError * r.relativeError * r.cpuSeconds);
    d["nodes_read"] = r.read->graph.getNodes().size();
    d["edges_read"] = r.read->graph.getEdges().size();
    d["terminals_read"] = distinctCount(r.read->terminals);
    d["nodes_prepared"] = r.prepared.nodes;
    d["edges_prepared"] = r.prepared.edges;
    d["terminals_prepared"] = r.prepared.terminals;
    d["exact"] = r.exact;
    d["frontier_width"] = optional(r.frontierWidth);
    d["target_relative_error_percent"] = r.targetPercent ? number(*r.targetPercent) : py::none();
    d["target_met"] = r.targetPercent ? py::object(py::bool_(r.targetMet)) : py::none();
    d["variance_of_variance"] = r.checks ? number(r.checks->varianceOfVariance) : py::none();
    d["pareto_slope"] = r.checks ? number(r.checks->paretoSlope) : py::none();
    d["relative_error_decay_slope"] = r.checks ? number(r.checks->decaySlope) : py::none();
    d["unsampled_ratio"] = r.checks ? number(r.checks->unsampledRatio) : py::none();
    d["statistical_checks_passed"] = r.checks ? py::object(py::bool_(r.checks->passed())) : py::none();
    d["cut_variate"] = optional(r.cutVariateOn);
    d["cut_family_size"] = r.cutVariate ? py::object(py::int_(r.cutVariate->familySize)) : py::none();
    d["cut_union_probability"] = r.cutVariate ? number(r.cutVariate->unionProbability) : py::none();
    d["cut_sampled_share"] = r.cutVariate ? number(r.cutVariate->sampledShare) : py::none();
    return d;
}

NetworkInput readFile(const std::string& path, const std::optional<std::string>& format, std::optional<double> p,
                      std::optional<double> q, const std::string& pAttribute, const std::string& qAttribute,
                      bool failureProbabilities, const std::vector<std::string>& terminals, bool allTerminal) {
    InputOptions options;
    if (format) {
        options.format = parseInputFormat(*format);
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
    py::gil_scoped_release release;
    return readNetwork(path, options);
}

using IndexArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using ValueArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

NetworkInput fromArrays(std::int64_t nodeCount, std::optional<std::vector<std::string>> names, const IndexArray& edges,
                        const std::optional<ValueArray>& values, bool failure, const std::string& valueName,
                        const std::vector<std::int64_t>& terminals, bool allTerminal, std::optional<double> p,
                        std::optional<double> q, const std::string& source) {
    if (edges.ndim() != 2 || edges.shape(1) != 2) raise(PyExc_ValueError, "edges must be an (m, 2) array of node indices");
    const std::size_t m = static_cast<std::size_t>(edges.shape(0));
    if (nodeCount < 0 || nodeCount >= (std::int64_t{1} << 31)) raise(PyExc_ValueError, "too many nodes");
    NetworkData data;
    if (names) {
        if (names->size() != static_cast<std::size_t>(nodeCount)) raise(PyExc_ValueError, "one name per node expected");
        data.nodeNames = std::move(*names);
    } else {
        data.nodeNames.reserve(static_cast<std::size_t>(nodeCount));
        for (std::int64_t v = 0; v < nodeCount; ++v) data.nodeNames.push_back(std::to_string(v));
    }
    // Python counts from 0, the library from 1.
    auto checked = [&](std::int64_t index, const std::string& what) {
        if (index < 0 || index >= nodeCount) {
            raise(PyExc_ValueError, "Error in network " + source + ": " + what + " " + std::to_string(index) +
                                        " is not a node; expected a node index in 0.." + std::to_string(nodeCount - 1));
        }
        return static_cast<int>(index + 1);
    };
    const auto ends = edges.unchecked<2>();
    data.edges.reserve(m);
    for (std::size_t e = 0; e < m; ++e) {
        const std::string what = "edge " + std::to_string(e + 1) + " endpoint";
        data.edges.emplace_back(checked(ends(e, 0), what), checked(ends(e, 1), what));
    }
    if (values) {
        if (values->ndim() != 1 || static_cast<std::size_t>(values->shape(0)) != m) {
            raise(PyExc_ValueError, "the probabilities must be an (m,) array, one per edge");
        }
        const double* begin = values->data();
        data.values.assign(begin, begin + m);
    }
    data.failureProbabilities = failure;
    data.valueName = valueName;
    for (std::int64_t t : terminals) data.terminals.push_back(checked(t, "terminal"));
    InputOptions options;
    options.p = p;
    options.q = q;
    options.allTerminal = allTerminal;
    return networkFromData(std::move(data), options, source);
}

// The checks of the command line's sampling options, in its order and words.
void checkSampling(bool splitTurnip, int budget, const std::optional<double>& timeLimit,
                   const std::optional<double>& targetPercent, int threads) {
    std::ostringstream message;
    if (splitTurnip && budget <= 0) {
        message << "Budget B must be a positive integer (the number of trajectories), got " << budget;
    } else if (timeLimit && !std::isfinite(*timeLimit)) {
        message << "Time limit must be a finite number of seconds, got " << *timeLimit;
    } else if (targetPercent && !(std::isfinite(*targetPercent) && *targetPercent > 0.0)) {
        message << "Target relative error must be a positive number of percent, got " << *targetPercent;
    } else if (threads < 0) {
        message << "Threads must be 0 (every core) or a positive number, got " << threads;
    } else {
        return;
    }
    raise(PyExc_ValueError, message.str());
}

py::dict progressDict(const RunProgress& p) {
    py::dict d;
    d["samples"] = p.count;
    d["estimate"] = number(p.mean);
    d["relative_error_percent"] = number(100.0 * p.relativeError);
    d["elapsed_seconds"] = p.elapsedSeconds;
    d["fraction_done"] = p.fractionDone >= 0.0 ? number(p.fractionDone) : py::none();
    return d;
}

py::dict estimateNetwork(const NetworkInput& read, const std::string& algorithmName, std::optional<std::int64_t> samples,
                         std::optional<int> budget, std::optional<double> timeLimit,
                         std::optional<double> targetPercent, std::optional<std::uint64_t> seed, long long replication,
                         int threads, bool reduce, bool returnPartial, const py::object& progress,
                         std::optional<bool> cutVariate, std::optional<double> cutWeightMargin) {
    if (algorithmName != "turnip" && algorithmName != "split-turnip") raise(PyExc_ValueError, "Unknown algorithm");
    if (replication < 1) raise(PyExc_ValueError, "replication counts from 1");
    const bool splitTurnip = algorithmName == "split-turnip";
    const int B = budget.value_or(kDefaultBudget);
    checkSampling(splitTurnip, B, timeLimit, targetPercent, threads);
    if (cutWeightMargin && !(std::isfinite(*cutWeightMargin) && *cutWeightMargin >= 0.0)) {
        std::ostringstream message;
        message << "cut_weight_margin must be a non-negative number, got " << *cutWeightMargin;
        raise(PyExc_ValueError, message.str());
    }

    EstimateSettings settings;
    if (cutVariate) settings.cutVariate.enabled = *cutVariate;
    if (cutWeightMargin && (splitTurnip || !settings.cutVariate.enabled)) {
        raise(PyExc_ValueError, "cut_weight_margin shapes the control variate of the Turnip; it has no effect here");
    }
    settings.algorithm = splitTurnip ? Algorithm::SplitTurnip : Algorithm::Turnip;
    settings.samples = samples;
    settings.timeLimit = timeLimit;
    if (targetPercent) settings.targetRelativeError = *targetPercent / 100.0;
    settings.budget = B;
    settings.seed = seed;
    settings.replication = static_cast<std::uint64_t>(replication - 1);
    settings.threads = threads == 0 ? availableThreads() : threads;
    if (cutWeightMargin) settings.cutVariate.margin = *cutWeightMargin;

    std::optional<PreparedNetwork> network;
    {
        py::gil_scoped_release release;
        network.emplace(prepareNetwork(read.graph, read.terminals, reduce));
    }
    if (splitTurnip) {
        if (auto refusal = splitTurnipMemoryRefusal(*network, B, settings.threads)) raise(PyExc_MemoryError, *refusal);
    }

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
    if (outcome.raised && !(returnPartial && outcome.interruptedByKeyboard() && result)) throw *outcome.raised;

    Record r;
    r.algorithm = algorithmName;
    r.replication = replication;
    r.seed = seed;
    r.estimate = result->estimate;
    r.standardError = result->standardError;
    r.relativeError = result->relativeError;
    r.interval = result->interval95;
    r.samples = result->samples;
    if (splitTurnip) r.budget = B;
    r.threads = settings.threads;
    r.timeLimit = timeLimit;
    r.cpuSeconds = result->cpuSeconds;
    r.elapsedSeconds = result->elapsedSeconds;
    r.read = &read;
    r.prepared = result->prepared;
    r.exact = result->exact;
    r.targetPercent = targetPercent;
    r.targetMet = result->targetMet;
    if (!result->exact) r.checks = result->checks;
    if (!splitTurnip) r.cutVariateOn = settings.cutVariate.enabled;
    r.cutVariate = result->cutVariate;
    py::dict d = dictOf(r);
    d["interrupted"] = result->stopped;
    return d;
}

py::dict exactNetwork(const NetworkInput& read, long long stateLimit, bool reduce) {
    if (stateLimit < 1) {
        raise(PyExc_ValueError,
              "The exact state limit (--exact-limit) must be a positive number of states, got " + std::to_string(stateLimit));
    }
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
    if (outcome.raised) throw *outcome.raised;

    Record r;
    r.algorithm = "exact";
    r.estimate = result->unreliability;
    r.interval = confidenceInterval95(r.estimate, 0.0);
    r.cpuSeconds = result->cpuSeconds;
    r.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    r.read = &read;
    r.prepared = summaryOf(*network);
    r.exact = true;
    r.frontierWidth = result->frontierWidth;
    py::dict d = dictOf(r);
    d["interrupted"] = false;
    return d;
}

template <class T>
py::array_t<T> arrayOf(std::vector<T> values) {
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

}  // namespace

}  // namespace tarnwick::python

PYBIND11_MODULE(_tarnwick, m) {
    using namespace tarnwick;
    using namespace tarnwick::python;
    m.doc() = "The compiled part of the tarnwick package; use the functions of tarnwick itself.";

    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const ProblemFileError& error) {
            // The reader's one refusal that is not about the file's contents.
            PyErr_SetString(error.endsLine() ? PyExc_ValueError : PyExc_FileNotFoundError, error.what());
        } catch (const InputOptionError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const ExactLimitError& error) {
            std::ostringstream message;
            message << "Exact unreliability needs more than " << error.stateLimit()
                    << " states (--exact-limit) for this network: frontier width " << error.frontierWidth()
                    << " reached (widest " << error.maxFrontierWidth()
                    << "); estimate it with --algorithm 1 or --algorithm 2";
            PyErr_SetString(PyExc_MemoryError, message.str().c_str());
        } catch (const std::bad_alloc&) {
            PyErr_SetString(PyExc_MemoryError, "Not enough memory for this run");
        }
    });

    py::class_<NetworkInput>(m, "Network", "A network as read or converted: nodes 0..n-1, edges, terminals.")
        .def_property_readonly("node_names", [](const NetworkInput& n) { return n.nodeNames; })
        .def_property_readonly("edges",
                               [](const NetworkInput& n) {
                                   const auto& edges = n.graph.getEdges();
                                   py::array_t<std::int64_t> array({static_cast<py::ssize_t>(edges.size()), py::ssize_t{2}});
                                   auto out = array.mutable_unchecked<2>();
                                   for (std::size_t e = 0; e < edges.size(); ++e) {
                                       out(e, 0) = edges[e].first - 1;
                                       out(e, 1) = edges[e].second - 1;
                                   }
                                   return array;
                               })
        .def_property_readonly("q",
                               [](const NetworkInput& n) {
                                   std::vector<double> q(n.graph.getEdges().size());
                                   for (std::size_t e = 0; e < q.size(); ++e) q[e] = n.graph.failureProbability(e);
                                   return arrayOf(std::move(q));
                               })
        .def_property_readonly("terminals",
                               [](const NetworkInput& n) {
                                   std::vector<std::int64_t> t;
                                   for (int id : n.terminals) t.push_back(id - 1);
                                   return t;
                               })
        .def_property_readonly("warnings", [](const NetworkInput& n) { return n.warnings; });

    m.def("read_network", &readFile, py::arg("path"), py::arg("input_format"), py::arg("p"), py::arg("q"),
          py::arg("p_attribute"), py::arg("q_attribute"), py::arg("failure_probabilities"), py::arg("terminals"),
          py::arg("all_terminal"));
    m.def("network_from_arrays", &fromArrays, py::arg("node_count"), py::arg("node_names"), py::arg("edges"),
          py::arg("values"), py::arg("failure"), py::arg("value_name"), py::arg("terminals"), py::arg("all_terminal"),
          py::arg("p"), py::arg("q"), py::arg("source"));
    m.def("estimate", &estimateNetwork, py::arg("network"), py::arg("algorithm"), py::arg("samples"),
          py::arg("budget"), py::arg("time_limit"), py::arg("target_relerr"), py::arg("seed"), py::arg("replication"),
          py::arg("threads"), py::arg("reduce"), py::arg("return_partial"), py::arg("progress"),
          py::arg("cut_variate"), py::arg("cut_weight_margin"));
    m.def("exact", &exactNetwork, py::arg("network"), py::arg("exact_limit"), py::arg("reduce"));
    m.def(
        "input_format_of",
        [](const std::string& path, const std::optional<std::string>& format) {
            static const char* const names[] = {"tarnwick", "graphml", "gml", "edgelist"};
            const std::optional<InputFormat> given = format ? parseInputFormat(*format) : std::nullopt;
            return std::string(names[static_cast<int>(inputFormatFor(path, given))]);
        },
        py::arg("path"), py::arg("format"));
    m.def("available_threads", &availableThreads);
    m.attr("DEFAULT_SAMPLES") = kDefaultSamples;
    m.attr("DEFAULT_BUDGET") = kDefaultBudget;
    m.attr("DEFAULT_EXACT_LIMIT") = kDefaultExactStateLimit;
}
