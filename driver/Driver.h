#pragma once
// The command line of tarnwick: the option table, its checks, the banner of the run and the
// replications of the chosen estimator. Returns the process exit status.

namespace tarnwick {
int runCommandLine(int argc, char* argv[]);

}  // namespace tarnwick
