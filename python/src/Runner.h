#pragma once
// Running a long computation of the library from Python without holding the interpreter hostage: the
// computation runs on a thread of its own with the GIL released, while the calling thread waits in
// short slices and, between them, takes the GIL back to let Python handle its signals (Ctrl-C becomes
// KeyboardInterrupt there, and only there: Python runs its handlers in the main thread) and to call the
// caller's progress function. Either may raise; the raised exception fires the computation's stop token
// and is kept until the computation has returned, so the thread is always joined and nothing it uses is
// destroyed under it.

#include "tarnwick/Estimate.h"
#include "tarnwick/Stop.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnwick::python {

// How long the waiting thread sleeps between two looks at Python's signals: a stop is requested at most
// this long after Ctrl-C, and then takes effect after the current sample.
inline constexpr std::chrono::milliseconds kWaitSlice{50};

// The latest progress of a run, handed from the sampling thread to the waiting one.
class ProgressSlot {
public:
    void put(const RunProgress& progress);
    std::optional<RunProgress> take();

private:
    std::mutex mutex;
    std::optional<RunProgress> latest;
};

// What ended the wait besides the computation's own end.
struct WaitOutcome {
    // A Python exception raised while waiting (KeyboardInterrupt, or one from the progress function).
    std::optional<pybind11::error_already_set> raised;
    bool interruptedByKeyboard() const { return raised && raised->matches(PyExc_KeyboardInterrupt); }
};

// Calls work() on a new thread and waits for it as described above; everySlice, when set, is called with
// the GIL held after every slice. Must be called with the GIL held. Returns work()'s value, or rethrows
// its exception; a Python exception raised while waiting is left in outcome.raised for the caller.
template <class T>
std::optional<T> runWithoutGil(const std::function<T()>& work, const StopToken& stop,
                               const std::function<void()>& everySlice, WaitOutcome& outcome) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr failure;
    {
        pybind11::gil_scoped_release release;
        std::thread worker([&] {
            try {
                value.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            ended.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended.wait_for(lock, kWaitSlice, [&] { return done; })) {
            lock.unlock();
            {
                pybind11::gil_scoped_acquire acquire;
                if (!outcome.raised) {
                    try {
                        if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
                        if (everySlice) everySlice();
                    } catch (pybind11::error_already_set& raised) {
                        outcome.raised.emplace(std::move(raised));
                        stop.requestStop();
                    }
                }
            }
            lock.lock();
        }
        lock.unlock();
        worker.join();
    }
    // A computation ended by the stop that a Python exception requested reports that exception, not
    // its own way of saying it was stopped.
    if (failure && !outcome.raised) std::rethrow_exception(failure);
    return value;
}

}  // namespace tarnwick::python
