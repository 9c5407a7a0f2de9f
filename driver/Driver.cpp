// The command line: the option table, its checks in a fixed order, the banner, the reading and
// preparation of the network (once per run), and the replications of the chosen estimator, each shared
// out over the threads by the block scheme of parallel/SampleRun.h.

#include "driver/Driver.h"

#include "exact/FrontierEvaluator.h"
#include "network/Graph.h"
#include "network/NetworkFormats.h"
#include "network/NetworkPreparation.h"
#include "output/Progress.h"
#include "output/RunReport.h"
#include "output/Trace.h"
#include "parallel/Cluster.h"
#include "parallel/SampleRun.h"
#include "splitturnip/SplitTurnip.h"
#include "tools/SimTools.h"
#include "tools/StopSignal.h"
#include "turnip/Turnip.h"

#include <boost/program_options.hpp>

#include <sys/ioctl.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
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

namespace po = boost::program_options;

namespace {

const std::string kStarRow(63, '*');

std::string caption() {
    return " \n"
           " " +
           kStarRow +
           " \n"
           " Tarnwick package for network reliability estimation. \n"
           " Written by the Tarnwick project developers (https://tarnwick.invalid, tarnwick@tarnwick.invalid) \n"
           " " +
           kStarRow +
           " \n"
           " Allowed options";
}

// The seed is read as text and converted here: the option library's conversion to an unsigned type
// accepts "-1" and wraps it to the largest value, which would silently give another stream.
std::uint64_t parseSeed(const std::string& text) {
    if (text.empty() || text.size() > 20) throw std::invalid_argument("seed");
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw std::invalid_argument("seed");
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) throw std::invalid_argument("seed");
        value = value * 10 + digit;
    }
    return value;
}

void printBanner(bool timeLimited, int algorithm, int N, int B, double mytime) {
    std::cout << std::endl << kStarRow << std::endl;
    if (!timeLimited && algorithm == 1) {
        std::cout << "Starting Lomonosov's Turnip with sample size N=" << N << std::endl;
    } else if (!timeLimited) {
        std::cout << "Starting Split-Turnip with sample size N=" << N << " and budget B=" << B << std::endl;
    } else {
        if (algorithm == 1)
            std::cout << "Starting Lomonosov's Turnip with time limit=" << mytime << std::endl;
        else
            std::cout << "Starting Split-Turnip with budget B=" << B << " and  time limit=" << mytime << std::endl;
        std::cout << "Estimated unreliability | Relative Error |  CPU time (sec) | (replication # N=) " << std::endl;
    }
    std::cout << kStarRow << std::endl << std::endl;
}

// A run that samples until its precision target with no cap names the target where the others name N.
void printTargetBanner(int algorithm, int B, double targetPercent) {
    std::cout << std::endl << kStarRow << std::endl;
    if (algorithm == 1)
        std::cout << "Starting Lomonosov's Turnip with target relative error " << targetPercent << "%";
    else
        std::cout << "Starting Split-Turnip with target relative error " << targetPercent << "% and budget B=" << B;
    std::cout << std::endl << kStarRow << std::endl << std::endl;
}

// The options as given.
struct Options {
    std::string problem;
    int algorithm = 1;
    int N = 1000;
    int B = 10;
    double mytime = -1;
    int REP = 1;
    std::string seedText;
    int threads = 1;
    std::size_t exactLimit = kDefaultExactStateLimit;
    std::string inputFormat, pAttribute, qAttribute, terminals, convertTo;
    double p = 0.0, q = 0.0;
    std::string output = "text";
    double targetPercent = 0.0;
    std::string traceFile;
    // --no-reduce: sample (or evaluate) the network without the exact reductions.
    bool reduce = true;
};

// How much a replication samples. A precision target ends a run early; the cap still holds: --N, or
// --timelim, or, with neither, none at all (the run goes on until the target is met or a signal stops
// it), except on a network whose every sample is the answer, where more samples cannot change a thing.
struct RunPlan {
    bool timeLimited = false;
    std::int64_t N = 0;
    bool capped = true;
    double target = 0.0;  // a fraction; 0: no target
    std::int64_t minimumForTarget = 0;
};

// The cap of an uncapped target run: far beyond any run's reach, yet small enough that block counts
// and fractions of it stay exact in 64 bits.
constexpr std::int64_t kUncappedSamples = std::int64_t{1} << 52;

// A relative error estimated from fewer samples is itself too uncertain to stop on: with n samples its
// own relative error is about sqrt(kurtosis - 1) / (2 sqrt(n)), and the Turnip's samples are heavy-tailed.
// A Split-Turnip estimate already averages a population, so fewer suffice.
constexpr std::int64_t kTurnipMinimumForTarget = 1000;
constexpr std::int64_t kSplitTurnipMinimumForTarget = 20;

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

// The memory a population of B trajectories needs, per thread: every trajectory holds its edge
// records, the table of their levels, its merge process's per-edge flags and edge-end links and its
// per-node arrays.
double populationBytes(const PreparedNetwork& network, int B) {
    const double m = static_cast<double>(network.graph.getEdges().size());
    const double n = static_cast<double>(network.graph.getNodes().size()) + 2.0;
    const double perTrajectory = m * (sizeof(SplitTurnip::HelperStr) + sizeof(int) + 1 + 2 * sizeof(int)) +
                                 n * (6 * sizeof(int) + sizeof(double)) + 256.0;
    return perTrajectory * static_cast<double>(B);
}

double physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<double>::infinity();
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}

InputOptions inputOptionsOf(const Options& options, const po::variables_map& vm) {
    InputOptions input;
    if (vm.count("input-format")) {
        input.format = parseInputFormat(options.inputFormat);
        if (!input.format) {
            throw InputOptionError("Error in input options: --input-format \"" + options.inputFormat +
                                   "\" is not a format; expected graphml, gml, edgelist or tarnwick");
        }
    }
    input.pAttribute = options.pAttribute;
    input.qAttribute = options.qAttribute;
    if (vm.count("p")) input.p = options.p;
    if (vm.count("q")) input.q = options.q;
    input.failureProbabilities = vm.count("failure-probabilities") > 0;
    if (vm.count("terminals")) input.terminals = splitNameList(options.terminals);
    input.allTerminal = vm.count("all-terminal") > 0;
    return input;
}

// The network as the options say to read it; warnings go to standard error, where they do not mix
// with the results.
NetworkInput readInput(const std::string& problem, const InputOptions& input) {
    // A signal while reading (a pipe or a terminal may block for ever) ends the process at once: there is
    // nothing sampled yet to report.
    setStopAtOnce(true);
    NetworkInput network = readNetwork(problem, input);
    setStopAtOnce(false);
    for (const std::string& warning : network.warnings) std::cerr << warning << std::endl;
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

int exactRun(const Options& options, const InputOptions& input, OutputFormat format) {
    if (format == OutputFormat::Text) {
        std::cout << std::endl << kStarRow << std::endl;
        std::cout << "Starting exact unreliability" << std::endl;
        std::cout << kStarRow << std::endl << std::endl;
    }
    const NetworkInput read = readInput(options.problem, input);
    const std::clock_t start = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    const PreparedNetwork network = prepareNetwork(read.graph, read.terminals, options.reduce);
    try {
        const ExactResult result = exactUnreliability(network, options.exactLimit);
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        if (format == OutputFormat::Text) {
            const std::streamsize precision = std::cout.precision(17);
            std::cout << "Exact unreliability | CPU time (sec) | " << result.unreliability;
            std::cout.precision(precision);
            std::cout << " " << roundedMilliseconds(seconds) << std::endl;
            return 0;
        }
        RunReport report;
        report.algorithm = "exact";
        report.estimate = result.unreliability;
        report.cpuSeconds = seconds;
        report.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        report.read = countsOf(read.graph, read.terminals);
        report.prepared = countsOf(network.graph, network.terminals);
        report.exact = true;
        report.frontierWidth = result.frontierWidth;
        if (format == OutputFormat::Csv) writeCsvHeader(std::cout);
        writeReport(format, report);
    } catch (const ExactLimitError& error) {
        std::cout << "Exact unreliability needs more than " << error.stateLimit()
                  << " states (--exact-limit) for this network: frontier width " << error.frontierWidth()
                  << " reached (widest " << error.maxFrontierWidth()
                  << "); estimate it with --algorithm 1 or --algorithm 2" << std::endl;
        return 1;
    }
    return 0;
}

// The progress line goes to a terminal unless told not to, and elsewhere only when asked for.
bool showProgress(const Cluster& cluster, const po::variables_map& vm) {
    if (!cluster.isRoot() || vm.count("no-progress")) return false;
    return vm.count("progress") > 0 || isatty(STDERR_FILENO) == 1;
}

std::size_t terminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 0;
}

// One replication on the prepared network: its samples, shared out over the threads.
template <class Sampler>
RunOutcome runReplication(const Cluster& cluster, const Sampler& sampler, const Options& options, const RunPlan& plan,
                          const RandomStream& stream, std::int64_t maxBlock, ProgressLine* progress) {
    RunSettings settings;
    settings.N = plan.N;
    settings.timeLimited = plan.timeLimited;
    settings.timeLimit = options.mytime;
    settings.threads = options.threads;
    settings.stream = stream;
    settings.blockSize = blockSizeFor(plan.timeLimited ? 0 : plan.N, maxBlock);
    settings.processIndex = cluster.rank();
    settings.processCount = cluster.size();
    settings.targetRelativeError = plan.target;
    settings.minimumForTarget = plan.minimumForTarget;
    if (progress) {
        settings.progress = [progress](const RunProgress& p) { progress->show(p); };
        settings.progressInterval = 0.25;
    }
    RunOutcome outcome = runSamples(sampler, settings);
    if (progress) progress->erase();
    // Every process pools at the same point, also after a stop request, so none waits for ever.
    outcome.blocks = cluster.gatherBlocks(outcome.blocks);
    outcome.cpuSeconds = cluster.sum(outcome.cpuSeconds);
    outcome.elapsedSeconds = cluster.maximum(outcome.elapsedSeconds);
    return outcome;
}

}  // namespace

namespace {

int runOnCluster(const Cluster& cluster, int argc, char* argv[]) {
    Options options;
    std::string& problem = options.problem;
    int& algorithm = options.algorithm;
    int& N = options.N;
    int& B = options.B;
    double& mytime = options.mytime;
    int& REP = options.REP;

    po::options_description desc(caption());
    desc.add_options()("help", "produce help message")("problem", po::value<std::string>(&problem), "problem to run")(
        "algorithm", po::value<int>(&algorithm), "algorithm: 1 for LT and 2 for ST")(
        "N", po::value<int>(&N), "sample size")("B", po::value<int>(&B), "budget")(
        "timelim", po::value<double>(&mytime), "time liimit for execution")("rep", po::value<int>(&REP),
                                                                            "replication number")(
        "seed", po::value<std::string>(&options.seedText),
        "random seed (unsigned integer): the same command line gives the same estimates")(
        "threads", po::value<int>(&options.threads),
        "threads to sample with (default 1; 0: every core this process may use); the estimates do not "
        "depend on it")("exact", "compute the exact unreliability instead of sampling (no --algorithm needed)")(
        "exact-limit", po::value<std::size_t>(&options.exactLimit),
        "most live states of the exact computation (default 12000000)")(
        "input-format", po::value<std::string>(&options.inputFormat),
        "graphml, gml, edgelist or tarnwick (default: by the file's extension, else tarnwick)")(
        "p-attribute", po::value<std::string>(&options.pAttribute),
        "edge attribute holding the probability that the edge works (GraphML, GML)")(
        "q-attribute", po::value<std::string>(&options.qAttribute),
        "edge attribute holding the probability that the edge fails (GraphML, GML)")(
        "p", po::value<double>(&options.p), "one working probability for every edge")(
        "q", po::value<double>(&options.q), "one failure probability for every edge")(
        "failure-probabilities", "the probability field of the own format and of edge lists is q, not p")(
        "terminals", po::value<std::string>(&options.terminals),
        "terminal nodes, comma-separated: names (GraphML, GML, edge list) or ids (own format)")(
        "all-terminal", "every node is a terminal")(
        "no-reduce", "sample the network as read, without the exact series, parallel and pruning reductions")(
        "convert-to", po::value<std::string>(&options.convertTo),
        "tarnwick: write the network as read in the own format and stop")(
        "output", po::value<std::string>(&options.output),
        "text (default), json (one JSON object per replication and line) or csv (a header row, then one row "
        "per replication)")(
        "target-relerr", po::value<double>(&options.targetPercent),
        "sample until the relative error is at most this many percent; --N or --timelim, when given, is the "
        "cap")("progress", "show the progress line on standard error also when it is not a terminal")(
        "no-progress", "never show the progress line")(
        "trace", po::value<std::string>(&options.traceFile),
        "write the running estimate at geometrically spaced sample counts to this CSV file");

    try {
        po::variables_map vm;
        // Only whole option names: with guessing, "--se 5" would silently be taken as "--seed 5".
        const int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
        const po::parsed_options parsed = po::command_line_parser(argc, argv).options(desc).style(style).run();
        // Words that belong to no option ("--problem a.txt b.txt") would otherwise be dropped silently.
        if (!po::collect_unrecognized(parsed.options, po::include_positional).empty()) {
            throw po::error("unexpected argument");
        }
        po::store(parsed, vm);
        po::notify(vm);

        RandomStream stream;
        if (vm.count("seed")) {
            stream.reproducible = true;
            stream.seed = parseSeed(options.seedText);
        }

        options.reduce = vm.count("no-reduce") == 0;
        if (vm.count("help") || vm.empty()) {
            std::cout << desc << "\n";
            return 1;
        }
        if (!vm.count("problem")) {
            std::cout << "No problem specified" << std::endl;
            return 1;
        }
        const std::optional<OutputFormat> parsedFormat = parseOutputFormat(options.output);
        if (!parsedFormat) {
            std::cout << "Unknown output format \"" << options.output << "\"; expected text, json or csv" << std::endl;
            return 1;
        }
        const OutputFormat format = *parsedFormat;
        const InputOptions input = inputOptionsOf(options, vm);
        if (vm.count("convert-to")) {
            if (options.convertTo != "tarnwick") {
                std::cout << "Unknown conversion \"" << options.convertTo << "\"; expected --convert-to tarnwick"
                          << std::endl;
                return 1;
            }
            installStopHandlers();
            writeTarnwickFormat(std::cout, readInput(problem, input));
            return checkedStatus(0);
        }
        if (vm.count("exact")) {
            installStopHandlers();
            return checkedStatus(exactRun(options, input, format));
        }
        if (!vm.count("algorithm")) {
            std::cout << "No algorithm specified" << std::endl;
            return 1;
        }
        if (algorithm != 1 && algorithm != 2 && algorithm != 3) {
            std::cout << "Unknown algorithm" << std::endl;
            return 1;
        }
        // A precision target is a sample size of its own: it says when to stop.
        const bool target = vm.count("target-relerr") > 0;
        const bool sizeOrLimit = vm.count("N") || vm.count("timelim") || target;
        if (algorithm == 1 && !sizeOrLimit) {
            std::cout << "No sample size or time limit specified" << std::endl;
            return 1;
        }
        if (algorithm == 2 && !(sizeOrLimit && vm.count("B"))) {
            std::cout << "No sample size or budget specified" << std::endl;
            return 1;
        }
        if (algorithm == 3) {
            // No rarity parameter is registered, so this requirement can never be met.
            std::cout << "No sample size or budget or rarity parameter specified" << std::endl;
            return 1;
        }
        // A population of no trajectories has nothing to split and no estimate to give.
        if (algorithm == 2 && B <= 0) {
            std::cout << "Budget B must be a positive integer (the number of trajectories), got " << B << std::endl;
            return 1;
        }
        // Not-a-number would never end a time-limited run's loop test, infinity never stops it.
        if (!std::isfinite(mytime)) {
            std::cout << "Time limit must be a finite number of seconds, got " << mytime << std::endl;
            return 1;
        }
        if (target && !(std::isfinite(options.targetPercent) && options.targetPercent > 0.0)) {
            std::cout << "Target relative error must be a positive number of percent, got " << options.targetPercent
                      << std::endl;
            return 1;
        }
        // The target is judged on a prefix of the blocks in order, which only a single process holds.
        if (target && cluster.size() > 1) {
            std::cout << "A target relative error needs a single process; run without mpirun, or with --N or "
                         "--timelim alone"
                      << std::endl;
            return 1;
        }
        if (options.threads < 0) {
            std::cout << "Threads must be 0 (every core) or a positive number, got " << options.threads << std::endl;
            return 1;
        }
        if (options.threads == 0) options.threads = availableThreads();

        // The preset -1 means "no limit", also when the user types it.
        const bool timeLimited = mytime != -1;
        RunPlan plan;
        plan.timeLimited = timeLimited;
        plan.N = N;
        plan.capped = !target || timeLimited || vm.count("N") > 0;
        if (target) {
            plan.target = options.targetPercent / 100.0;
            plan.minimumForTarget = algorithm == 1 ? kTurnipMinimumForTarget : kSplitTurnipMinimumForTarget;
        }

        // Only the printing process writes the trace; all learn whether it could be opened, so that none
        // samples on alone.
        std::ofstream trace;
        if (vm.count("trace") && cluster.isRoot()) {
            trace.open(options.traceFile, std::ios::out | std::ios::trunc);
            if (trace) writeTraceHeader(trace);
        }
        if (!cluster.allSucceeded(!vm.count("trace") || !cluster.isRoot() || static_cast<bool>(trace))) {
            std::cout << "Cannot write the trace file \"" << options.traceFile << "\"" << std::endl;
            return 1;
        }

        // Before the banner, so that an interrupt that follows the banner always finds the handlers.
        installStopHandlers();
        if (format == OutputFormat::Text) {
            if (plan.capped)
                printBanner(timeLimited, algorithm, N, B, mytime);
            else
                printTargetBanner(algorithm, B, options.targetPercent);
        }

        // Read once: every replication estimates the network that was read, even from a pipe or a file
        // that changes during the run.
        ReadyAgreement ready(cluster);
        const NetworkInput read = readInput(problem, input);
        const Graph& graph = read.graph;
        const PreparedNetwork network = prepareNetwork(graph, read.terminals, options.reduce);
        const Kernels kernels = defaultKernels();
        if (algorithm == 2) {
            // A population that cannot fit is refused with its size before anything is allocated.
            const double needed = populationBytes(network, B) * options.threads;
            if (needed > physicalMemoryBytes()) {
                std::cout << "Not enough memory for B = " << B << " trajectories of " << network.graph.getEdges().size()
                          << " edges on " << options.threads << " thread(s) (about " << std::setprecision(3)
                          << needed / 1e9 << " GB; this machine has " << physicalMemoryBytes() / 1e9 << " GB)"
                          << std::setprecision(6) << std::endl;
                return 1;
            }
        }
        if (!ready.allReady()) {
            std::cout << "Another process of this run could not read the problem or prepare the network; "
                         "nothing was sampled"
                      << std::endl;
            return 1;
        }

        // Every sample of a network with an exact answer is that answer: a cap of the minimum settles it.
        const bool exactAnswer = network.status != TerminalStatus::Separable;
        if (!plan.capped) plan.N = exactAnswer ? plan.minimumForTarget : kUncappedSamples;

        RunReport base;
        base.algorithm = algorithm == 1 ? "turnip" : "split-turnip";
        if (stream.reproducible) base.seed = stream.seed;
        if (algorithm == 2) base.budget = B;
        base.threads = options.threads;
        base.processes = cluster.size();
        if (timeLimited) base.timeLimit = mytime;
        base.read = countsOf(read.graph, read.terminals);
        base.prepared = countsOf(network.graph, network.terminals);
        base.exact = exactAnswer;
        if (target) base.targetPercent = options.targetPercent;
        if (format == OutputFormat::Csv) writeCsvHeader(std::cout);

        const bool progressShown = showProgress(cluster, vm);
        ProgressContext progressContext;
        progressContext.unit = algorithm == 1 ? "samples" : "estimates";
        progressContext.sampleSizeKnown = !timeLimited && plan.capped;
        progressContext.timeLimit = timeLimited ? mytime : -1.0;
        progressContext.targetRelativeError = plan.target;
        if (progressShown) progressContext.width = terminalWidth();

        for (int r = 0; r < REP; ++r) {
            stream.replication = static_cast<std::uint64_t>(r);
            if (REP > 1)
                progressContext.replication = "replication " + std::to_string(r + 1) + "/" + std::to_string(REP);
            std::optional<ProgressLine> progress;
            if (progressShown) progress.emplace(std::cerr, progressContext);
            ProgressLine* const line = progress ? &*progress : nullptr;
            RunOutcome outcome;
            if (algorithm == 1) {
                outcome = runReplication(cluster, Turnip::Sampler(network, kernels.merge), options, plan, stream,
                                         Turnip::kMaxBlock, line);
            } else {
                if (timeLimited && format == OutputFormat::Text) {
                    std::cout << static_cast<unsigned long>(graph.getEdges().size()) << std::endl;
                }
                outcome = runReplication(cluster, SplitTurnip::Sampler(network, B, kernels.merge), options, plan,
                                         stream, SplitTurnip::kMaxBlock, line);
            }
            progress.reset();
            const EstimateTally tally = poolBlocks(outcome.blocks);
            // Met is said of the printed numbers themselves, however the run ended (target, cap or signal).
            const bool targetMet = target && tally.mean() > 0.0 && tally.relativeError() <= plan.target;
            if (format == OutputFormat::Text) {
                if (timeLimited) {
                    writeTimeLimitResult(std::cout, tally.mean(), tally.relativeError(), mytime, tally.count());
                } else {
                    if (algorithm == 1) std::cout << std::endl;
                    writeSampleSizeResult(std::cout, tally.mean(), tally.relativeError(),
                                          roundedMilliseconds(outcome.cpuSeconds));
                }
                if (target) {
                    std::cout << "Target relative error " << options.targetPercent << "% "
                              << (targetMet ? "met" : "not met") << std::endl;
                }
            } else {
                RunReport report = base;
                report.replication = r + 1;
                report.estimate = tally.mean();
                report.standardError = standardErrorOf(tally);
                report.relativeError = tally.relativeError();
                report.samples = tally.count();
                report.cpuSeconds = outcome.cpuSeconds;
                report.elapsedSeconds = outcome.elapsedSeconds;
                report.targetMet = targetMet;
                writeReport(format, report);
            }
            if (trace.is_open()) {
                writeTraceRows(trace, r + 1, traceOf(outcome.blocks));
                trace.flush();
            }
            // An interrupted run has printed the result of what it sampled; the remaining replications
            // are not started, and the status tells the caller which signal ended the work.
            // A signal may reach the processes at different moments: all stop after the same replication.
            const int signal = static_cast<int>(cluster.maximum(stopSignal()));
            if (signal != 0) return checkedStatus(128 + signal);
        }
        if (trace.is_open() && !trace) {
            std::cerr << "Error writing the trace file \"" << options.traceFile << "\"" << std::endl;
            return checkedStatus(1);
        }
    } catch (const InputOptionError& error) {
        std::cout << error.message() << std::endl;
        return 1;
    } catch (const ProblemFileError& error) {
        // The reader's refusal: its own line (and the process's status 1), not the option table.
        std::cout << error.message();
        if (error.endsLine()) std::cout << '\n';
        std::cout << std::flush;
        return 1;
    } catch (const std::bad_alloc&) {
        std::cout << "Not enough memory for this run" << std::endl;
        return 1;
    } catch (const std::exception&) {
        std::cout << desc << "\n";
        return 1;
    }
    return checkedStatus(0);
}

}  // namespace

int runCommandLine(int argc, char* argv[]) {
    Cluster cluster(argc, argv);
    // Every process runs the whole command line (each reads the problem file, so a bad file ends every
    // one with the same refusal); only the first prints.
    DiscardBuffer discard;
    std::streambuf* const saved = cluster.isRoot() ? nullptr : std::cout.rdbuf(&discard);
    const int status = runOnCluster(cluster, argc, argv);
    if (saved) std::cout.rdbuf(saved);
    return status;
}
