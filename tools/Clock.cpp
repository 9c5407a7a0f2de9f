/*
 * Reads the calling thread's CPU time from the POSIX clock.
 */
#include "tools/Clock.h"

#include <time.h>

namespace tarnwick {

double threadCpuSeconds() {
    timespec t{};
    // Failure gives 0.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace tarnwick
