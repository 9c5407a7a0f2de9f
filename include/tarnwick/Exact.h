#pragma once
// Exact K-terminal unreliability by a frontier dynamic program: the edges are decided one at a time
// (works with probability p, fails with probability q), and the probability mass of all edge states
// decided so far is kept per class of "what the undecided rest can still see": the partition of the
// frontier nodes into components, and which of those components hold a terminal. Equal classes are
// merged, so the work is the number of classes per step, exponential in the frontier width only, not in
// the number of edges. Mass whose terminals can no longer all be joined is added to the unreliability
// the moment that becomes certain; mass that has joined them is dropped. The answer is therefore a sum
// of positive terms, never 1 - reliability, and keeps its relative accuracy however small it is.

#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Stop.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick {

// Memory: a live state is one hash-table entry, 8 bytes of probability and a packed key of 8 bytes while
// the widest frontier of the order has at most 15 nodes, 16 up to 26, 24 up to 35, 32 up to 44 and 64 up
// to 64 (a heap string beyond). A table's array is sized for load <= 3/4 and doubles when it passes 3/4,
// so it never exceeds 8/3 entries per allowed state; there are two tables (the states before and after
// an edge) and a growing one briefly exists twice: at most 8 entries per allowed state, 128 bytes for
// frontiers up to 15 nodes, 192 up to 26, 256 up to 35. Ten million states thus stay within 1.3 GB /
// 1.9 GB / 2.6 GB; in practice about half of that (the 12 x 12 grid peaks at 535 thousand states and
// 45 MB resident). Reaching the limit takes of the order of a minute.
inline constexpr std::size_t kDefaultExactStateLimit = 10'000'000;

struct ExactResult {
    double unreliability = 0.0;
    // The largest number of frontier nodes while an edge was decided, with the edge order used.
    int frontierWidth = 0;
    // The largest number of live states after any edge.
    std::size_t peakStates = 0;
    // The CPU time of the calling thread over the evaluation, and its elapsed time.
    double cpuSeconds = 0.0;
    double elapsedSeconds = 0.0;
};

// What the caller sees while an exact evaluation goes on: how far through its edge order it is. The time
// goes where the frontier is wide (the live states of width w grow about as 4^w), so the fraction done
// weighs each edge by 4^(its frontier width): a forecast, not a count of the edges.
struct ExactProgress {
    std::size_t edgesDecided = 0;
    std::size_t edges = 0;  // the edges of the order: those that can change the answer
    std::size_t states = 0;  // live states after the last decided edge
    int frontierWidth = 0;   // of the last decided edge
    int maxFrontierWidth = 0;
    // The probability already known to separate the terminals: a lower bound on the answer that only grows.
    double unreliabilityBelow = 0.0;
    double fractionDone = 0.0;
    double elapsedSeconds = 0.0;
};

// Called from the calling thread after an edge has been decided, at most every interval seconds, and
// once more when the last edge has been (edgesDecided == edges). Never called for a network whose
// answer needs no edge decided.
struct ExactProgressReport {
    std::function<void(const ExactProgress&)> progress;
    double interval = 0.25;
};

// The network needs more live states than allowed. Thrown as soon as the count passes the limit, before
// the tables grow further.
class ExactLimitError : public std::runtime_error {
public:
    // estimable: whether what was refused has an estimate (U, a curve, importances do; the polynomial's
    // counts do not), which the refusal then names as the way on.
    ExactLimitError(int widthReached, int maxWidth, std::size_t limit, bool estimable = true);
    // The frontier width of the edge at which the limit was passed, and the largest of the whole order.
    int frontierWidth() const { return width; }
    int maxFrontierWidth() const { return orderWidth; }
    std::size_t stateLimit() const { return limit; }
    bool hasEstimate() const { return estimable; }

private:
    int width;
    int orderWidth;
    std::size_t limit;
    bool estimable;
};

// The refusal of an exact computation at its state limit, in the command line's words, the same for
// every exact run. An error with no frontier width (0 of 0) is a pass refused before it started. A
// computation that has an estimate (U, a curve, importances) names the estimators; one that has none
// (the polynomial's counts) names the larger limit.
std::string exactLimitMessage(const ExactLimitError& error);

// Why a state limit cannot be used, in the command line's words (a limit below 1 state); nothing when it
// can.
std::optional<std::string> exactLimitRefusal(long long stateLimit);

// Probability that the terminals do not all lie in one component of the working edges. Edge e works
// with probability graph.getProbabilities()[e] and fails with graph.failureProbability(e); neither is
// ever computed as the complement of the other. Self-loops, edges that can never work and parts of the
// network that no terminal reaches are ignored; a terminal cut off from the others gives exactly 1, a
// single distinct terminal exactly 0. The statuses AlwaysJoined and NeverJoined are taken as given
// (0 and 1). Throws ExactLimitError when more than stateLimit states would be live at once, and
// Interrupted soon after the stop token fires (it is polled while the states of an edge are built).
ExactResult exactUnreliability(const PreparedNetwork& network, std::size_t stateLimit = kDefaultExactStateLimit,
                               const StopToken& stop = StopToken(),
                               const ExactProgressReport& report = ExactProgressReport());

// The largest frontier width of the edge order exactUnreliability would use for this network, found
// without deciding any edge (0 when no edge needs deciding). The states, and with them time and memory,
// grow about as 4^width: on square grids, the hardest networks of a width, width 11 took 0.3 s, 13 took
// 7 s and 15 took 3 minutes. Costs what choosing the order costs, a small part of any evaluation.
int exactFrontierWidth(const PreparedNetwork& network);

// The same with the edges decided in the given order, a permutation of 0..m-1 (std::invalid_argument
// otherwise); ignored edges are skipped. The answer does not depend on the order, only the cost does.
ExactResult exactUnreliabilityInOrder(const PreparedNetwork& network, const std::vector<std::size_t>& edgeOrder,
                                      std::size_t stateLimit = kDefaultExactStateLimit,
                                      const StopToken& stop = StopToken());

}  // namespace tarnwick
