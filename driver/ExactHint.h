#pragma once
// A sampling run that crawls on a network the exact evaluator would answer at once says so, in one line
// on standard error that names --exact. The numbers on standard output do not change.
//
// Whether the evaluator is fast is judged by the largest frontier width of its edge order, which the
// library finds without deciding any edge: the live states grow about as 4^width, and on square grids,
// the hardest networks of a width, width 11 took 0.3 s, 13 took 7 s and 15 three minutes.

#include <optional>
#include <string>

namespace tarnwick {

// The widest frontier for which --exact is suggested.
inline constexpr int kFastExactWidth = 12;
// A relative error above this (a fraction) is still large after the hint's seconds of sampling.
inline constexpr double kLargeRelativeError = 0.01;
// --exact-hint-after: the seconds of sampling after which a run is judged.
inline constexpr double kDefaultExactHintSeconds = 10.0;

// Whether a run that has sampled for seconds (elapsed) and reached this relative error (not finite: no
// error yet, an estimate of 0) is slow enough to be judged; hintAfter < 0 never.
bool slowSampling(double seconds, double relativeError, double hintAfter);

// The hint for a slow run on a network whose exact evaluation has this frontier width; nothing where the
// width is above kFastExactWidth or 0 (no edge to decide: the run is exact already).
std::optional<std::string> exactHint(double seconds, double relativeError, int width);

}  // namespace tarnwick
