#pragma once
// The two sampling loops that every run uses: a fixed number of samples, or samples until a CPU-time
// limit. Both feed a streaming tally and stop early, keeping what they have, when the user interrupts
// the run (StopSignal.h).

#include "tools/SimTools.h"
#include "tools/StopSignal.h"

#include <cstdint>

// sample() returns one estimate; it is called N times (none for N <= 0).
template <class Sample>
void sampleCount(EstimateTally& tally, std::int64_t N, Sample&& sample) {
    for (std::int64_t i = 0; i < N && !stopRequested(); ++i) tally.add(sample());
}

// The time test comes before each sample, so the sample running when the limit passes is completed and
// counted; a limit of 0 samples while the clock still reads 0, a negative limit takes no sample.
template <class Sample>
void sampleUntil(EstimateTally& tally, const SimTools& utils, double timeLimit, Sample&& sample) {
    while (!stopRequested()) {
        double elapsed = static_cast<double>(utils.elapsedSeconds());
        if (elapsed > timeLimit) break;
        tally.add(sample());
    }
}
