/*
 * Keeps only the newest progress under a mutex: put overwrites any untaken one, and take empties
 * the slot so none repeats.
 */
#include "Runner.h"

namespace tarnwick::python {

void ProgressSlot::put(const RunProgress& progress) {
    std::lock_guard<std::mutex> lock(mutex);
    latest = progress;
}

std::optional<RunProgress> ProgressSlot::take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::optional<RunProgress> taken = latest;
    latest.reset();
    return taken;
}

}  // namespace tarnwick::python
