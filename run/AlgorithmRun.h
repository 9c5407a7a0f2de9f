#pragma once
// The run of the chosen estimator: its sampler, built from the settings, through the one sample loop.

#include "parallel/SampleRun.h"
#include "tarnwick/CutVariate.h"
#include "tarnwick/Estimate.h"

#include <cstdint>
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

// The Turnip run of N = settings.samples that a curve or an importance run makes, blocked as estimate()
// blocks it, on replication settings.replication + offset. Settings: CurveSettings or
// ImportanceSettings, which share these fields.
template <class Settings>
RunSettings turnipRunOf(const Settings& settings, std::uint64_t offset = 0) {
    RunSettings run;
    run.N = settings.samples;
    run.threads = threadsFor(settings.threads);
    run.stream.reproducible = settings.seed.has_value();
    run.stream.seed = settings.seed.value_or(0);
    run.stream.replication = settings.replication + offset;
    run.tail = settings.kernels.tail;
    run.blockSize = blockSizeFor(run.N, algorithmInfo(Algorithm::Turnip).maxBlock);
    run.progress = settings.progress;
    run.progressInterval = settings.progress ? settings.progressInterval : 0.0;
    run.stop = settings.stop;
    return run;
}

}  // namespace tarnwick
