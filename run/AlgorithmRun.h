#pragma once
// The run of the chosen estimator: its sampler, built from the settings, through the one sample loop.

#include "parallel/SampleRun.h"
#include "tarnwick/CutVariate.h"
#include "tarnwick/Estimate.h"

#include <optional>

namespace tarnwick {

// Samples network with the estimator of settings.algorithm as run plans; sets variate for a run that
// used the Turnip's cut variate.
RunOutcome runAlgorithm(const PreparedNetwork& network, const EstimateSettings& settings, const RunSettings& run,
                        std::optional<CutVariateSummary>& variate);

}  // namespace tarnwick
