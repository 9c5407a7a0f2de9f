#pragma once
// The estimators, in one table: everything a client or the run says about an algorithm (its number on
// the command line, its name, the unit it counts, how it is blocked and when a target can be judged)
// comes from here, so that a new estimator is a new row, its sampler and its enumerator.

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

enum class Algorithm {
    Turnip,       // Lomonosov's Turnip: one birth order per sample
    SplitTurnip,  // Split-Turnip: one estimate per population of `budget` birth orders
    // Generalized splitting: one estimate per population of `budget` trajectories of the evolution
    // process, passed through the levels of a pilot population with passage fractions about `rarity`
    GeneralizedSplitting
};

struct AlgorithmInfo {
    Algorithm algorithm = Algorithm::Turnip;
    // --algorithm N on the command line.
    int number = 1;
    // As the banner prints it ("Lomonosov's Turnip") and as records name it ("turnip").
    std::string name;
    std::string key;
    // What one draw of the estimator is: "samples" (one birth order) or "estimates" (one population).
    std::string unit;
    // Whether it takes a budget (a population size B).
    bool usesBudget = false;
    // The most draws a block holds (see blockSizeFor in the run): more blocks balance threads better,
    // and seeding a block's stream costs a few microseconds, negligible beside this many draws.
    std::int64_t maxBlock = 1;
    // The fewest draws a relative error is judged on for a precision target: with n draws its own
    // relative error is about sqrt(kurtosis - 1) / (2 sqrt(n)), and the Turnip's samples are
    // heavy-tailed, while a Split-Turnip estimate already averages a population.
    std::int64_t minimumForTarget = 1;
    // Whether it takes a rarity parameter rho (the fraction of the population that passes a level).
    bool usesRarity = false;
    // The fewest draws on which the checks of the interval judge the variance of the variance and the
    // decay of the relative error (below, their own noise would warn of honest runs: a Split-Turnip
    // estimate averages a population, and its kurtosis is far smaller than a Turnip sample's).
    std::int64_t minimumToJudge = 1000;
    // Whether its samples take the small-cut control variate (EstimateSettings::cutVariate).
    bool takesCutVariate = false;
    // Whether its interval is Hall's skew-corrected one with Student's quantile (skewAdjustedInterval95,
    // studentQuantile975) rather than the normal one: its draws are estimates that a run holds tens to
    // hundreds of, right-skewed (a product of passage fractions, or a population's mean of rare
    // values), so their spread and skew are known only roughly.
    bool skewedFewEstimates = false;
};

// Every estimator, in the order of their numbers.
const std::vector<AlgorithmInfo>& algorithmTable();
const AlgorithmInfo& algorithmInfo(Algorithm algorithm);
// The row of --algorithm number; nullptr for a number no estimator has.
const AlgorithmInfo* algorithmNumbered(int number);

}  // namespace tarnwick
