#pragma once
// The command line as the user typed it: the option table, the parsing (whole option names only, no
// stray words), the checks in their fixed order, and the translation into the library's settings.

#include "driver/ExactHint.h"
#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"

#include <boost/program_options.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick {

// The options as given; the defaults are the library's.
struct Options {
    std::string problem;
    int algorithm = 1;
    int N = static_cast<int>(kDefaultSamples);
    int B = kDefaultBudget;
    // Algorithm 3's fraction of the population that passes each level.
    double rho = kDefaultRarity;
    // -1: no time limit (also when the user types it).
    double timeLimit = -1;
    int replications = 1;
    std::string seedText;
    int threads = 1;
    long long exactLimit = static_cast<long long>(kDefaultExactStateLimit);
    std::string inputFormat, pAttribute, qAttribute, terminals, convertTo;
    // --p and --q as typed: converted as the readers convert a file's numbers (strtod: leading blanks,
    // hexadecimal and exponent forms), not by the option library's stricter stream conversion.
    std::string pText, qText;
    std::string output = "text";
    double targetPercent = 0.0;
    std::string traceFile;
    std::string qRange;
    // --q-values: the failure probabilities of a curve as a list, "1e-3,2e-3".
    std::string qValues;
    // --importance K; 0: every edge (exact) or the default count (estimated).
    int importanceTop = 0;
    // --cut-weight-margin in nats; negative: the library's automatic margin.
    double cutWeightMargin = -1.0;
    // --fail and --work as typed: edge numbers 1..m in file order, comma-separated.
    std::string failText, workText;
    // --dominant-cuts K.
    int dominantCount = 10;
    // --exact-hint-after SECONDS; negative: never.
    double exactHintAfter = kDefaultExactHintSeconds;
};

// What the options table parsed, with which options were present.
struct CommandLine {
    Options options;
    boost::program_options::variables_map given;
    bool has(const char* name) const { return given.count(name) > 0; }
    bool timeLimited() const { return options.timeLimit != -1; }
    bool target() const { return has("target-relerr"); }
};

// The option table, writing into options; its caption and lines are the --help text.
boost::program_options::options_description optionTable(Options& options);

// Parses argv against the table. Throws boost::program_options::error for an unknown or partial option
// name, a value that does not convert, or a word that belongs to no option.
void parseCommandLine(int argc, char* argv[], const boost::program_options::options_description& table,
                      boost::program_options::variables_map& given);

// The one line that says why the command line did not parse, from what parseCommandLine (or a check of a
// value) threw: the option and the value, or the unknown name with the options it is closest to.
std::string parseRefusal(const std::exception& error, int argc, char* argv[],
                         const boost::program_options::options_description& table);

// Thrown for a value that the option library converted but the command line does not accept (a seed, a
// probability); names the option ("--seed") and the value as typed.
class OptionValueError : public std::invalid_argument {
public:
    OptionValueError(std::string optionName, std::string valueText)
        : std::invalid_argument("bad value"), option(std::move(optionName)), value(std::move(valueText)) {}
    std::string option, value;
};

// Checks the values the option library reads as text (--seed, --p, --q); throws OptionValueError.
void checkTextValues(const CommandLine& line);

// A probability as typed on the command line: the whole text must be one number for strtod, blanks
// around it allowed; std::invalid_argument otherwise.
double parseNumber(const std::string& text);

// The seed as an unsigned 64-bit integer; std::invalid_argument for anything else (the option library's
// own conversion would accept "-1" and wrap it to the largest value).
std::uint64_t parseSeed(const std::string& text);

// The first message that refuses the sampling options (the algorithm, sizes, budget, limits, target,
// threads), in the order the command line has always checked them; nothing when they are sound.
std::optional<std::string> samplingRefusal(const CommandLine& line, int processes);

// The reading options, from the command line. Throws InputOptionError for an unknown format.
InputOptions inputOptionsOf(const CommandLine& line);

// Applies --fail and --work to the network as read (conditionOnEdges): edges named by number or by the
// file's own id, down or up. Throws InputOptionError.
void conditionNetwork(const CommandLine& line, NetworkInput& read);

// The library's settings for replication r, from checked options.
EstimateSettings estimateSettingsOf(const CommandLine& line, int replication);

}  // namespace tarnwick
