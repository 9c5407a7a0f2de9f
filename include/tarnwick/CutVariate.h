#pragma once
// The small-cut control variate of the Turnip (algorithm 1): its settings and what a run reports of it.
//
// Before the first sample the run finds the terminal-separating cuts of least weight
// w(C) = sum over C of -ln q_e, up to w_min + margin, and computes P(some cut of the family has failed)
// exactly; every sample then adds to that only the probability, given its birth order, that the
// terminals are apart at time 1 although every cut of the family has had an edge born. The estimate
// stays unbiased whatever the family holds; in a large, highly reliable network the sampled part is a
// small share of the answer and its variance falls with it.

#include "tarnwick/Tally.h"

#include <cstddef>

namespace tarnwick {

struct CutVariateSettings {
    // Off: plain Turnip samples.
    bool enabled = true;
    // Cuts up to w_min + margin; negative: automatic, at most ln(1e6) (every cut at least a millionth
    // as likely to fail as the most likely one), and within that the layers of cuts whose search and
    // exact union cost no more than the run is planned to gain from them (at most the planned plain
    // run's own cost). A margin given here is taken whole, whatever its set-up costs.
    double margin = -1.0;
    // At most this many cuts, the lightest: a cap on the set-up's memory and the per-sample work.
    std::size_t maxCuts = 4000;
    // Subproblems allowed for the exact union; beyond, the family is halved (lightest kept) until the
    // union is exact.
    std::size_t unionBudget = 200'000;
    // Networks of at least this many edges draw each sample's birth order from m birth times, where a
    // union-find alone bounds the window and settles most samples without computing a stage rate;
    // smaller ones draw it as a race of the crossing edges, cheaper where most samples need their
    // stage rates anyway. Both give the same law: only the speed, and a seed's numbers, depend on it.
    std::size_t birthTimesFromEdges = 500;
};

struct CutVariateSummary {
    std::size_t familySize = 0;     // cuts in use
    double unionProbability = 0.0;  // P(union of F_C), exact
    // (estimate - P(union)) / estimate: the share of the estimate that was sampled.
    double sampledShare = 0.0;
    // A first-order value of the remainder U - P(union): the failure probabilities of the cuts the
    // family search found beyond the family, summed (at least one cut at the family's weight limit).
    double remainderScale = 0.0;
    // Whether the samples resolved the remainder: at least kResolvingWindows of them differ from
    // P(union), and their sampled part (mean - P(union)) is at least kResolvedShare of remainderScale.
    // While they do not, their spread says nothing of the remainder, and the standard error is
    // sqrt(SE_samples^2 + remainderScale^2) rather than SE_samples (which is then often 0).
    bool remainderResolved = false;
    // The family was found but not used: to first order it leaves at least as much as it holds
    // (remainderScale >= unionProbability), and the samples were plain Turnip's. sampledShare is then 1
    // and the standard error that of the samples alone.
    bool fallback = false;
    // Whether the family search settled: it converged (two node-set sizes in a row with no new cut, or
    // every set grown), or its last node-set size added at most a tenth of the cuts' probability found.
    // A search ended by its budget while it still found much more with each size gives its remainder's
    // scale no guarantee (it fell six orders short on a network of chains sampled as read): the checks
    // then judge the samples as plain ones.
    bool settled = false;
    static constexpr int kResolvingWindows = 10;
    static constexpr double kResolvedShare = 0.25;
};

// The standard error of a variate run's mean, from the samples' own (standardError, that of the
// tally) and, while fewer than kResolvingWindows samples differ from P(union), the remainder's scale
// beside it: sqrt(SE^2 + remainderScale^2). resolved says which.
struct VariateStandardError {
    double standardError = 0.0;
    bool resolved = false;
};
VariateStandardError variateStandardError(const EstimateTally& tally, double standardError,
                                          const CutVariateSummary& variate);

}  // namespace tarnwick
