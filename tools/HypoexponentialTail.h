#pragma once
// Tail of the hypoexponential distribution at time 1: P(X0 + ... + X(k-1) > 1) for independent
// exponential stage durations Xi with rates lambda_i >= 0 (the last one may be a rounding residue of
// either sign near zero).

#include <vector>

// The dense reference: the sum of row 0 of exp(Q), Q the k x k bidiagonal generator with
// Q(i,i) = -lambda_i and Q(i,i+1) = lambda_i, by Eigen's Pade scaling-and-squaring. O(k^3).
double hypoexponentialTailReference(const std::vector<double>& rates);

// The fast kernel: same value to a relative error of 1e-12 for every result >= 1e-300, never negative,
// never not-a-number, at a cost of about O(k^2).
double hypoexponentialTailFast(const std::vector<double>& rates);

// The two exact methods of the fast kernel on their own, for tests and benchmarks that must reach the
// one a given list would not be sent to.
// Closed form for pairwise distinct rates > 0: false (result untouched) unless its computed rounding
// error bound is below 1e-13 of the result.
bool hypoexponentialTailClosedForm(const std::vector<double>& rates, double& result);
// The positive uniformization series; any list of finite rates > 0, cost about max rate steps.
double hypoexponentialTailUniformized(const std::vector<double>& rates);
