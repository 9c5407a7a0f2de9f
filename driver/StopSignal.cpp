#include "driver/StopSignal.h"

#include <signal.h>
#include <unistd.h>
#include <csignal>

namespace tarnwick {

namespace {

volatile std::sig_atomic_t requestedBy = 0;
volatile std::sig_atomic_t stopAtOnce = 0;

StopToken& token() {
    static StopToken signalToken;
    return signalToken;
}

// The first signal asks the run to finish; a second one means the user does not want to wait: the
// default action is restored and the signal raised again. It stays blocked until this handler returns,
// and is then delivered with the default action, ending the process.
void onStopSignal(int sig) {
    if (stopAtOnce) _exit(128 + sig);
    if (requestedBy == 0) {
        requestedBy = sig;
        token().requestStop();
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig);
}

}  // namespace

void installStopHandlers() {
    // The token exists before a handler can reach it: a function-local static is not initialised
    // safely from within a signal handler.
    token();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarting interrupted system calls keeps a read or write in progress from failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const StopToken& signalStopToken() { return token(); }

bool stopRequested() { return requestedBy != 0; }

void setStopAtOnce(bool atOnce) {
    stopAtOnce = atOnce ? 1 : 0;
    // A signal that came before the flag was set still ends the step.
    if (atOnce && requestedBy != 0) _exit(128 + requestedBy);
}

int stopSignal() { return static_cast<int>(requestedBy); }

void resetStopRequest() {
    requestedBy = 0;
    token() = StopToken();
}

}  // namespace tarnwick
