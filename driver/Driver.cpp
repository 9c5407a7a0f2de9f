// The command line on the library: parse -> check -> build settings -> call -> write. Every process
// of a cluster runs the whole command line (each reads the problem file, so a bad file ends every one
// with the same refusal); only the first prints.

#include "driver/Driver.h"

#include "driver/Cluster.h"
#include "driver/CommandLine.h"
#include "driver/Listing.h"
#include "driver/Measures.h"
#include "driver/StopSignal.h"
#include "output/Progress.h"
#include "output/RunReport.h"
#include "output/TextResult.h"
#include "output/Trace.h"
#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "tarnwick/Memory.h"
#include "tarnwick/NetworkFormats.h"
#include "tarnwick/NetworkPreparation.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>

namespace tarnwick {

namespace po = boost::program_options;

namespace {

const std::string kStarRow(63, '*');

void printStarred(const std::string& line) {
    std::cout << std::endl << kStarRow << std::endl << line << std::endl << kStarRow << std::endl << std::endl;
}

// The estimator the checked command line names.
const AlgorithmInfo& algorithmOf(const CommandLine& line) { return algorithmInfo(estimateSettingsOf(line, 0).algorithm); }

// The population parameters after the sample size or target: ", budget B=... and rarity parameter
// rho=..." or " and budget B=...".
void writeParameters(std::ostream& text, const CommandLine& line, const AlgorithmInfo& algorithm) {
    if (algorithm.usesRarity)
        text << ", budget B=" << line.options.B << " and rarity parameter rho=" << line.options.rho;
    else if (algorithm.usesBudget)
        text << " and budget B=" << line.options.B;
}

void printBanner(const CommandLine& line) {
    const Options& o = line.options;
    const AlgorithmInfo& algorithm = algorithmOf(line);
    std::ostringstream text;
    text << "Starting " << algorithm.name << " with ";
    if (line.target() && !line.has("N") && !line.timeLimited()) {
        // A run that samples until its precision target with no cap names the target where others name N.
        text << "target relative error " << o.targetPercent << "%";
        writeParameters(text, line, algorithm);
    } else if (!line.timeLimited()) {
        text << "sample size N=" << o.N;
        writeParameters(text, line, algorithm);
    } else {
        if (algorithm.usesRarity)
            text << "budget B=" << o.B << ", rarity parameter rho=" << o.rho << " and ";
        else if (algorithm.usesBudget)
            text << "budget B=" << o.B << " and  ";
        text << "time limit=" << o.timeLimit;
        text << std::endl << "Estimated unreliability | Relative Error |  CPU time (sec) | (replication # N=) ";
    }
    printStarred(text.str());
}

// Each process reads and prepares the network for itself, from a file system that may differ between
// nodes, so these steps may fail on some processes only. A process that leaves before all have said they
// are ready (by a refusal, a return or an exception) says on its way out that it failed, in the one
// collective step the others wait in; every process then ends, none waits in the pooling for ever.
class ReadyAgreement {
public:
    explicit ReadyAgreement(const Cluster& processes) : cluster(processes) {}
    ~ReadyAgreement() {
        if (!agreed) cluster.allSucceeded(false);
    }
    ReadyAgreement(const ReadyAgreement&) = delete;
    ReadyAgreement& operator=(const ReadyAgreement&) = delete;
    bool allReady() {
        agreed = true;
        return cluster.allSucceeded(true);
    }

private:
    const Cluster& cluster;
    bool agreed = false;
};

// Where standard output goes on the processes that do not print.
class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The network as the options say to read it; warnings go to standard error, where they do not mix
// with the results.
NetworkInput readInput(const CommandLine& line, const InputOptions& input) {
    // A signal while reading (a pipe or a terminal may block for ever) ends the process at once: there is
    // nothing sampled yet to report.
    setStopAtOnce(true);
    NetworkInput network = readNetwork(line.options.problem, input);
    setStopAtOnce(false);
    for (const std::string& warning : network.warnings) std::cerr << warning << std::endl;
    conditionNetwork(line, network);
    return network;
}

// Output that could not be written is a failure, not a result: a full disk or a closed pipe must not
// end in status 0 with the numbers lost.
int checkedStatus(int status) {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "Error writing to standard output: the results were not written" << std::endl;
        return status == 0 ? 1 : status;
    }
    return status;
}

void writeReport(OutputFormat format, const RunReport& report) {
    if (format == OutputFormat::Json)
        writeJsonLine(std::cout, report);
    else
        writeCsvRow(std::cout, report);
    // A reader that follows a long run sees every replication as it ends.
    std::cout.flush();
}

NetworkCounts countsOf(const NetworkSummary& s) { return {s.nodes, s.edges, s.terminals}; }

// The progress line goes to a terminal unless told not to, and elsewhere only when asked for.
bool showProgress(const Cluster& cluster, const CommandLine& line) {
    if (!cluster.isRoot() || line.has("no-progress")) return false;
    return line.has("progress") || isatty(STDERR_FILENO) == 1;
}

std::size_t terminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 0;
}

int exactRun(const Cluster& cluster, const CommandLine& line, const InputOptions& input, OutputFormat format) {
    if (const std::optional<std::string> refusal = exactLimitRefusal(line.options.exactLimit)) {
        std::cout << *refusal << std::endl;
        return 1;
    }
    if (format == OutputFormat::Text) printStarred("Starting exact unreliability");
    const NetworkInput read = readInput(line, input);
    const auto wallStart = std::chrono::steady_clock::now();
    const PreparedNetwork network = prepareNetwork(read.graph, read.terminals, !line.has("no-reduce"));
    std::optional<ProgressLine> progress;
    ExactProgressReport feed;
    if (showProgress(cluster, line)) {
        ProgressContext context;
        context.width = terminalWidth();
        progress.emplace(std::cerr, context);
        feed.progress = [&progress](const ExactProgress& p) { progress->show(p); };
    }
    try {
        const ExactResult result = exactUnreliability(network, static_cast<std::size_t>(line.options.exactLimit),
                                                      signalStopToken(), feed);
        progress.reset();
        if (format == OutputFormat::Text) {
            const std::streamsize precision = std::cout.precision(17);
            std::cout << "Exact unreliability | CPU time (sec) | " << result.unreliability;
            std::cout.precision(precision);
            std::cout << " " << roundedMilliseconds(result.cpuSeconds) << std::endl;
            return 0;
        }
        RunReport report;
        report.algorithm = "exact";
        report.estimate = result.unreliability;
        report.cpuSeconds = result.cpuSeconds;
        report.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        report.read = countsOf(read.graph, read.terminals);
        report.prepared = countsOf(summaryOf(network));
        report.exact = true;
        report.frontierWidth = result.frontierWidth;
        report.failedEdges = edgeNumbersText(read.failedEdges);
        report.workingEdges = edgeNumbersText(read.workingEdges);
        if (format == OutputFormat::Csv) writeCsvHeader(std::cout, report);
        writeReport(format, report);
    } catch (const ExactLimitError& error) {
        progress.reset();
        std::cout << exactLimitMessage(error) << std::endl;
        return 1;
    } catch (const Interrupted&) {
        progress.reset();
        // The exact evaluation has no partial answer; the line says why there is none.
        std::cerr << "Interrupted by signal " << stopSignal() << ": the exact unreliability was not computed"
                  << std::endl;
        return 128 + stopSignal();
    }
    return 0;
}

// A report with the conditioning and the algorithm of the command line, for the header of its CSV records.
RunReport conditionShape(const CommandLine& line, const NetworkInput& read) {
    RunReport shape;
    shape.failedEdges = edgeNumbersText(read.failedEdges);
    shape.workingEdges = edgeNumbersText(read.workingEdges);
    if (algorithmOf(line).usesRarity) shape.splitting = SplittingFields();
    return shape;
}

ProgressContext progressContextOf(const CommandLine& line) {
    ProgressContext context;
    context.unit = algorithmOf(line).unit;
    context.sampleSizeKnown = !line.timeLimited() && (!line.target() || line.has("N"));
    context.timeLimit = line.timeLimited() ? line.options.timeLimit : -1.0;
    context.targetRelativeError = line.target() ? line.options.targetPercent / 100.0 : 0.0;
    context.width = terminalWidth();
    return context;
}

// The report of a replication; its numbers come from the pooled blocks of every process.
RunReport reportOf(const CommandLine& line, const NetworkInput& read, const EstimateResult& result, int threads,
                   int processes, int replication) {
    const Options& o = line.options;
    RunReport report;
    report.algorithm = algorithmOf(line).key;
    report.replication = replication;
    if (line.has("seed")) report.seed = parseSeed(o.seedText);
    if (algorithmOf(line).usesBudget) report.budget = o.B;
    if (result.splitting) {
        report.splitting = SplittingFields();
        report.splitting->rarity = o.rho;
        report.splitting->levels = result.splitting->levels;
        report.splitting->passageFractions = result.splitting->passageFractions;
        report.splitting->pilotCpuSeconds = result.splitting->pilotCpuSeconds;
    }
    report.threads = threads;
    report.processes = processes;
    if (line.timeLimited()) report.timeLimit = o.timeLimit;
    report.read = countsOf(read.graph, read.terminals);
    report.prepared = countsOf(result.prepared);
    report.exact = result.exact;
    if (line.target()) report.targetPercent = o.targetPercent;
    report.estimate = result.estimate;
    report.standardError = result.standardError;
    report.interval = result.interval95;
    report.relativeError = result.relativeError;
    report.samples = result.samples;
    report.cpuSeconds = result.cpuSeconds;
    report.elapsedSeconds = result.elapsedSeconds;
    report.targetMet = result.targetMet;
    if (!result.exact) report.checks = result.checks;
    // The cut variate belongs to the Turnip's samples: only its records say whether it was on.
    if (algorithmInfo(result.algorithm).takesCutVariate) {
        report.cutVariateOn = estimateSettingsOf(line, replication).cutVariate.enabled;
    }
    report.cutVariate = result.cutVariate;
    report.reliability = result.reliability;
    report.failedEdges = edgeNumbersText(read.failedEdges);
    report.workingEdges = edgeNumbersText(read.workingEdges);
    return report;
}

void writeTextResult(const CommandLine& line, const EstimateResult& result) {
    const Options& o = line.options;
    if (result.reliabilityShown())
        writeReliabilityResult(std::cout, result.reliability->estimate, result.reliability->relativeError);
    if (line.timeLimited()) {
        writeTimeLimitResult(std::cout, result.estimate, result.relativeError, o.timeLimit, result.samples);
    } else {
        if (algorithmOf(line).algorithm == Algorithm::Turnip) std::cout << std::endl;
        writeSampleSizeResult(std::cout, result.estimate, result.relativeError, roundedMilliseconds(result.cpuSeconds));
    }
    if (line.target()) {
        std::cout << "Target relative error " << o.targetPercent << "% " << (result.targetMet ? "met" : "not met")
                  << std::endl;
    }
}

// A sampled interval whose checks failed is printed as it is, with one line on standard error that says
// why it may be too narrow.
// A check that fails on too few samples to be judged is said as a note, not as a warning.
void warnIfUntrusted(const EstimateResult& result, int replication) {
    if (result.exact) return;
    if (result.reliabilityShown() && !result.reliability->checks.passed()) {
        std::cerr << "Warning: the interval of the reliability may be too narrow: "
                  << result.reliability->checks.failures();
        if (replication > 0) std::cerr << " (replication " << replication << ")";
        std::cerr << std::endl;
    }
    if (!result.checks.passed()) {
        std::cerr << "Warning: the interval may be too narrow: " << result.checks.failures();
    } else if (!result.checks.tooFew().empty()) {
        std::cerr << "Note: " << result.checks.tooFew();
    } else {
        return;
    }
    if (replication > 0) std::cerr << " (replication " << replication << ")";
    std::cerr << std::endl;
}

// The hint that a run crawls where --exact would not: given once per run, by the printing process, judged
// while the run samples (so that it comes while the user can still stop the run) and at the end of each
// replication. The width is found only when a run is slow: most runs never pay for choosing the order.
class ExactHintLine {
public:
    ExactHintLine(const Cluster& cluster, const CommandLine& line, const PreparedNetwork& sampled)
        : network(sampled), after(cluster.isRoot() ? line.options.exactHintAfter : -1.0) {}

    void consider(double seconds, double relativeError, ProgressLine* progress) {
        if (given || !slowSampling(seconds, relativeError, after)) return;
        given = true;
        const std::optional<std::string> hint = exactHint(seconds, relativeError, exactFrontierWidth(network));
        if (!hint) return;
        if (progress) progress->erase();
        // After what standard output has so far, where both streams share a screen.
        std::cout.flush();
        std::cerr << *hint << std::endl;
    }

private:
    const PreparedNetwork& network;
    double after;
    bool given = false;
};

// One replication on the prepared network, its blocks pooled over the processes.
EstimateResult runReplication(const Cluster& cluster, const CommandLine& line, const PreparedNetwork& network,
                              int r, ProgressLine* progress, ExactHintLine& hint) {
    EstimateSettings settings = estimateSettingsOf(line, r);
    settings.processIndex = cluster.rank();
    settings.processCount = cluster.size();
    settings.stop = signalStopToken();
    settings.progress = [progress, &hint](const RunProgress& p) {
        hint.consider(p.elapsedSeconds, p.relativeError, progress);
        if (progress) progress->show(p);
    };
    // Without a line to show, the callback serves the hint alone, which needs no haste.
    if (!progress) settings.progressInterval = 1.0;
    // A process whose sampling fails (a thread that cannot start, memory) says so before the pooling, in
    // which the others would otherwise wait for it for ever; all then end with its message.
    std::optional<EstimateResult> sampled;
    std::exception_ptr failure;
    try {
        sampled = estimate(network, settings);
    } catch (...) {
        failure = std::current_exception();
    }
    if (progress) progress->erase();
    if (!cluster.allSucceeded(!failure)) {
        if (failure) std::rethrow_exception(failure);
        throw std::runtime_error("another process of this run failed while sampling");
    }
    EstimateResult result = std::move(*sampled);
    // Every process pools at the same point, also after a stop request, so none waits for ever.
    result.setBlocks(cluster.gatherBlocks(std::move(result.blocks)));
    result.cpuSeconds = cluster.sum(result.cpuSeconds);
    result.elapsedSeconds = cluster.maximum(result.elapsedSeconds);
    return result;
}

// FNV-1a over the bytes of the prepared network and of every option that changes the numbers (not the
// threads, which do not): processes that would pool samples of different networks, seeds, sample sizes
// or algorithms (a stale copy of the file on one node, a different command line per rank) disagree.
class Fingerprint {
public:
    template <class T>
    void add(const T& value) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
    }
    void add(const std::string& text) {
        add(text.size());
        for (char c : text) add(c);
    }
    std::uint64_t value() const { return hash; }

private:
    std::uint64_t hash = 14695981039346656037ULL;
};

std::uint64_t fingerprintOf(const PreparedNetwork& network, const CommandLine& line) {
    Fingerprint f;
    const Graph& g = network.graph;
    f.add(g.getNodes().size());
    for (const auto& e : g.getEdges()) f.add(e);
    for (std::size_t e = 0; e < g.getEdges().size(); ++e) f.add(g.rate(e));
    for (int t : network.terminals) f.add(t);
    f.add(static_cast<int>(network.status));
    const Options& o = line.options;
    for (int value : {o.algorithm, o.N, o.B, o.replications}) f.add(value);
    f.add(o.timeLimit);
    f.add(o.rho);
    f.add(o.seedText);
    f.add(line.has("seed"));
    f.add(line.has("N"));
    f.add(line.has("no-reduce"));
    return f.value();
}

// Read once: every replication estimates the network that was read, even from a pipe or a file that
// changes during the run. Empty when this or another process could not get ready (the message is
// printed).
std::optional<PreparedNetwork> readyNetwork(const Cluster& cluster, const CommandLine& line,
                                            const InputOptions& input, NetworkInput& read, int threads) {
    ReadyAgreement ready(cluster);
    read = readInput(line, input);
    PreparedNetwork network = prepareNetwork(read.graph, read.terminals, !line.has("no-reduce"));
    if (algorithmOf(line).usesBudget) {
        // A population that cannot fit is refused with its size before anything is allocated.
        const std::optional<std::string> refusal =
            algorithmOf(line).algorithm == Algorithm::SplitTurnip
                ? splitTurnipMemoryRefusal(network, line.options.B, threads)
                : generalizedSplittingMemoryRefusal(network, line.options.B, threads);
        if (refusal) {
            std::cout << *refusal << std::endl;
            return std::nullopt;
        }
    }
    if (!ready.allReady()) {
        std::cout << "Another process of this run could not read the problem or prepare the network; "
                     "nothing was sampled"
                  << std::endl;
        return std::nullopt;
    }
    if (!cluster.allEqual(fingerprintOf(network, line))) {
        std::cout << "The processes of this run read different networks or were given different options; "
                     "nothing was sampled"
                  << std::endl;
        return std::nullopt;
    }
    return network;
}

// Whether two paths name one existing file (links and other spellings included).
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Only the printing process writes the trace; all learn whether it could be opened, so that none
// samples on alone.
bool openTrace(const Cluster& cluster, const CommandLine& line, std::ofstream& trace) {
    // Opening the trace truncates it: a trace that names the problem file would destroy it unread.
    const bool input = line.has("trace") && sameFile(line.options.traceFile, line.options.problem);
    if (line.has("trace") && !input && cluster.isRoot()) {
        trace.open(line.options.traceFile, std::ios::out | std::ios::trunc);
        if (trace) writeTraceHeader(trace);
    }
    const bool opened = !line.has("trace") || !cluster.isRoot() || static_cast<bool>(trace);
    if (cluster.allSucceeded(!input && opened)) return true;
    if (input)
        std::cout << "The trace file \"" << line.options.traceFile << "\" is the problem file; choose another"
                  << std::endl;
    else
        std::cout << "Cannot write the trace file \"" << line.options.traceFile << "\"" << std::endl;
    return false;
}

// The threads each process samples with, on standard error where the result lines do not change: a
// scheduler that binds a task to fewer cores than it was given (srun without --cpus-per-task) shows here
// as one thread where --threads 0 meant many. Every process takes part in the two reductions.
void reportThreads(const Cluster& cluster, const CommandLine& line, int threads) {
    const int most = static_cast<int>(cluster.maximum(threads));
    const int fewest = static_cast<int>(-cluster.maximum(-threads));
    if (!cluster.isRoot() || !line.has("threads")) return;
    std::cerr << "Threads: ";
    if (fewest == most)
        std::cerr << most;
    else
        std::cerr << fewest << " to " << most;
    std::cerr << " per process";
    if (line.options.threads == 0) std::cerr << " (--threads 0: the cores each process may use)";
    std::cerr << ", " << cluster.size() << (cluster.size() == 1 ? " process" : " processes") << std::endl;
}

int sampleRun(const Cluster& cluster, const CommandLine& line, const InputOptions& input, OutputFormat format) {
    const int threads = threadsFor(line.options.threads);
    std::ofstream trace;
    if (!openTrace(cluster, line, trace)) return 1;
    // Before the banner, so that an interrupt that follows the banner always finds the handlers.
    installStopHandlers();
    if (format == OutputFormat::Text) printBanner(line);
    NetworkInput read;
    const std::optional<PreparedNetwork> network = readyNetwork(cluster, line, input, read, threads);
    if (!network) return 1;
    reportThreads(cluster, line, threads);
    if (format == OutputFormat::Csv) writeCsvHeader(std::cout, conditionShape(line, read));
    const bool progressShown = showProgress(cluster, line);
    ExactHintLine hint(cluster, line, *network);
    ProgressContext context = progressContextOf(line);
    const int replications = line.options.replications;
    for (int r = 0; r < replications; ++r) {
        if (replications > 1)
            context.replication = "replication " + std::to_string(r + 1) + "/" + std::to_string(replications);
        std::optional<ProgressLine> progress;
        if (progressShown) progress.emplace(std::cerr, context);
        if (algorithmOf(line).algorithm == Algorithm::SplitTurnip && line.timeLimited() && format == OutputFormat::Text) {
            std::cout << static_cast<unsigned long>(read.graph.getEdges().size()) << std::endl;
        }
        const EstimateResult result =
            runReplication(cluster, line, *network, r, progress ? &*progress : nullptr, hint);
        progress.reset();
        warnIfUntrusted(result, replications > 1 ? r + 1 : 0);
        if (format == OutputFormat::Text)
            writeTextResult(line, result);
        else
            writeReport(format, reportOf(line, read, result, threads, cluster.size(), r + 1));
        if (!result.exact) hint.consider(result.elapsedSeconds, result.relativeError, nullptr);
        if (trace.is_open()) {
            writeTraceRows(trace, r + 1, traceOf(result.blocks, result.cutVariate));
            trace.flush();
        }
        // An interrupted run has printed the result of what it sampled; the remaining replications are
        // not started, and the status tells the caller which signal ended the work. A signal may reach
        // the processes at different moments: all stop after the same replication.
        const int signal = static_cast<int>(cluster.maximum(stopSignal()));
        if (signal != 0) return checkedStatus(128 + signal);
    }
    if (trace.is_open() && !trace) {
        std::cerr << "Error writing the trace file \"" << line.options.traceFile << "\"" << std::endl;
        return checkedStatus(1);
    }
    return checkedStatus(0);
}

int convertRun(const CommandLine& line, const InputOptions& input) {
    if (line.options.convertTo != "tarnwick") {
        std::cout << "Unknown conversion \"" << line.options.convertTo << "\"; expected --convert-to tarnwick"
                  << std::endl;
        return 1;
    }
    installStopHandlers();
    writeTarnwickFormat(std::cout, readInput(line, input));
    return checkedStatus(0);
}

// What the parsed command line asks for, in the order its checks have always been made.
int dispatch(const Cluster& cluster, const CommandLine& line, const po::options_description& table) {
    if (line.has("help") || line.given.empty()) {
        std::cout << table << "\n";
        return 1;
    }
    if (line.has("version")) {
        std::cout << "tarnwick " << TARNWICK_VERSION << std::endl;
        return 0;
    }
    if (!line.has("problem")) {
        std::cout << "No problem specified" << std::endl;
        return 1;
    }
    const std::optional<OutputFormat> format = parseOutputFormat(line.options.output);
    if (!format) {
        std::cout << "Unknown output format \"" << line.options.output << "\"; expected text, json or csv" << std::endl;
        return 1;
    }
    const InputOptions input = inputOptionsOf(line);
    if (asksForListing(line)) {
        installStopHandlers();
        return checkedStatus(listRun(line, input, *format));
    }
    if (line.has("convert-to")) return convertRun(line, input);
    if (asksForMeasures(line)) {
        installStopHandlers();
        return checkedStatus(measureRun(line, input, *format, cluster.size()));
    }
    if (line.has("exact")) {
        installStopHandlers();
        return checkedStatus(exactRun(cluster, line, input, *format));
    }
    if (const std::optional<std::string> refusal = samplingRefusal(line, cluster.size())) {
        std::cout << *refusal << std::endl;
        return 1;
    }
    return sampleRun(cluster, line, input, *format);
}

int runOnCluster(const Cluster& cluster, int argc, char* argv[]) {
    CommandLine line;
    const po::options_description table = optionTable(line.options);
    try {
        parseCommandLine(argc, argv, table, line.given);
        checkTextValues(line);
    } catch (const std::exception& error) {
        // An option the table does not know, or a value that does not convert: one line that says which,
        // then the table, which says what there is.
        std::cout << parseRefusal(error, argc, argv, table) << "\n" << table << "\n";
        return 1;
    }
    try {
        return dispatch(cluster, line, table);
    } catch (const InputOptionError& error) {
        std::cout << error.message() << std::endl;
    } catch (const ProblemFileError& error) {
        // The reader's refusal: its own line (and the process's status 1), not the option table.
        std::cout << error.message() << '\n';
        std::cout << std::flush;
    } catch (const std::bad_alloc&) {
        std::cout << "Not enough memory for this run" << std::endl;
    } catch (const std::system_error& error) {
        std::cout << "Error: " << error.what() << std::endl;
    } catch (const std::exception& error) {
        std::cout << "Error: " << error.what() << std::endl;
    }
    return 1;
}

}  // namespace

int runCommandLine(int argc, char* argv[]) {
    Cluster cluster(argc, argv);
    DiscardBuffer discard;
    std::streambuf* const saved = cluster.isRoot() ? nullptr : std::cout.rdbuf(&discard);
    const int status = runOnCluster(cluster, argc, argv);
    if (saved) std::cout.rdbuf(saved);
    return status;
}

}  // namespace tarnwick
