/*
 * Turns the state of a sampling run or an exact computation into one status line, and rewrites
 * that line in place on a stream with carriage returns. progressText and exactProgressText build
 * the text. ProgressLine::show passes it to showText, which trims and pads it. ProgressLine
 * remembers in shown the widest line written so far, which erase and the destructor blank out
 * again. expectedSecondsLeft takes the soonest of several forecasts of the time left.
 */
#include "output/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <utility>

namespace tarnwick {

std::string formatDuration(double seconds) {
    char text[64];
    // Non-finite or negative durations print as "?"; beyond 10^9 seconds the text is just "years".
    if (!std::isfinite(seconds) || seconds < 0.0) return "?";
    if (seconds < 60.0) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (seconds < 3600.0) {
        // Rounded to whole seconds before splitting, so 125.6 s gives 126 and "2 min 06 s".
        const long s = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
    } else if (seconds < 1e9) {
        const long m = std::lround(seconds / 60.0);
        std::snprintf(text, sizeof text, "%ld h %02ld min", m / 60, m % 60);
    } else {
        return "years";
    }
    return text;
}

// The smallest of up to three non-negative finite forecasts, or -1 when none applies, which
// progressText shows as no time left at all.
double expectedSecondsLeft(const RunProgress& progress, const ProgressContext& context) {
    const double t = progress.elapsedSeconds;
    double left = -1.0;
    auto consider = [&left](double forecast) {
        if (std::isfinite(forecast) && forecast >= 0.0) left = left < 0.0 ? forecast : std::min(left, forecast);
    };
    if (context.sampleSizeKnown && progress.fractionDone > 0.0) {
        const double f = std::min(progress.fractionDone, 1.0);
        // Linear in work done: 30 s at f = 0.25 leaves 90 s.
        consider(t * (1.0 - f) / f);
    }
    if (context.targetRelativeError > 0.0 && progress.mean > 0.0 && std::isfinite(progress.relativeError)) {
        const double ratio = progress.relativeError / context.targetRelativeError;
        // Takes the error to fall as one over the square root of the work: an error twice the
        // target (ratio 2) needs four times the work so far, so 3t more.
        consider(t * std::max(0.0, ratio * ratio - 1.0));
    }
    // A time limit caps the forecast at the time it still leaves.
    if (context.timeLimit >= 0.0) consider(std::max(0.0, context.timeLimit - t));
    return left;
}

std::string progressText(const RunProgress& progress, const ProgressContext& context) {
    std::ostringstream text;
    if (!context.replication.empty()) text << context.replication << " | ";
    text << progress.count << ' ' << context.unit << " | estimate ";
    if (std::isnan(progress.mean))
        text << "-";
    else
        text << progress.mean;
    text << " | rel. error ";
    // Three digits: the relative error is itself an estimate, uncertain in its second digit.
    if (std::isfinite(progress.relativeError))
        text << std::setprecision(3) << 100.0 * progress.relativeError << '%';
    else
        text << "-";
    if (context.targetRelativeError > 0.0) text << " (target " << 100.0 * context.targetRelativeError << "%)";
    text << " | " << formatDuration(progress.elapsedSeconds) << " elapsed";
    const double left = expectedSecondsLeft(progress, context);
    if (left >= 0.0) text << " | ~" << formatDuration(left) << " left";
    return text.str();
}

ProgressLine::ProgressLine(std::ostream& stream, ProgressContext runContext)
    : out(stream), context(std::move(runContext)) {}

// Erasing on destruction leaves a blank line with the cursor at its start for whatever is printed
// next.
ProgressLine::~ProgressLine() { erase(); }

std::string exactProgressText(const ExactProgress& progress) {
    std::ostringstream text;
    text << "exact: edge " << progress.edgesDecided << " of " << progress.edges << " | " << progress.states
         << " states | frontier " << progress.frontierWidth << " (widest " << progress.maxFrontierWidth << ") | U >= "
         << std::setprecision(3) << progress.unreliabilityBelow << " | " << formatDuration(progress.elapsedSeconds)
         << " elapsed";
    const double f = progress.fractionDone;
    // Time left is shown only while 0 < f < 1: at 0 there is no rate to extrapolate, and at 1
    // nothing is left.
    if (f > 0.0 && f < 1.0) text << " | ~" << formatDuration(progress.elapsedSeconds * (1.0 - f) / f) << " left";
    return text.str();
}

void ProgressLine::show(const RunProgress& progress) { showText(progressText(progress, context)); }

void ProgressLine::show(const ExactProgress& progress) { showText(exactProgressText(progress)); }

void ProgressLine::showText(std::string text) {
    // Kept shorter than context.width; a width of 0 means no trimming.
    if (context.width > 0 && text.size() >= context.width) text.resize(context.width - 1);
    std::string line = "\r" + text;
    const std::size_t length = line.size() - 1;
    // Trailing blanks cover what a longer earlier line left on screen, and shown keeps the widest
    // length written so far.
    if (length < shown) line.append(shown - length, ' ');
    shown = std::max(shown, length);
    // One write per refresh: standard error is unbuffered, and a line written in pieces flickers.
    out << line << std::flush;
}

void ProgressLine::erase() {
    if (shown == 0) return;
    out << '\r' << std::string(shown, ' ') << '\r' << std::flush;
    shown = 0;
}

}  // namespace tarnwick
