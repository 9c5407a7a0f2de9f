#pragma once
// Cancelling a long computation from outside: the caller owns the token, the computation polls it.
//
// The library's contract: every call that can run for long (an estimate, a curve, the polynomial, the
// importances, an exact evaluation) takes a StopToken in its settings or arguments and polls it often
// enough to end within a fraction of a second after a stop is requested, whatever its size. A sampled
// computation then returns what it has sampled, marked stopped; one that has no partial answer (the
// frontier program's) throws Interrupted. No call of the library installs a signal handler or waits
// for a signal: turning Ctrl-C into requestStop is the client's part.

#include <atomic>
#include <exception>
#include <memory>

namespace tarnwick {

// The caller's means of ending a run early. Copies share one flag: the caller keeps a copy, hands one
// to the run in its settings, and asks for a stop from any thread (or from a signal handler: the flag is
// a lock-free atomic, and requestStop neither allocates nor locks). A run polls it between samples (and
// within a Split-Turnip estimate, between levels) and returns what it has sampled; the samples taken are
// all counted, none twice.
class StopToken {
public:
    StopToken() : flag(std::make_shared<std::atomic<bool>>(false)) {}
    void requestStop() const noexcept { flag->store(true, std::memory_order_relaxed); }
    bool stopRequested() const noexcept { return flag->load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a stop must be requestable from a signal handler");
    std::shared_ptr<std::atomic<bool>> flag;
};

// Raised by a computation that cannot return a partial answer (the exact evaluation) when its stop
// token fires.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "the computation was interrupted"; }
};

}  // namespace tarnwick
