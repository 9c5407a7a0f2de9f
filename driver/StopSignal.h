#pragma once
// The command line stops a run early, without losing what it has sampled, when the user interrupts it:
// the first SIGINT or SIGTERM fires the stop token that the command line hands to the library; a second
// one ends the process at once. The handler may touch only lock-free atomics and call
// async-signal-safe functions, hence the bare flags of this file, the one piece of process-wide state
// of the command line.

#include "tarnwick/Estimate.h"

namespace tarnwick {

void installStopHandlers();
// The token the handlers fire; the command line passes it to every run.
const StopToken& signalStopToken();
bool stopRequested();
// The signal that fired the token (SIGINT or SIGTERM), 0 when none did.
int stopSignal();
// While set, the first signal ends the process at once with status 128 + signal, for steps that may
// block in a system call for ever (reading a pipe or a terminal) and have nothing to report.
void setStopAtOnce(bool atOnce);
// A fresh token and no signal seen (tests only).
void resetStopRequest();

}  // namespace tarnwick
