// The tail P(S > 1) of S = X0 + ... + X(k-1), Xi independent exponential with rate lambda_i.
//
// Every Turnip sample and every connected Split-Turnip trajectory ends here, so this is the innermost
// numerical kernel of both estimators. Two implementations:
//
//  - the reference: row 0 of exp(Q) for the bidiagonal generator Q, by a dense matrix exponential.
//    Simple and obviously right, but O(k^3) with a large constant (scaling and squaring of a matrix
//    whose norm is twice the total edge rate), and without any error bound of its own;
//  - the fast kernel: a chain of exits and exact methods, each used only where a computed error bound
//    shows that it meets 1e-12 relative error, at O(k^2) or about lambda* sqrt(k) cost.
//
// Results below 1e-300 carry no accuracy requirement: an estimate of an unreliability is a mean of such
// values, and terms that small cannot move it. The fast kernel may return 0 for them.

#include "tools/HypoexponentialTail.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr double kNegligible = 1e-300;     // below this a tail may be returned as 0
constexpr double kAcceptBound = 1e-13;     // accepted relative error bound of a closed-form sum
constexpr double kTruncation = 1e-14;      // relative budget of each truncation in the series
constexpr std::size_t kShortList = 128;    // up to here the double closed form is tried first

// Rates as the estimators hand them over: a last rate may be a rounding residue of either sign, a
// rate of +inf (an edge with p = 1) is a stage that takes no time.
struct Stages {
    std::vector<double> rates;  // finite and > 0
    bool neverEnds = false;     // some stage has rate <= 0 (or NaN): S is infinite, P = 1
};

Stages cleanStages(const std::vector<double>& rates) {
    Stages s;
    s.rates.reserve(rates.size());
    for (double r : rates) {
        if (r == std::numeric_limits<double>::infinity()) continue;
        // !(r > 0) also catches NaN: a stage whose rate is unknown is treated as one that never ends
        // rather than let the NaN into an estimate.
        if (!(r > 0.0)) {
            s.neverEnds = true;
            return s;
        }
        s.rates.push_back(r);
    }
    return s;
}

// Upper Chernoff bound, in logs: for 0 <= theta < lambda_min,
//   P(S > 1) <= E[e^(theta S)] e^(-theta) = exp(-theta - sum_i log(1 - theta / lambda_i)).
// The exponent f is convex in theta with f'(theta) = -1 + sum_i 1 / (lambda_i - theta), increasing
// from f'(0) to +inf, so its minimum is found by bisection on the sign of f'. Any theta gives a valid
// bound; the bisection only makes it tight.
double logUpperChernoff(const std::vector<double>& rates, double lambdaMin) {
    auto slope = [&](double theta) {
        double s = -1.0;
        for (double r : rates) s += 1.0 / (r - theta);
        return s;
    };
    if (slope(0.0) >= 0.0) return 0.0;
    double lo = 0.0, hi = lambdaMin;
    for (int it = 0; it < 40; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (!(mid > lo && mid < hi)) break;
        (slope(mid) < 0.0 ? lo : hi) = mid;
    }
    double f = -lo;
    for (double r : rates) f -= std::log1p(-lo / r);
    return f;
}

// Lower Chernoff bound, in logs: for theta >= 0,
//   P(S <= 1) <= E[e^(-theta S)] e^theta = exp(theta - sum_i log(1 + theta / lambda_i)),
// minimised where g'(theta) = 1 - sum_i 1 / (lambda_i + theta) vanishes. g' is increasing and
// concave, so Newton's method started at 0 (left of the root) climbs to it without overshooting; a few
// steps give a bound close enough to the best, and any theta gives a valid one.
double logLowerChernoff(const std::vector<double>& rates) {
    double theta = 0.0;
    for (int it = 0; it < 12; ++it) {
        double s1 = 0.0, s2 = 0.0;
        for (double r : rates) {
            const double inv = 1.0 / (r + theta);
            s1 += inv;
            s2 += inv * inv;
        }
        if (s1 <= 1.0) break;
        const double step = (s1 - 1.0) / s2;
        theta += step;
        if (step < 1e-3 * theta) break;
    }
    double g = theta;
    for (double r : rates) g -= std::log1p(theta / r);
    return g;
}

// frexp: x = m 2^e with 0.5 <= |m| < 1. For a normal double the exponent is read from the bits, which
// is several times cheaper than the library call and sits in the innermost loop of the closed form.
inline double splitExponent(double x, int& e) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return std::frexp(x, &e);  // zero, subnormal, inf, NaN
    e = biased - 1022;
    bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (std::uint64_t{1022} << 52);
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
inline long double splitExponent(long double x, int& e) { return std::frexp(x, &e); }

// A number held as mantissa * 2^exponent, so that products of thousands of rates or of their
// differences neither overflow nor underflow.
template <class Real>
struct Scaled {
    Real m = 1;
    int e = 0;
    void normalize() {
        int shift = 0;
        m = splitExponent(m, shift);
        e += shift;
    }
};

// Closed form for pairwise distinct rates (partial fractions of the Laplace transform
// prod_j lambda_j / (lambda_j + s)):
//   P = sum_i t_i,   t_i = exp(-lambda_i) prod_(j != i) lambda_j / (lambda_j - lambda_i).
// The t_i alternate in sign and can be far larger than P, so the sum is accepted only when the
// computed bound on its rounding error is below kAcceptBound * P. With unit roundoff u of Real, t_i
// carries a relative error of at most (3k + 4) u + e_i: k roundings in prod lambda, 2(k - 1) in the
// differences and their product, the divisions, and e_i for the exponential, 2^-52 where the double
// exponential serves and 2 lambda_i u where an exponent of size lambda_i is reduced. Summing k terms adds (k - 1) u sum |t_i|.
// Real = double serves short lists (the bound grows with k); long double (64-bit mantissa on x86)
// serves long lists and those with moderate cancellation. Where long double is plain double, the same
// bound simply accepts fewer lists.
//
// Rates are confined to [2^-70, 2^120]: distinct doubles there differ by at least 2^-123, so every
// factor lies within 2^(+-127) and eight of them, the most a partial product takes between two
// renormalizations, stay normal doubles.
enum class ClosedForm { accepted, rejected, needsLongDouble };

template <class Real>
ClosedForm closedFormTail(const std::vector<double>& rates, double& result) {
    const std::size_t k = rates.size();
    constexpr Real u = std::numeric_limits<Real>::epsilon() / 2;
    constexpr Real ln2 = static_cast<Real>(0.693147180559945309417232121458176568L);
    constexpr std::size_t kRenormalizeEvery = 32;  // 8 factors per partial product

    Scaled<Real> all;
    for (std::size_t j = 0; j < k; ++j) {
        if (!(rates[j] >= 0x1p-70 && rates[j] <= 0x1p120)) return ClosedForm::rejected;
        all.m *= static_cast<Real>(rates[j]);
        if (j % kRenormalizeEvery == kRenormalizeEvery - 1) all.normalize();
    }
    all.normalize();

    std::vector<Scaled<Real>> terms(k);
    int maxExpo = std::numeric_limits<int>::min();
    for (std::size_t i = 0; i < k; ++i) {
        const Real li = static_cast<Real>(rates[i]);
        // d = prod_(j != i) (lambda_j - lambda_i) as four partial products over j = 0, 1, 2, 3 mod 4,
        // independent chains the processor can overlap.
        Real p[4] = {1, 1, 1, 1};
        int pe = 0;
        auto multiplyRange = [&](std::size_t a, std::size_t b) {
            for (std::size_t j0 = a; j0 < b; j0 += kRenormalizeEvery) {
                const std::size_t j1 = std::min(b, j0 + kRenormalizeEvery);
                std::size_t j = j0;
                for (; j + 4 <= j1; j += 4)
                    for (std::size_t l = 0; l < 4; ++l) p[l] *= static_cast<Real>(rates[j + l]) - li;
                for (; j < j1; ++j) p[0] *= static_cast<Real>(rates[j]) - li;
                for (Real& x : p) {
                    int shift = 0;
                    x = splitExponent(x, shift);
                    pe += shift;
                }
            }
        };
        multiplyRange(0, i);
        multiplyRange(i + 1, k);
        Scaled<Real> d;
        d.m = p[0] * p[1];
        d.normalize();
        d.m *= p[2] * p[3];
        d.normalize();
        d.e += pe;
        // A zero factor is a pair of equal rates, for which the formula has no meaning.
        if (!std::isnormal(d.m)) return ClosedForm::rejected;

        Scaled<Real>& t = terms[i];
        t.m = (all.m / li) / d.m;
        t.e = all.e - d.e;
        // exp(-lambda_i) = 2^s exp(-lambda_i - s ln 2), s = round(-lambda_i / ln 2), so that the
        // exponential never leaves the range; below 700 the double exponential is in range and
        // faster.
        if (rates[i] < 700.0) {
            t.m *= static_cast<Real>(std::exp(-rates[i]));
        } else {
            const Real s = std::nearbyint(-li / ln2);
            t.m *= std::exp(-li - s * ln2);
            t.e += static_cast<int>(s);
        }
        t.normalize();
        maxExpo = std::max(maxExpo, t.e);
    }

    constexpr Real doubleUlp = std::numeric_limits<double>::epsilon();
    Real sum = 0, errorBound = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const Real ti = std::ldexp(terms[i].m, terms[i].e - maxExpo);
        sum += ti;
        const Real expErr = rates[i] < 700.0 ? doubleUlp : Real(2) * static_cast<Real>(rates[i]) * u;
        errorBound += std::fabs(ti) * ((Real(4) * k + Real(4)) * u + expErr);
    }
    if (!(sum > 0) || !std::isfinite(errorBound)) return ClosedForm::rejected;
    if (!(errorBound <= kAcceptBound * sum)) {
        // Would the same sum pass with the precision of long double?
        constexpr Real ratio = static_cast<Real>(std::numeric_limits<long double>::epsilon() /
                                                 std::numeric_limits<Real>::epsilon());
        return errorBound * ratio <= kAcceptBound * sum ? ClosedForm::needsLongDouble
                                                       : ClosedForm::rejected;
    }
    result = static_cast<double>(std::ldexp(sum, maxExpo));
    return ClosedForm::accepted;
}

// Sum of v[lo..hi] (0 when lo > hi) in four interleaved partial sums, which the processor overlaps.
double windowSum(const std::vector<double>& v, std::size_t lo, std::size_t hi) {
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t j = lo;
    for (; j + 4 <= hi + 1; j += 4)
        for (std::size_t l = 0; l < 4; ++l) s[l] += v[j + l];
    for (; j <= hi; ++j) s[0] += v[j];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Uniformization. With lambda* = max rate and B = I + Q / lambda* (entries >= 0, rows summing to at
// most 1), exp(Q) = exp(-lambda*) sum_n lambda*^n / n! B^n, hence
//   P = sum_n w_n |x_n|,   x_n = e0' B^n,   w_n = exp(-lambda*) lambda*^n / n!,
// a series of positive terms: x_n is the sub-stochastic distribution of a discrete chain that leaves
// state j with probability lambda_j / lambda* per step (and leaves the list from state k - 1), and
// w_n the Poisson weights. No cancellation anywhere; the cost is one step per unit of lambda*, each
// over the window of states that still hold mass.
//
// Truncations, each within kTruncation / 2 of a lower bound L of P, P >= P(X_j > 1) = exp(-lambda_j)
// for every j, so L = max(exp(-lambda_min), 1e-300):
//  - the lowest state of the window is dropped once its mass is below tauLow = (kTruncation/2) L / k.
//    Dropping mass d at step n lowers every later |x_m| by at most d and so P by at most
//    d sum_m w_m <= d; the low edge only moves up, so at most k entries are dropped;
//  - mass about to enter the state above the window is discarded while below
//    tauHigh = (kTruncation/2) L / (nMax + 1), once per step at most;
//  - the series stops at step n once |x_n| times the Poisson tail beyond n (|x_m| is non-increasing)
//    is below kTruncation times the partial sum, or at nMax, where the Poisson tail is below 1e-314.
// x is stored as mantissas times 2^scale so that mass down to tauLow stays a normal double; the
// Poisson weight is a long double times 2^wExpo because exp(-lambda*) underflows even long double
// for lambda* above about 11000.
double uniformizedTail(const std::vector<double>& rates, double lambdaMin) {
    const std::size_t k = rates.size();
    const double lambdaStar = *std::max_element(rates.begin(), rates.end());
    // Staying in state j is written x - x * leave_j rather than x * stay_j: the multiplier is applied
    // at every one of about lambda* steps, so its representation error compounds linearly in the number
    // of steps; in this form the error is that of leave_j, relative to leave_j, and the mass that stays
    // (1 - leave_j)^n is off by about n leave_j u rather than n u.
    std::vector<double> leave(k);
    for (std::size_t j = 0; j < k; ++j) leave[j] = rates[j] / lambdaStar;

    // The Poisson(lambda*) upper tail beyond lambda* + 42 sqrt(lambda*) + 200 is below 1e-314 for
    // every lambda* (Bennett's bound exp(-lambda* h(x)), h(x) = (1 + x) ln(1 + x) - x, for large
    // lambda*; the factorial for small).
    const double nMaxReal = std::ceil(lambdaStar + 42.0 * std::sqrt(lambdaStar) + 200.0);
    const double L = std::max(std::exp(-lambdaMin), kNegligible);
    const double tauLow = 0.5 * kTruncation * L / static_cast<double>(k);
    const double tauHigh = 0.5 * kTruncation * L / (nMaxReal + 1.0);
    const double tauMin = std::min(tauLow, tauHigh);
    const int scale = tauMin < std::ldexp(1.0, -960) ? std::ilogb(tauMin) + 960 : 0;
    const double scaledTauLow = std::ldexp(tauLow, -scale);
    const double scaledTauHigh = std::ldexp(tauHigh, -scale);

    std::vector<double> x(k, 0.0), y(k, 0.0);
    x[0] = std::ldexp(1.0, -scale);
    std::size_t lo = 0, hi = 0;  // window [lo, hi], empty when lo > hi
    double mass = x[0];

    // w_0 = exp(-lambda*) = 2^wExpo * w with wExpo = floor(-lambda* log2 e).
    constexpr long double ln2 = 0.693147180559945309417232121458176568L;
    const long double lamStar = lambdaStar;
    int wExpo = static_cast<int>(std::floor(-lamStar / ln2));
    long double w = std::exp(-lamStar - wExpo * ln2);
    constexpr int kWeightShift = 4000;
    const long double weightCeiling = std::ldexp(1.0L, kWeightShift);
    long double acc = 0.0L;  // partial sum, in units of 2^(wExpo + scale)

    const long long nMax = static_cast<long long>(nMaxReal);
    for (long long n = 0; n <= nMax; ++n) {
        acc += w * mass;
        if (mass == 0.0) break;
        // The quotient first: it does not depend on w, so it overlaps the previous steps.
        const long double nextW = w * (lamStar / static_cast<long double>(n + 1));
        // Poisson tail beyond n: the ratio w_(m+1) / w_m = lambda* / (m + 1) is at most
        // q = lambda* / (n + 2) for m >= n + 1, so sum_(m > n) w_m <= w_(n+1) / (1 - q) once q < 1;
        // the test below is |x_n| w_(n+1) / (1 - q) <= kTruncation acc multiplied through by n + 2.
        const long double n2 = static_cast<long double>(n + 2);
        if (n2 > lamStar && mass * nextW * n2 <= kTruncation * acc * (n2 - lamStar)) break;

        // One uniformized step, from x into y.
        std::size_t newHi = hi;
        if (hi + 1 < k) {
            const double up = x[hi] * leave[hi];
            if (up >= scaledTauHigh) {
                newHi = hi + 1;
                y[newHi] = up;
            }
        }
        y[lo] = x[lo] - x[lo] * leave[lo];
        for (std::size_t j = lo + 1; j <= hi; ++j)
            y[j] = (x[j] - x[j] * leave[j]) + x[j - 1] * leave[j - 1];
        hi = newHi;
        while (lo <= hi && y[lo] < scaledTauLow) y[lo++] = 0.0;
        mass = windowSum(y, lo, hi);
        x.swap(y);

        w = nextW;
        if (w > weightCeiling) {
            w = std::ldexp(w, -kWeightShift);
            acc = std::ldexp(acc, -kWeightShift);
            wExpo += kWeightShift;
        }
    }
    return static_cast<double>(std::ldexp(acc, wExpo + scale));
}

// The series takes about lambda* steps. No merge process comes near 1e8 (that is 1.4e7 edges of
// probability 0.999), but a list with such a rate must still end: the dense exponential costs
// O(k^3) whatever the rates, at the reference's accuracy.
double seriesOrReference(const std::vector<double>& rates, double lambdaMin, double lambdaStar) {
    constexpr double kMaxSeriesRate = 1e8;
    if (lambdaStar > kMaxSeriesRate) return std::max(hypoexponentialTailReference(rates), 0.0);
    return uniformizedTail(rates, lambdaMin);
}

}  // namespace

bool hypoexponentialTailClosedForm(const std::vector<double>& rates, double& result) {
    return closedFormTail<long double>(rates, result) == ClosedForm::accepted;
}

double hypoexponentialTailUniformized(const std::vector<double>& rates) {
    if (rates.empty()) return 0.0;
    return uniformizedTail(rates, *std::min_element(rates.begin(), rates.end()));
}

double hypoexponentialTailReference(const std::vector<double>& rates) {
    const Eigen::Index k = static_cast<Eigen::Index>(rates.size());
    if (k == 0) return 0.0;  // an empty sum is 0 and never exceeds 1
    Eigen::MatrixXd Q = Eigen::MatrixXd::Zero(k, k);
    for (Eigen::Index i = 0; i < k; ++i) {
        const double r = rates[static_cast<std::size_t>(i)];
        Q(i, i) = -r;
        if (i + 1 < k) Q(i, i + 1) = r;
    }
    const Eigen::MatrixXd E = Q.exp();
    return E.row(0).sum();
}

// Cheapest first: exits that need O(k), then the O(k^2) closed form, then the series, which always
// succeeds but costs about lambda* steps.
double hypoexponentialTailFast(const std::vector<double>& rates) {
    const Stages stages = cleanStages(rates);
    if (stages.neverEnds) return 1.0;
    const std::vector<double>& r = stages.rates;
    if (r.empty()) return 0.0;
    if (r.size() == 1) return std::exp(-r[0]);

    const double lambdaMin = *std::min_element(r.begin(), r.end());
    // P >= exp(-lambda_min) >= 1e-300 while lambda_min < 690, so the bound can only help beyond.
    if (lambdaMin > 690.0 && logUpperChernoff(r, lambdaMin) < std::log(kNegligible)) return 0.0;

    // A sum whose mean is well above 1 may lie above 1 with certainty to double precision:
    // P(S <= 1) < 2^-54 makes 1 the correctly rounded P.
    double meanSum = 0.0;
    for (double x : r) meanSum += 1.0 / x;
    if (meanSum > 2.0 && logLowerChernoff(r) < -54.0 * std::log(2.0)) return 1.0;

    // The double closed form is the cheapest method for short lists, and its error bound passes for
    // them unless rates nearly coincide. Beyond, the long double closed form (about k^2 x87 products)
    // and the series (about lambda* + 8 sqrt(lambda*) steps, each a few ns plus the window, whose width
    // grows like sqrt(k) on merge-process lists) are taken in the order of their estimated cost; the
    // series always succeeds, the closed form may be rejected.
    const std::size_t k = r.size();
    double closed = 0.0;
    ClosedForm outcome = ClosedForm::needsLongDouble;
    if (k <= kShortList) outcome = closedFormTail<double>(r, closed);
    if (outcome == ClosedForm::accepted) return std::min(closed, 1.0);
    if (outcome == ClosedForm::rejected) {
        const double lambdaStar = *std::max_element(r.begin(), r.end());
        return std::min(seriesOrReference(r, lambdaMin, lambdaStar), 1.0);
    }

    const double lambdaStar = *std::max_element(r.begin(), r.end());
    const double kk = static_cast<double>(k);
    const double seriesCost =
        (lambdaStar + 8.0 * std::sqrt(lambdaStar) + 50.0) * (10.0 + std::sqrt(kk));
    const double closedCost = 2.5 * kk * kk;
    if (closedCost < seriesCost && closedFormTail<long double>(r, closed) == ClosedForm::accepted)
        return std::min(closed, 1.0);
    return std::min(seriesOrReference(r, lambdaMin, lambdaStar), 1.0);
}
