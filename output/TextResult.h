#pragma once
// The text form of a result: the two result lines of the command line.

#include <cstdint>
#include <iosfwd>

namespace tarnwick {

// Seconds rounded down to whole milliseconds and then held in single precision, as the command line has
// always printed CPU times, so that 1.2345 s prints as 1.234 on every platform.
double roundedMilliseconds(double seconds);

// The two forms of the result line. Numbers use the stream's default formatting (6 significant digits);
// not-a-number (no samples, or a relative error of an estimate of 0) prints as "nan".
void writeSampleSizeResult(std::ostream& out, double mean, double relativeError, double seconds);
void writeTimeLimitResult(std::ostream& out, double mean, double relativeError, double timeLimit, std::int64_t count);
// The line of R = 1 - U where U is near 1: "Estimated reliability | Relative Error | " R and its relative
// error in percent.
void writeReliabilityResult(std::ostream& out, double reliability, double relativeError);

}  // namespace tarnwick
