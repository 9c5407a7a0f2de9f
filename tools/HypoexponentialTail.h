#pragma once
// Tail of the hypoexponential distribution at time 1: P(X0 + ... + X(k-1) > 1) for independent
// exponential stage durations Xi with rates lambda_i >= 0 (the last one may be a rounding residue of
// either sign near zero).

#include "tarnwick/Kernels.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

// The dense reference: the sum of row 0 of exp(Q), Q the k x k bidiagonal generator with
// Q(i,i) = -lambda_i and Q(i,i+1) = lambda_i, by Eigen's Pade scaling-and-squaring. O(k^3).
double hypoexponentialTailReference(const std::vector<double>& rates);

// The fast kernel: same value to a relative error of 1e-12 for every result >= 1e-300, never negative,
// never not-a-number, never above 1, at a cost of about O(k^2) for short lists and O(k) plus a cost set
// by the slow stages alone for long lists with large rates. Memory O(k).
double hypoexponentialTailFast(const std::vector<double>& rates);

// The tail by the chosen kernel; both agree to rounding.
double hypoexponentialTail(const std::vector<double>& rates, TailKernel kernel);

// An upper bound on ln P(S > 1) by the Chernoff bound at its best theta (found by bisection, O(k) per
// step): ln P(S > 1) <= -theta - sum_i ln(1 - theta / lambda_i) = logBound, 0 <= theta < lambda_min.
// logBound = theta = 0 for an empty list or one with a rate that is not finite and > 0.
struct ChernoffTailBound {
    double logBound = 0.0;
    double theta = 0.0;
};
ChernoffTailBound hypoexponentialLogTailBound(const std::vector<double>& rates);

// The two Chernoff exponents of the rates in [begin, end), each > 0 (a rate of +inf adds nothing):
// ln P(S > 1) <= logUpperChernoff, with 0 <= theta < lambdaMin (the smallest finite rate) found by
// bisection and returned in thetaUsed; ln P(S <= 1) <= logLowerChernoff, theta >= 0 found by Newton's
// method. Both are 0 where no theta > 0 improves on the trivial bound.
double logUpperChernoff(const double* begin, const double* end, double lambdaMin, double* thetaUsed = nullptr);
double logLowerChernoff(const double* begin, const double* end);
// The same upper bound with theta found in a few passes (safeguarded Newton steps on f', at most about
// ten), for lists of a million stages where forty bisection passes would cost more than the sample they
// serve. A little less tight than logUpperChernoff at worst; valid for any list of rates > 0.
double logUpperChernoffFewPasses(const double* begin, const double* end, double lambdaMin);

// The exact methods of the fast kernel on their own, for tests and benchmarks that must reach the one
// a given list would not be sent to. Each returns a value in [0, 1].
// Closed form for pairwise distinct rates > 0: false (result untouched) unless its computed rounding
// error bound is below 1e-13 of the result.
bool hypoexponentialTailClosedForm(const std::vector<double>& rates, double& result);
// The positive uniformization series; any list of finite rates > 0, cost about max rate steps.
double hypoexponentialTailUniformized(const std::vector<double>& rates);

// Inversion of the Laplace transform on a vertical line, for long lists with large rates: one pass over
// the list, then `nodes` evaluations of the transform, a number set by the slowest stages and the size
// of the tail, not by the largest rate. Accepted only when the computed bound on its error (roundings,
// truncation of the sum, aliasing) is below 1e-13 of the value; not accepted for a list with a rate
// that is not finite and > 0, or whose number of nodes would pass 1e7 (short lists: the truncation
// bound falls like |y|^-(k+1), and below about 6 stages millions of nodes would be needed).
struct TransformTail {
    bool accepted = false;
    double value = 0.0;       // in [0, 1]
    double errorBound = 0.0;  // absolute
    std::size_t nodes = 0;    // transform evaluations made
};
TransformTail hypoexponentialTailTransform(const std::vector<double>& rates);

}  // namespace tarnwick
