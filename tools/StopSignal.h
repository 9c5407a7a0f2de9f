#pragma once
// A run stops early, without losing what it has sampled, when the user interrupts it: the first SIGINT
// or SIGTERM only raises a flag that the sampling loops poll between samples; a second one ends the
// process at once. The flag is the one piece of process-wide state besides rand: a signal handler can
// reach nothing else.

void installStopHandlers();
bool stopRequested();
// The signal that raised the flag (SIGINT or SIGTERM), 0 when none did.
int stopSignal();
// While set, the first signal ends the process at once with status 128 + signal, for steps that may
// block in a system call for ever (reading a pipe or a terminal) and have nothing to report.
void setStopAtOnce(bool atOnce);
// Clears the flag (tests only).
void resetStopRequest();
