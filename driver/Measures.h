#pragma once
// The command line's questions beyond one unreliability: the curve over q (--q-range), the reliability
// polynomial (--polynomial) and the importance of the edges (--importance), exact or estimated.

#include "driver/CommandLine.h"
#include "output/RunReport.h"
#include "tarnwick/Exact.h"
#include "tarnwick/NetworkFormats.h"

#include <string>

namespace tarnwick {

// Whether the command line asks for one of them.
bool asksForMeasures(const CommandLine& line);

// Runs what it asks for and writes the rows; returns the process's status. Problem-file and input
// errors are thrown as by the other runs. processes: the size of the cluster this process is one of.
int measureRun(const CommandLine& line, const InputOptions& input, OutputFormat format, int processes);

}  // namespace tarnwick
