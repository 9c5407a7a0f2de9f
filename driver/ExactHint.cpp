/*
 * Decides whether a sampling run has sampled long enough and still has a large or unknown relative
 * error. It also builds the one line that points such a run to --exact when the exact evaluator's
 * frontier width is small.
 */
#include "driver/ExactHint.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace tarnwick {

bool slowSampling(double seconds, double relativeError, double hintAfter) {
    // A negative hintAfter turns the judgement off, and before hintAfter seconds no run is judged;
    // a NaN or infinite error then counts as large.
    if (hintAfter < 0.0 || seconds < hintAfter) return false;
    return !std::isfinite(relativeError) || relativeError > kLargeRelativeError;
}

std::optional<std::string> exactHint(double seconds, double relativeError, int width) {
    if (width < 1 || width > kFastExactWidth) return std::nullopt;
    std::ostringstream line;
    line << "Hint: after " << std::fixed << std::setprecision(1) << seconds << " s of sampling the relative error is ";
    if (std::isfinite(relativeError))
        line << "still " << std::setprecision(2) << 100.0 * relativeError << "%";
    else
        line << "not known yet";
    line << ", but the exact evaluator's frontier width for this network is only " << width
         << ": --exact would likely give U exactly within seconds";
    return line.str();
}

}  // namespace tarnwick
