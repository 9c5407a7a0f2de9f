#pragma once
// Single-replication runs of one estimator on a problem file in the own format, on one thread, printing
// the result line to standard output exactly as the command line does: the tests of the result lines
// and of the time limit use them on the library's own run path.

#include "tools/SimTools.h"

#include <string>

namespace tarnwick {

// Sample-size run: N samples, then (after an empty line) the result line.
void turnipSampleSizeRun(const std::string& fileName, int N, const RandomStream& stream);
// Time-limited run: samples while the run's CPU time does not exceed timeLimit.
void turnipTimeLimitRun(const std::string& fileName, double timeLimit, const RandomStream& stream);
void splitTurnipSampleSizeRun(const std::string& fileName, int B, int N, const RandomStream& stream);
// Prints the file's edge count first, as the command line does for a time-limited Split-Turnip run.
void splitTurnipTimeLimitRun(const std::string& fileName, int B, double timeLimit, const RandomStream& stream);

}  // namespace tarnwick
