#pragma once
// The progress of a run, on one line of standard error that is rewritten in place (carriage return,
// no line feed) and erased when the run ends, so that the result lines on standard output read as if
// it had never been there, also on a terminal that shows both streams.
//
// The time left is a forecast, the smaller of two where both apply:
//   - a sample-size run that has done the fraction f of its samples in t seconds needs t (1 - f) / f more;
//   - a precision target: the relative error falls as 1 / sqrt(n), so the error r reached after n
//     samples becomes the target r* after n (r / r*)^2 samples, that is t ((r / r*)^2 - 1) more seconds.

#include "tarnwick/Estimate.h"
#include "tarnwick/Exact.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace tarnwick {

struct ProgressContext {
    std::string unit = "samples";      // "samples" (Turnip) or "estimates" (Split-Turnip)
    std::string replication;           // e.g. "replication 2/5"; empty for a run of one
    bool sampleSizeKnown = false;      // fractionDone counts towards a real cap N
    double timeLimit = -1.0;           // seconds; negative: not a time-limited run
    double targetRelativeError = 0.0;  // a fraction; 0: no target
    // The longest line to show: a line wider than the terminal wraps, and a carriage return goes back
    // only to the start of its last row. 0: no limit.
    std::size_t width = 0;
};

// Seconds as people read them: "4.2 s", "3 min 07 s", "2 h 05 min".
std::string formatDuration(double seconds);

// The forecast time left, or a negative number when there is none.
double expectedSecondsLeft(const RunProgress& progress, const ProgressContext& context);

// The text of the line, e.g.
//   "12345 samples | estimate 0.00287961 | rel. error 0.53% | 3.2 s elapsed | ~5.1 s left"
std::string progressText(const RunProgress& progress, const ProgressContext& context);

// The line of an exact evaluation, e.g.
//   "exact: edge 412 of 840 | 35210 states | frontier 9 (widest 12) | U >= 1.2e-06 | 2.1 s elapsed | ~5 s left"
// The time left is t (1 - f) / f for the forecast fraction f done; the bound on U is the probability
// already found to separate the terminals.
std::string exactProgressText(const ExactProgress& progress);

class ProgressLine {
public:
    ProgressLine(std::ostream& out, ProgressContext context);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Replaces the line shown with this one; a shorter line is padded with blanks over the longer one.
    void show(const RunProgress& progress);
    void show(const ExactProgress& progress);
    // "\r" + blanks + "\r": the line is gone and the cursor back at its start. Idempotent.
    void erase();

private:
    void showText(std::string text);

    std::ostream& out;
    ProgressContext context;
    std::size_t shown = 0;  // characters of the line now on screen
};

}  // namespace tarnwick
