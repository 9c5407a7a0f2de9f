#pragma once
// Tails of a hypoexponential sum whose cost does not grow with the largest rate.
//
// A merge process on a large network has thousands of stages, the early ones with rates up to the
// network's total rate (about 1e5 on a 100 x 100 grid), the late ones slow. Only the slow stages shape
// P(S > 1); every exact method pays for the fast ones (uniformization one step per unit of the largest
// rate). By the tower property,
//   P(S > 1) = E[ P(S_slow > 1 - S_fast | S_fast) ],
// so drawing the sojourns of the fast stages and computing the slow suffix exactly at time 1 - S_fast
// is an unbiased estimate of the tail; the draw adds variance, which the choice of the fast stages keeps
// within a stated budget (SampledTail.cpp derives the bound).

#include "tarnwick/Kernels.h"
#include "tools/SimTools.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

// Relative variance that the drawn stages may add to a tail, as a fraction of its square: at most this
// much above the conditional variance of the exact tail.
inline constexpr double kDefaultTailDrawBudget = 0.01;

// What a draw may add matters beside the variance of the estimate, not beside the square of one small
// tail. With a reference second moment M2 of the samples (0: none), a draw is allowed when either
// certificate holds (SampledTail.cpp):
//  - relative: Var <= budget max(1, M2 / G^2) g^2, G >= g the Chernoff bound of the tail g;
//  - absolute: E[drawn value^2] <= budget M2.
// Either way the draw adds at most budget max(g^2, M2) <= budget (g^2 + M2) to the second moment of a
// sample, so at most 2 budget E[g^2] over all samples when M2 <= E[g^2] (a lower bound on the mean,
// squared, qualifies): never more than that for a tail that carries the estimate, and freely for tails
// far below it.
//
// How many leading stages of rates[begin, end) may be drawn under these limits (the stages not drawn
// include rates[end, size)). Only a draw that lowers the largest rate left at least fourfold pays for
// the added variance; below that 0.
std::size_t drawnStageCount(const std::vector<double>& rates, std::size_t begin, std::size_t end,
                            double budget = kDefaultTailDrawBudget, double referenceSecondMoment = 0.0);

// P(X0 + ... + X(k-1) > 1), unbiased: the fast leading stages drawn, the rest by the exact kernel
// given. Lists with a rate that is not finite and > 0, and lists where no draw pays, are computed
// exactly without drawing. scratch is working memory (no allocation once it has grown).
double sampledHypoexponentialTail(const std::vector<double>& rates, SimTools& random, std::vector<double>& scratch,
                                  TailKernel kernel, double budget = kDefaultTailDrawBudget,
                                  double referenceSecondMoment = 0.0);

// P(A <= t < A + B) with A = X0 + ... + X(split-1) and B = X(split) + ... + X(k-1), exactly, as a sum of
// positive terms (uniformization of the chain of stages, counting the mass that sits in a stage of B at
// time t). A rate of +inf is a stage that takes no time; a rate <= 0 (or NaN) one that never ends.
// Relative error about 1e-13 for values >= 1e-300. Cost about (max rate x t) steps over the stages.
double hypoexponentialWindow(const std::vector<double>& rates, std::size_t split, double t);

// P(S <= 1) for S = X0 + ... + X(k-1), the complement of the tail, as a sum of positive terms: the window
// with B a single stage that never ends, P(S <= 1 < S + infinity). Where the tail is near 1 (the terminals
// nearly always apart at time 1), 1 - tail would keep only the digits the tail's rounding leaves; this
// keeps a relative error of about 1e-13 down to 1e-300. A stage that never ends gives 0, an empty list 1.
// Cost about (max rate) steps over the stages.
double hypoexponentialHead(const std::vector<double>& rates);

// P(S <= 1) given tail = P(S > 1) computed for the same rates: 1 - tail where the tail is at most
// kHeadFromTail, else hypoexponentialHead. With the tail within 1e-12 of itself (the fast kernel), 1 - tail
// then has a relative error below 1e-12 / (1 - kHeadFromTail) = 1e-9; beyond, the positive series serves.
inline constexpr double kHeadFromTail = 0.999;
double hypoexponentialHead(const std::vector<double>& rates, double tail);

// The tail and the head of one list, sampled together: the same drawn stages serve both, so that
// tail + head = 1 for every draw and each is unbiased for its own probability.
struct TailAndHead {
    double tail = 0.0;
    double head = 0.0;
};
TailAndHead sampledHypoexponentialTailAndHead(const std::vector<double>& rates, SimTools& random,
                                              std::vector<double>& scratch, TailKernel kernel,
                                              double budget = kDefaultTailDrawBudget,
                                              double referenceSecondMoment = 0.0);

// ln of an upper bound on P(A <= 1 < A + B), A the first split stages, B the rest, in O(k) per step of
// a one-dimensional search (SampledTail.cpp): -inf when B is empty or A never ends, 0 (the trivial
// bound 1) where nothing better is known. Any value it returns bounds the window; the search only
// makes it tight.
double hypoexponentialWindowLogBound(const std::vector<double>& rates, std::size_t split);

// The same at t = 1, unbiased: the fast leading stages of A drawn (the variance bound of
// drawnStageCount, stated for tails, serves here as a rule of thumb), the rest exact.
double sampledHypoexponentialWindow(const std::vector<double>& rates, std::size_t split, SimTools& random,
                                    std::vector<double>& scratch, double budget = kDefaultTailDrawBudget,
                                    double referenceSecondMoment = 0.0);

}  // namespace tarnwick
