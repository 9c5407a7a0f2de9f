#include "output/TextResult.h"

#include <cmath>
#include <ostream>

namespace tarnwick {

double roundedMilliseconds(double seconds) {
    const long long millis = static_cast<long long>(std::floor(seconds * 1000.0));
    return static_cast<double>(static_cast<float>(millis) / 1000.0f);
}

namespace {

// The sign of a not-a-number depends on how it was made (0/0 is negative on x86), and the stream
// spells it "-nan" then; one spelling serves every platform.
struct Number {
    double value;
};

std::ostream& operator<<(std::ostream& out, Number n) {
    if (std::isnan(n.value)) return out << "nan";
    return out << n.value;
}

}  // namespace

void writeSampleSizeResult(std::ostream& out, double mean, double relativeError, double seconds) {
    out << "Estimated unreliability | Relative Error |  CPU time (sec) | " << Number{mean} << " "
        << Number{100.0 * relativeError} << " " << seconds << std::endl;
}

void writeTimeLimitResult(std::ostream& out, double mean, double relativeError, double timeLimit, std::int64_t count) {
    out << Number{mean} << " " << Number{100.0 * relativeError} << " " << timeLimit << " (" << count << ")"
        << std::endl;
}

void writeReliabilityResult(std::ostream& out, double reliability, double relativeError) {
    out << "Estimated reliability | Relative Error | " << Number{reliability} << " " << Number{100.0 * relativeError}
        << std::endl;
}

}  // namespace tarnwick
