#include "driver/CommandLine.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace tarnwick {

namespace po = boost::program_options;

namespace {

const std::string kStarRow(63, '*');

std::string caption() {
    return " \n " + kStarRow + " \n Tarnwick package for network reliability estimation. \n" +
           " Written by the Tarnwick project developers (https://tarnwick.invalid, tarnwick@tarnwick.invalid) \n " +
           kStarRow + " \n Allowed options";
}

std::string describe(const char* text, long long value) {
    std::ostringstream out;
    out << text << value << ")";
    return out.str();
}

}  // namespace

po::options_description optionTable(Options& o) {
    po::options_description table(caption());
    auto add = table.add_options();
    add("help", "produce help message");
    add("problem", po::value<std::string>(&o.problem), "problem to run");
    add("algorithm", po::value<int>(&o.algorithm), "algorithm: 1 for LT and 2 for ST");
    add("N", po::value<int>(&o.N), "sample size");
    add("B", po::value<int>(&o.B), "budget");
    add("timelim", po::value<double>(&o.timeLimit), "time liimit for execution");
    add("rep", po::value<int>(&o.replications), "replication number");
    add("rho", po::value<double>(&o.rho),
        "rarity parameter of algorithm 3 (generalized splitting): the fraction in (0, 1) of the population of "
        "B trajectories that passes each level (recommended: --rho 0.1 --B 100; B up to 1000 for rare events on small networks)");
    add("seed", po::value<std::string>(&o.seedText),
        "random seed (unsigned integer): the same command line gives the same estimates");
    add("threads", po::value<int>(&o.threads),
        "threads to sample with (default 1; 0: every core this process may use); the estimates do not depend on it");
    add("exact", "compute the exact unreliability instead of sampling (no --algorithm needed)");
    add("exact-limit", po::value<long long>(&o.exactLimit),
        describe("most live states of the exact computation (default ", o.exactLimit).c_str());
    add("input-format", po::value<std::string>(&o.inputFormat),
        "graphml, gml, edgelist or tarnwick (default: by the file's extension, else tarnwick)");
    add("p-attribute", po::value<std::string>(&o.pAttribute),
        "edge attribute holding the probability that the edge works (GraphML, GML)");
    add("q-attribute", po::value<std::string>(&o.qAttribute),
        "edge attribute holding the probability that the edge fails (GraphML, GML)");
    add("p", po::value<std::string>(&o.pText), "one working probability for every edge");
    add("q", po::value<std::string>(&o.qText), "one failure probability for every edge");
    add("failure-probabilities", "the probability field of the own format and of edge lists is q, not p");
    add("terminals", po::value<std::string>(&o.terminals),
        "terminal nodes, comma-separated: names (GraphML, GML, edge list) or ids (own format)");
    add("all-terminal", "every node is a terminal");
    add("cut-variate",
        "Lomonosov's Turnip with the small-cut control variate: the likeliest minimal cuts computed exactly, only the "
        "rest sampled (far smaller errors on reliable networks)");
    add("no-cut-variate", "Lomonosov's Turnip without the small-cut control variate (plain samples; the default)");
    add("cut-weight-margin", po::value<double>(&o.cutWeightMargin),
        "M: the control variate's family holds the minimal cuts that fail at least e^-M times as often as the most "
        "likely one (default ln 1e6 = 13.8; larger: more cuts computed exactly, less left to sample)");
    add("no-reduce", "sample the network as read, without the exact series, parallel and pruning reductions");
    add("convert-to", po::value<std::string>(&o.convertTo),
        "tarnwick: write the network as read in the own format and stop");
    add("output", po::value<std::string>(&o.output),
        "text (default), json (one JSON object per replication and line) or csv (a header row, then one row "
        "per replication)");
    add("target-relerr", po::value<double>(&o.targetPercent),
        "sample until the relative error is at most this many percent; --N or --timelim, when given, is the cap");
    add("progress", "show the progress line on standard error also when it is not a terminal");
    add("no-progress", "never show the progress line");
    add("trace", po::value<std::string>(&o.traceFile),
        "write the running estimate at geometrically spaced sample counts to this CSV file");
    add("q-range", po::value<std::string>(&o.qRange),
        "FROM:TO:COUNT: the unreliability at COUNT log-spaced failure probabilities q from FROM to TO, one row "
        "each (exact with --exact, else Turnip estimates from one set of samples); edges given different q "
        "fail with q^(a_e), their rates scaled together, a_e = ln q_e / ln (largest q_e)");
    add("polynomial",
        "the reliability polynomial: the number N_i of sets of i failed edges that separate the terminals, "
        "i = 0..m (exact; every edge failing with one q)");
    add("importance", po::value<int>(&o.importanceTop)->implicit_value(0),
        "[=K] Birnbaum importance dU/dq_e and criticality share q_e I_e / U of every edge, or of the K largest "
        "(exact with --exact, else estimated by Lomonosov's Turnip for the top K, default 10)");
    return table;
}

void parseCommandLine(int argc, char* argv[], const po::options_description& table, po::variables_map& given) {
    // Only whole option names: with guessing, "--se 5" would silently be taken as "--seed 5".
    const int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
    const po::parsed_options parsed = po::command_line_parser(argc, argv).options(table).style(style).run();
    // Words that belong to no option ("--problem a.txt b.txt") would otherwise be dropped silently.
    if (!po::collect_unrecognized(parsed.options, po::include_positional).empty()) {
        throw po::error("unexpected argument");
    }
    po::store(parsed, given);
    po::notify(given);
}

double parseNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) throw std::invalid_argument("not a number");
    for (const char* c = end; *c != '\0'; ++c) {
        if (!std::isspace(static_cast<unsigned char>(*c))) throw std::invalid_argument("not a number");
    }
    return value;
}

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

std::optional<std::string> samplingRefusal(const CommandLine& line, int processes) {
    const Options& o = line.options;
    if (!line.has("algorithm")) return "No algorithm specified";
    if (o.algorithm != 1 && o.algorithm != 2 && o.algorithm != 3) return "Unknown algorithm";
    // A precision target is a sample size of its own: it says when to stop.
    const bool sizeOrLimit = line.has("N") || line.has("timelim") || line.target();
    if (o.algorithm == 1 && !sizeOrLimit) return "No sample size or time limit specified";
    if (o.algorithm == 2 && !(sizeOrLimit && line.has("B"))) return "No sample size or budget specified";
    if (o.algorithm == 3 && !(sizeOrLimit && line.has("B") && line.has("rho")))
        return "No sample size or budget or rarity parameter specified";
    // The library's own checks of the settings, in its words.
    EstimateSettings settings = estimateSettingsOf(line, 0);
    settings.processCount = std::max(1, processes);
    if (std::optional<std::string> refusal = settingsRefusal(settings)) return refusal;
    if (line.has("cut-weight-margin") && !(std::isfinite(o.cutWeightMargin) && o.cutWeightMargin >= 0.0)) {
        std::ostringstream message;
        message << "Cut weight margin must be a non-negative number, got " << o.cutWeightMargin;
        return message.str();
    }
    if (line.has("cut-variate") && line.has("no-cut-variate")) {
        return std::string("--cut-variate and --no-cut-variate contradict each other; give one");
    }
    if (line.has("cut-weight-margin") && (o.algorithm != 1 || !settings.cutVariate.enabled)) {
        return std::string("--cut-weight-margin shapes the control variate of algorithm 1; it has no effect here");
    }
    return std::nullopt;
}

InputOptions inputOptionsOf(const CommandLine& line) {
    const Options& o = line.options;
    InputOptions input;
    if (line.has("input-format")) {
        input.format = parseInputFormat(o.inputFormat);
        if (!input.format) {
            throw InputOptionError("Error in input options: --input-format \"" + o.inputFormat +
                                   "\" is not a format; expected graphml, gml, edgelist or tarnwick");
        }
    }
    input.pAttribute = o.pAttribute;
    input.qAttribute = o.qAttribute;
    if (line.has("p")) {
        input.p = parseNumber(o.pText);
        input.pText = o.pText;
    }
    if (line.has("q")) input.q = parseNumber(o.qText);
    input.failureProbabilities = line.has("failure-probabilities");
    if (line.has("terminals")) input.terminals = splitNameList(o.terminals);
    input.allTerminal = line.has("all-terminal");
    return input;
}

EstimateSettings estimateSettingsOf(const CommandLine& line, int replication) {
    const Options& o = line.options;
    EstimateSettings s;
    s.algorithm = algorithmNumbered(o.algorithm) ? algorithmNumbered(o.algorithm)->algorithm : Algorithm::Turnip;
    s.budget = o.B;
    s.rarity = o.rho;
    // N is the cap of a target run only when given; a plain run always has one (1000 by default).
    if (!line.target() || line.has("N")) s.samples = o.N;
    if (line.timeLimited()) s.timeLimit = o.timeLimit;
    if (line.target()) s.targetRelativeError = o.targetPercent / 100.0;
    if (line.has("seed")) s.seed = parseSeed(o.seedText);
    s.replication = static_cast<std::uint64_t>(replication);
    s.threads = threadsFor(o.threads);
    if (line.has("cut-variate")) s.cutVariate.enabled = true;
    if (line.has("no-cut-variate")) s.cutVariate.enabled = false;
    if (line.has("cut-weight-margin")) s.cutVariate.margin = o.cutWeightMargin;
    return s;
}

}  // namespace tarnwick
