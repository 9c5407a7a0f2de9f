/*
 * Turns the command line into the run's settings. optionTable binds each value option to a field
 * of an Options, and parseCommandLine fills those fields strictly, refusing abbreviations and
 * stray words. parseRefusal turns a parse error into one readable sentence. The seed and the --p
 * and --q probabilities stay text until checkTextValues parses them, so their errors come out in
 * the same words. samplingRefusal then checks a sampling run, and inputOptionsOf, conditionNetwork
 * and estimateSettingsOf hand the values to the library as InputOptions, edge conditions and
 * EstimateSettings.
 */
#include "driver/CommandLine.h"

#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Spelling.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarnwick {

namespace po = boost::program_options;

namespace {

const std::string kStarRow(63, '*');

// The banner that program_options prints above the list of options in the help text, framed by two
// rows of stars.
std::string caption() {
    return " \n " + kStarRow + " \n Tarnwick package for network reliability estimation. \n" +
           " Written by the Tarnwick project developers (https://tarnwick.invalid, tarnwick@tarnwick.invalid) \n " +
           kStarRow + " \n Allowed options";
}

// Appends the value and a closing parenthesis, so "x (default " with 7 gives "x (default 7)"; the
// default shown is whatever the field holds when the table is built.
std::string describe(const char* text, long long value) {
    std::ostringstream out;
    out << text << value << ")";
    return out.str();
}

}  // namespace

// Value options write into the fields of o on notify, so o must outlive the parse. A field whose
// option is not given keeps its prior value, which is the default the descriptions quote. Options
// without a value (help, exact, the flags) are seen only through the variables map.
po::options_description optionTable(Options& o) {
    po::options_description table(caption());
    auto add = table.add_options();
    add("help", "produce help message");
    // The first seven descriptions begin with their historical words; what follows gives units and defaults.
    add("problem", po::value<std::string>(&o.problem), "problem to run (path of the problem file)");
    add("algorithm", po::value<int>(&o.algorithm), "algorithm: 1 for LT and 2 for ST; 3 for generalized splitting (--B, --rho)");
    add("N", po::value<int>(&o.N), "sample size: a count of samples (LT) or of estimates (ST); default 1000");
    add("B", po::value<int>(&o.B), "budget: trajectories per estimate of ST, a count >= 1 (required by ST)");
    add("timelim", po::value<double>(&o.timeLimit),
        "time liimit for execution, in CPU seconds (elapsed with several threads); default none, -1 is none");
    add("rep", po::value<int>(&o.replications), "replication number: a count of independent runs; default 1");
    add("rho", po::value<double>(&o.rho),
        "rarity parameter of algorithm 3 (generalized splitting): the fraction in (0, 1) of the population of "
        "B trajectories that passes each level (recommended: --rho 0.1 --B 100; B up to 1000 for rare events on small networks)");
    add("seed", po::value<std::string>(&o.seedText),
        "random seed (unsigned integer): the same command line gives the same estimates; default: none, fresh "
        "random numbers");
    add("threads", po::value<int>(&o.threads),
        "threads to sample with (default 1; 0: every core this process may use); the estimates do not depend on it");
    add("exact", "compute the exact unreliability instead of sampling (no --algorithm needed)");
    add("exact-limit", po::value<long long>(&o.exactLimit),
        describe("most live states of the exact computation (default ", o.exactLimit).c_str());
    add("exact-hint-after", po::value<double>(&o.exactHintAfter),
        "seconds of sampling after which a run whose relative error is still above 1% suggests --exact on "
        "standard error, where the network's exact frontier width is small (default 10; negative: never)");
    add("input-format", po::value<std::string>(&o.inputFormat),
        "graphml, gml, edgelist or tarnwick (default: by the file's extension, else tarnwick)");
    add("p-attribute", po::value<std::string>(&o.pAttribute),
        "edge attribute holding the probability that the edge works (GraphML, GML)");
    add("q-attribute", po::value<std::string>(&o.qAttribute),
        "edge attribute holding the probability that the edge fails (GraphML, GML)");
    add("p", po::value<std::string>(&o.pText), "one working probability for every edge, in place of the file's");
    add("q", po::value<std::string>(&o.qText), "one failure probability for every edge, in place of the file's");
    add("failure-probabilities", "the probability field of the own format and of edge lists is q, not p");
    add("terminals", po::value<std::string>(&o.terminals),
        "terminal nodes, comma-separated: names (GraphML, GML, edge list) or ids (own format)");
    add("all-terminal", "every node is a terminal");
    add("cut-variate",
        "Lomonosov's Turnip with the small-cut control variate: the likeliest minimal cuts computed exactly, only the "
        "rest sampled (far smaller errors on reliable networks; the default)");
    add("no-cut-variate", "Lomonosov's Turnip without the small-cut control variate (plain samples)");
    add("cut-weight-margin", po::value<double>(&o.cutWeightMargin),
        "M: the control variate's family holds the minimal cuts that fail at least e^-M times as often as the most "
        "likely one (default: automatic, up to ln 1e6 = 13.8, as far as a set-up within the run's own cost allows; "
        "larger: more cuts computed exactly, less left to sample, whatever the set-up costs)");
    add("no-reduce", "sample the network as read, without the exact series, parallel and pruning reductions");
    add("convert-to", po::value<std::string>(&o.convertTo),
        "tarnwick: write the network as read in the own format and stop");
    add("output", po::value<std::string>(&o.output),
        "text (default), json (one JSON object per replication and line) or csv (a header row, then one row "
        "per replication)");
    add("target-relerr", po::value<double>(&o.targetPercent),
        "sample until the relative error is at most this many percent (a number of percent, such as 1); --N or "
        "--timelim, when given, is the cap");
    add("progress", "show the progress line on standard error also when it is not a terminal");
    add("no-progress", "never show the progress line");
    add("trace", po::value<std::string>(&o.traceFile),
        "write the running estimate at geometrically spaced sample counts to this CSV file (a path)");
    add("q-range", po::value<std::string>(&o.qRange),
        "FROM:TO:COUNT: the unreliability at COUNT log-spaced failure probabilities q from FROM to TO, one row "
        "each (exact with --exact, else Turnip estimates from one set of samples); edges given different q "
        "fail with q^(a_e), their rates scaled together, a_e = ln q_e / ln (largest q_e)");
    add("q-values", po::value<std::string>(&o.qValues),
        "Q1,Q2,...: the curve of --q-range at these failure probabilities (0 < Q <= 1), in this order");
    add("polynomial",
        "the reliability polynomial: the number N_i of sets of i failed edges that separate the terminals, "
        "i = 0..m (exact; every edge failing with one q)");
    // A bare --importance stores 0 in importanceTop, while a bare --dominant-cuts stores 10; a
    // number after the equals sign replaces either.
    add("importance", po::value<int>(&o.importanceTop)->implicit_value(0),
        "[=K] Birnbaum importance dU/dq_e and criticality share q_e I_e / U of every edge, or of the K largest "
        "(exact with --exact, else estimated by Lomonosov's Turnip for the top K, default 10)");
    add("dominant-cuts", po::value<int>(&o.dominantCount)->implicit_value(10),
        "[=K] the K (default 10) most likely minimal cuts that separate the terminals, with their probability "
        "and their share of the exact unreliability");
    add("fail", po::value<std::string>(&o.failText),
        "E1,E2,...: condition on these edges being down (edge numbers as --list-edges prints them, or the file's "
        "own edge ids); every mode");
    add("work", po::value<std::string>(&o.workText),
        "E1,E2,...: condition on these edges working (edge numbers as --list-edges prints them, or the file's own "
        "edge ids); every mode");
    add("list-nodes", "list the nodes of the problem file (id, name, degree, whether a terminal) and stop");
    add("list-edges",
        "list the edges of the problem file in file order (number, endpoints by id and name, q, the file's own "
        "edge id) and stop");
    add("version", "print the version of tarnwick and exit (status 0)");
    return table;
}

// Throws the program_options error for an unknown option or a value of the wrong type, which
// parseRefusal can then word.
void parseCommandLine(int argc, char* argv[], const po::options_description& table, po::variables_map& given) {
    // Only whole option names: with guessing, "--se 5" would silently be taken as "--seed 5".
    const int style = po::command_line_style::default_style & ~po::command_line_style::allow_guessing;
    const po::parsed_options parsed = po::command_line_parser(argc, argv).options(table).style(style).run();
    // Words that belong to no option ("--problem a.txt b.txt") would otherwise be dropped silently.
    if (!po::collect_unrecognized(parsed.options, po::include_positional).empty()) {
        // Collected a second time only to name the first stray word in the message.
        const std::vector<std::string> words = po::collect_unrecognized(parsed.options, po::include_positional);
        throw po::error("unexpected argument \"" + words.front() + "\": every value follows its option, as in --problem FILE");
    }
    // store fills the map and notify copies its values into the bound Options fields; without
    // notify the fields would keep their defaults.
    po::store(parsed, given);
    po::notify(given);
}

namespace {

// What an option's value must be, in the words of its refusal.
std::string expectedValueOf(const std::string& option) {
    if (option == "--algorithm") return "1 (Lomonosov's Turnip), 2 (Split-Turnip) or 3 (generalized splitting)";
    if (option == "--rho") return "a number strictly between 0 and 1 (a fraction)";
    if (option == "--N" || option == "--B" || option == "--rep" || option == "--importance")
        return "a whole number (a count)";
    if (option == "--threads") return "a whole number of threads (0: every core)";
    if (option == "--exact-limit") return "a whole number of states";
    if (option == "--timelim" || option == "--exact-hint-after") return "a number of seconds";
    if (option == "--target-relerr") return "a number of percent";
    if (option == "--seed") return "an unsigned integer";
    if (option == "--p" || option == "--q") return "a probability, a number from 0 to 1";
    // Options not listed above get this wording.
    return "another value";
}

// The value typed for an option: "--N 1e5" or "--N=1e5"; the last one given.
std::string typedValueOf(const std::string& option, int argc, char* argv[]) {
    std::string value;
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        if (word == option && k + 1 < argc)
            value = argv[k + 1];
        else if (word.compare(0, option.size() + 1, option + "=") == 0)
            value = word.substr(option.size() + 1);
    }
    return value;
}

// Only the first character is raised; an empty text is returned unchanged.
std::string withCapital(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

// Tries three error kinds in turn: an unknown option (with near names), a bad seed or probability
// from checkTextValues, then a value program_options could not convert. Any other error is passed
// on as its own message with a capital letter.
std::string parseRefusal(const std::exception& error, int argc, char* argv[], const po::options_description& table) {
    std::ostringstream line;
    if (const auto* unknown = dynamic_cast<const po::unknown_option*>(&error)) {
        const std::string name = unknown->get_option_name();
        std::vector<std::string> names;
        for (const auto& option : table.options()) names.push_back("--" + option->long_name());
        // "-N" and "seed" are the right names written with the wrong dashes.
        std::string bare = name;
        // "-N" or "seed" becomes "N" or "seed", then "--N" or "--seed", so the comparison with the
        // table's names ignores how many dashes were typed.
        bare.erase(0, bare.find_first_not_of('-'));
        std::vector<std::string> near = closestWords("--" + bare, names);
        line << "Unknown option " << name;
        // Two candidates read "; did you mean --N or --B?".
        for (std::size_t k = 0; k < near.size(); ++k) line << (k == 0 ? "; did you mean " : " or ") << near[k];
        if (!near.empty()) line << "?";
        return line.str();
    }
    if (const auto* value = dynamic_cast<const OptionValueError*>(&error)) {
        line << "Option " << value->option << " takes " << expectedValueOf(value->option) << ", got \""
             << value->value << "\"";
        return line.str();
    }
    if (const auto* invalid = dynamic_cast<const po::invalid_option_value*>(&error)) {
        const std::string option = invalid->get_option_name();
        // The error names the option, so the text as typed is found again in argv.
        const std::string typed = typedValueOf(option, argc, argv);
        line << "Option " << option << " takes " << expectedValueOf(option) << ", got \"" << typed << "\"";
        // 1e5 is a whole number written as a real one.
        char* end = nullptr;
        // "1e5" parses to 100000, a whole finite number below 2^31 that is written with an 'e', so
        // " (write 100000)" is added. "7" gets no hint because it has no '.', 'e' or 'E', and
        // "1.5" gets none because it is not whole.
        const double number = std::strtod(typed.c_str(), &end);
        if (end != typed.c_str() && *end == '\0' && std::isfinite(number) && number == std::floor(number) &&
            std::fabs(number) < 2147483648.0 && typed.find_first_of(".eE") != std::string::npos) {
            line << " (write " << static_cast<long long>(number) << ")";
        }
        return line.str();
    }
    return withCapital(error.what());
}

// Turns std::invalid_argument into OptionValueError, which carries the option and its text for
// parseRefusal. The --p and --q checks run only when line.has reports that option.
void checkTextValues(const CommandLine& line) {
    const Options& o = line.options;
    if (line.has("seed")) {
        try {
            parseSeed(o.seedText);
        } catch (const std::invalid_argument&) {
            throw OptionValueError("--seed", o.seedText);
        }
    }
    // The same check serves --p and --q, each paired with the text it was given.
    for (const auto& [name, text] : {std::pair<const char*, const std::string*>{"p", &o.pText}, {"q", &o.qText}}) {
        if (!line.has(name)) continue;
        try {
            parseNumber(*text);
        } catch (const std::invalid_argument&) {
            throw OptionValueError(std::string("--") + name, *text);
        }
    }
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

// Accepts digits only, so signs, spaces and empty text are refused, and leading zeros are kept
// ("007" gives 7). Twenty digits is the length of the largest 64-bit value, and the test before
// each step refuses a value whose value*10 + digit would pass that maximum. So
// "18446744073709551616" throws std::invalid_argument.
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

// Checks run in order and the first refusal is returned; nullopt means the run may start. The
// library's own checks come before the cut-variate ones, so its wording wins when both apply.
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
    // A count of zero or less is raised to 1, so the library always checks against at least one
    // process.
    settings.processCount = std::max(1, processes);
    if (std::optional<std::string> refusal = settingsRefusal(settings)) return refusal;
    // NaN fails isfinite and is refused along with negative and infinite margins.
    if (line.has("cut-weight-margin") && !(std::isfinite(o.cutWeightMargin) && o.cutWeightMargin >= 0.0)) {
        std::ostringstream message;
        message << "Cut weight margin must be a non-negative number, got " << o.cutWeightMargin;
        return message.str();
    }
    if (line.has("cut-variate") && line.has("no-cut-variate")) {
        return std::string("--cut-variate and --no-cut-variate contradict each other; give one");
    }
    // With neither --cut-variate nor --no-cut-variate, enabled keeps the EstimateSettings default,
    // so the margin is refused only if that default is off or the algorithm is not 1.
    if (line.has("cut-weight-margin") && (o.algorithm != 1 || !settings.cutVariate.enabled)) {
        return std::string("--cut-weight-margin shapes the control variate of algorithm 1; it has no effect here");
    }
    return std::nullopt;
}

// parseNumber throws std::invalid_argument on bad --p or --q text, so checkTextValues should run
// first if that error is to reach parseRefusal as an OptionValueError. An unknown --input-format
// throws InputOptionError.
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
        // The typed text of --p is passed on beside its value.
        input.pText = o.pText;
    }
    if (line.has("q")) input.q = parseNumber(o.qText);
    input.failureProbabilities = line.has("failure-probabilities");
    if (line.has("terminals")) input.terminals = splitNameList(o.terminals);
    input.allTerminal = line.has("all-terminal");
    return input;
}

namespace {

// The items of a --fail or --work list as typed; nothing when the option is not given.
std::optional<std::vector<std::string>> edgeItems(const CommandLine& line, const char* option) {
    if (!line.has(option)) return std::nullopt;
    std::vector<std::string> items;
    std::istringstream in(std::string(option) == "fail" ? line.options.failText : line.options.workText);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

}  // namespace

// Each list is nullopt when its option was not given, which keeps an absent option apart from an
// empty list.
void conditionNetwork(const CommandLine& line, NetworkInput& read) {
    conditionOnEdges(read, edgeItems(line, "fail"), edgeItems(line, "work"));
}

EstimateSettings estimateSettingsOf(const CommandLine& line, int replication) {
    const Options& o = line.options;
    EstimateSettings s;
    // An algorithm number that algorithmNumbered does not know falls back to Turnip;
    // samplingRefusal refuses such numbers before a run.
    s.algorithm = algorithmNumbered(o.algorithm) ? algorithmNumbered(o.algorithm)->algorithm : Algorithm::Turnip;
    s.budget = o.B;
    s.rarity = o.rho;
    // N is the cap of a target run only when given; a plain run always has one (1000 by default).
    if (!line.target() || line.has("N")) s.samples = o.N;
    if (line.timeLimited()) s.timeLimit = o.timeLimit;
    // Percent to a fraction: --target-relerr 1 gives 0.01.
    if (line.target()) s.targetRelativeError = o.targetPercent / 100.0;
    // Throws std::invalid_argument on a bad seed, which checkTextValues reports beforehand as an
    // OptionValueError.
    if (line.has("seed")) s.seed = parseSeed(o.seedText);
    s.replication = static_cast<std::uint64_t>(replication);
    s.threads = threadsFor(o.threads);
    // If both flags are given, no-cut-variate, applied second, wins; samplingRefusal refuses that
    // pair. With neither, the EstimateSettings default stays.
    if (line.has("cut-variate")) s.cutVariate.enabled = true;
    if (line.has("no-cut-variate")) s.cutVariate.enabled = false;
    if (line.has("cut-weight-margin")) s.cutVariate.margin = o.cutWeightMargin;
    return s;
}

}  // namespace tarnwick
