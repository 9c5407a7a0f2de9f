#pragma once
// The clocks of a run: its own CPU time (that of the threads doing its work, not the whole process's,
// so that a program running two computations at once times each by itself) and elapsed time.

#include <chrono>

namespace tarnwick {

// CPU seconds of the calling thread.
double threadCpuSeconds();

// Started at construction, on the constructing thread.
class RunTimer {
public:
    RunTimer() : cpuStart(threadCpuSeconds()), wallStart(std::chrono::steady_clock::now()) {}
    double cpuSeconds() const { return threadCpuSeconds() - cpuStart; }
    double wallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }

private:
    double cpuStart;
    std::chrono::steady_clock::time_point wallStart;
};

}  // namespace tarnwick
