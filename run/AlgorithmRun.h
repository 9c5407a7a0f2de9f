#pragma once
// The run of the chosen estimator: its sampler, built from the settings, through the one sample loop.

#include "parallel/SampleRun.h"
#include "tarnwick/CutVariate.h"
#include "tarnwick/Estimate.h"

#include <optional>

namespace tarnwick {

// What an estimator tells about its run beside the samples.
struct RunSummaries {
    // The Turnip's cut variate, when it used one.
    std::optional<CutVariateSummary> cutVariate;
    // Generalized splitting's levels and pilot.
    std::optional<SplittingSummary> splitting;
};

// Samples network with the estimator of settings.algorithm as run plans, and fills in its summaries.
RunOutcome runAlgorithm(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                        RunSummaries& summaries);

}  // namespace tarnwick
