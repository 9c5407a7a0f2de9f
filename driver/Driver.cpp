#include "driver/Driver.h"

#include "network/Graph.h"
#include "splitturnip/SplitTurnip.h"
#include "tools/SimTools.h"
#include "tools/StopSignal.h"
#include "turnip/Turnip.h"

#include <boost/program_options.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

namespace po = boost::program_options;

namespace {

const std::string kStarRow(63, '*');

std::string caption() {
    return " \n"
           " " + kStarRow + " \n"
           " Tarnwick package for network reliability estimation. \n"
           " Written by the Tarnwick project developers (https://tarnwick.invalid, tarnwick@tarnwick.invalid) \n"
           " " + kStarRow + " \n"
           " Allowed options";
}

// The seed is read as text and converted here: the option library's conversion to an unsigned type
// accepts "-1" and wraps it to the largest value, which would silently give another stream.
std::uint64_t parseSeed(const std::string& text) {
    if (text.empty() || text.size() > 20) throw std::invalid_argument("seed");
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw std::invalid_argument("seed");
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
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
        if (algorithm == 1) std::cout << "Starting Lomonosov's Turnip with time limit=" << mytime << std::endl;
        else std::cout << "Starting Split-Turnip with budget B=" << B << " and  time limit=" << mytime << std::endl;
        std::cout << "Estimated unreliability | Relative Error |  CPU time (sec) | (replication # N=) " << std::endl;
    }
    std::cout << kStarRow << std::endl << std::endl;
}

}  // namespace

int runCommandLine(int argc, char* argv[]) {
    std::string problem;
    int algorithm = 1;
    int N = 1000;
    int B = 10;
    double mytime = -1;
    int REP = 1;
    std::string seedText;

    po::options_description desc(caption());
    desc.add_options()
        ("help", "produce help message")
        ("problem", po::value<std::string>(&problem), "problem to run")
        ("algorithm", po::value<int>(&algorithm), "algorithm: 1 for LT and 2 for ST")
        ("N", po::value<int>(&N), "sample size")
        ("B", po::value<int>(&B), "budget")
        ("timelim", po::value<double>(&mytime), "time liimit for execution")
        ("rep", po::value<int>(&REP), "replication number")
        ("seed", po::value<std::string>(&seedText),
         "random seed (unsigned integer): the same command line gives the same estimates");

    try {
        po::variables_map vm;
        po::store(po::parse_command_line(argc, argv, desc), vm);
        po::notify(vm);

        RandomStream stream;
        if (vm.count("seed")) {
            stream.reproducible = true;
            stream.seed = parseSeed(seedText);
        }

        if (vm.count("help") || vm.empty()) {
            std::cout << desc << "\n";
            return 1;
        }
        if (!vm.count("problem")) {
            std::cout << "No problem specified" << std::endl;
            return 1;
        }
        if (!vm.count("algorithm")) {
            std::cout << "No algorithm specified" << std::endl;
            return 1;
        }
        if (algorithm != 1 && algorithm != 2 && algorithm != 3) {
            std::cout << "Unknown algorithm" << std::endl;
            return 1;
        }
        const bool sizeOrLimit = vm.count("N") || vm.count("timelim");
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

        // The preset -1 means "no limit", also when the user types it.
        const bool timeLimited = mytime != -1;
        // Before the banner, so that an interrupt that follows the banner always finds the handlers.
        installStopHandlers();
        printBanner(timeLimited, algorithm, N, B, mytime);

        for (int r = 0; r < REP; ++r) {
            stream.replication = static_cast<std::uint64_t>(r);
            if (algorithm == 1) {
                Turnip LT;
                if (timeLimited) LT.runTimeLimit(problem, mytime, stream);
                else LT.runSampleSize(problem, N, stream);
            } else {
                SplitTurnip ST;
                if (timeLimited) ST.runTimeLimit(problem, B, mytime, stream);
                else ST.runSampleSize(problem, B, N, stream);
            }
            // An interrupted run has printed the result of what it sampled; the remaining replications
            // are not started, and the status tells the caller which signal ended the work.
            if (stopRequested()) {
                std::cout.flush();
                return 128 + stopSignal();
            }
        }
    } catch (const ProblemFileError& error) {
        // The reader's refusal: its own line (and the process's status 1), not the option table.
        std::cout << error.message();
        if (error.endsLine()) std::cout << '\n';
        std::cout << std::flush;
        return 1;
    } catch (const std::exception&) {
        std::cout << desc << "\n";
        return 1;
    }
    return 0;
}
