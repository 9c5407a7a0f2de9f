// The tail P(S > 1) of S = X0 + ... + X(k-1), Xi independent exponential with rate lambda_i.
//
// Every Turnip sample and every connected Split-Turnip trajectory ends here, so this is the innermost
// numerical kernel of both estimators. Two implementations:
//
//  - the reference: row 0 of exp(Q) for the bidiagonal generator Q, by a dense matrix exponential.
//    Simple and obviously right, but O(k^3) with a large constant (scaling and squaring of a matrix
//    whose norm is twice the total edge rate), and without any error bound of its own;
//  - the fast kernel: a chain of exits and exact methods, each used only where a computed error bound
//    shows that it meets 1e-12 relative error: a closed form at O(k^2), a series of positive terms at
//    about lambda* sqrt(k), and for long lists with large rates the inversion of the Laplace
//    transform at O(k) plus a number of nodes that does not grow with lambda* or k. Memory O(k)
//    throughout; the fast kernel never forms a k x k matrix.
//
// Results below 1e-300 carry no accuracy requirement: an estimate of an unreliability is a mean of such
// values, and terms that small cannot move it. The fast kernel may return 0 for them.

#include "tools/HypoexponentialTail.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tarnwick {

namespace {

constexpr double kNegligible = 1e-300;   // below this a tail may be returned as 0
constexpr double kAcceptBound = 1e-13;   // accepted relative error bound of a closed-form sum
constexpr double kTruncation = 1e-14;    // relative budget of each truncation in the series
constexpr std::size_t kShortList = 128;  // up to here the double closed form is tried first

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

// m 2^e for a term of the closed form (e <= 0 there). Within the normal range the power of two is built
// from its bits and the product is exact; the library call serves the rest, where the term is far below
// the sum it enters.
inline double scaleTerm(double m, int e) {
    if (e < -1022 || e > 1023) return std::ldexp(m, e);
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return m * power;
}
inline long double scaleTerm(long double m, int e) { return std::ldexp(m, e); }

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
// exponential serves and 2 lambda_i u where an exponent of size lambda_i is reduced. Summing k terms adds (k - 1) u sum
// |t_i|. Real = double serves short lists (the bound grows with k); long double (64-bit mantissa on x86) serves long
// lists and those with moderate cancellation. Where long double is plain double, the same bound simply accepts fewer
// lists.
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
        const Real ti = scaleTerm(terms[i].m, terms[i].e - maxExpo);
        sum += ti;
        const Real expErr = rates[i] < 700.0 ? doubleUlp : Real(2) * static_cast<Real>(rates[i]) * u;
        errorBound += std::fabs(ti) * ((Real(4) * k + Real(4)) * u + expErr);
    }
    if (!(sum > 0) || !std::isfinite(errorBound)) return ClosedForm::rejected;
    if (!(errorBound <= kAcceptBound * sum)) {
        // Would the same sum pass with the precision of long double?
        constexpr Real ratio =
            static_cast<Real>(std::numeric_limits<long double>::epsilon() / std::numeric_limits<Real>::epsilon());
        return errorBound * ratio <= kAcceptBound * sum ? ClosedForm::needsLongDouble : ClosedForm::rejected;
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
        for (std::size_t j = lo + 1; j <= hi; ++j) y[j] = (x[j] - x[j] * leave[j]) + x[j - 1] * leave[j - 1];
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

// ------------------------------------------------------------------------------------------------
// Inversion of the Laplace transform, for long lists with large rates.
//
// The series costs about lambda* steps, each over the window of states that hold mass, and on a long
// list that window is wide: for the path list {m lam, (m - 1) lam, ..., lam} the number of stages
// passed by time t is Binomial(m, 1 - e^-(lam t)), so about sqrt(m) states hold mass at once and the
// cost grows like m^1.5 whatever the uniformization rate (re-uniformizing with the rate of the states
// that hold mass included). The transform leaves the state space alone. S has the Laplace transform
//   phi(s) = E[e^(-s S)] = prod_j lambda_j / (lambda_j + s),
// analytic for Re s > -lambda_min, and w(t) = -P(S > t) (with P(S > t) = 1 for t < 0) has the
// two-sided transform phi(s) / s in the strip -lambda_min < Re s < 0. On the line s = -theta + i y,
// 0 < theta < lambda_min, the trapezoidal rule with step h = 2 pi / T is, by Poisson summation,
//   (h / 2 pi) sum_(j in Z) e^(s_j) phi(s_j) / s_j = sum_(n in Z) e^(theta n T) w(1 + n T)
//                                                  = -P - 1 / (e^(theta T) - 1) - A
// exactly: for T > 1 every n <= -1 has 1 + n T < 0, where -w = 1, and, by the Chernoff bound
// P(S > 1 + x) <= C(theta') e^(-theta' x) with C(x) = e^(-x) prod_j lambda_j / (lambda_j - x),
//   0 <= A = sum_(n >= 1) e^(theta n T) P(S > 1 + n T) <= C(theta') e^(-d T) / (1 - e^(-d T)),
// d = theta' - theta, for any theta' in (theta, lambda_min). theta is the saddle point of C, where
// sum_j 1 / (lambda_j - theta) = 1: there the terms are of the size of P itself and the sum does not
// cancel, down to tails of 1e-300.
//
// Truncation at |y| <= Y = J h: |lambda / (lambda + s)| <= lambda / (lambda - theta) for every stage, and
// <= lambda / |y| as well; with the second form for the q slowest stages,
//   |e^s phi(s) / s| <= C(theta) prod_(q slowest) (lambda_j - theta) / |y|^(q + 1),
// decreasing in |y|, so the terms beyond J sum to at most C(theta) prod (lambda_j - theta) / (pi q Y^q).
// Y depends on the slow stages and the size of the tail only, T on lambda_min - theta and the size of
// the tail: the number of nodes does not grow with lambda* or k.
//
// log phi(s) = -sum_j log(1 + s / lambda_j) at each node: the fast stages, |s| / lambda_j <= rho,
// through the power sums a_n = sum_j (R / lambda_j)^n (the cumulants of their sum, R a power of two):
//   -sum_j log(1 + s / lambda_j) = sum_(n >= 1) (-1)^n a_n w^n / n,   w = s / R,
// cut after N terms with a remainder below |w|^(N+1) a_(N+1) / ((N + 1) (1 - rho)); the slow stages one
// by one. The power sums are gathered per octave of rate in a single pass over the list, so that the
// split between slow and fast can be chosen after the nodes are known.
//
// Each rounding is bounded where it happens, in units of u = 2^-53, and the result is accepted only
// when the bound on its error (roundings, truncation, aliasing) is below kTransformAcceptBound of it.
// The largest errors are those of log phi, about theta times the relative error of sum 1 / lambda_j:
// the dominant part (the first two power sums, the stages near theta and the sums of logarithms) is
// carried in long double, so that the bound stays near the conditioning of the tail itself (a
// relative change e of every rate moves P by about e theta P).

constexpr int kPowerTerms = 28;              // N: terms of the logarithm's series for a fast stage
constexpr double kFastRatio = 0.25;          // rho: |s| / lambda <= rho for a fast stage; rho^(N+1) < 1e-17
constexpr int kPowerSums = kPowerTerms + 1;  // a_1 .. a_(N+1); the last bounds the remainder
constexpr int kLongSums = 2;                 // a_1 and a_2 are formed in long double
constexpr int kNearOctaves = 3;              // octaves taken one by one on the real axis, theta < lambda_min
constexpr std::size_t kSumBlock = 64;        // stages summed directly before the compensated sum
constexpr std::size_t kSlowestKept = 128;    // candidates q for the truncation bound
constexpr double kMaxNodes = 1e7;
constexpr double kTransformAcceptBound = 1e-13;
constexpr double kUnit = std::numeric_limits<double>::epsilon() / 2;
constexpr long double kUnitLong = std::numeric_limits<long double>::epsilon() / 2;
constexpr double kLongInUnits = static_cast<double>(kUnitLong / kUnit);  // 2^-11 with the x87 format
constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
constexpr double kPi = 3.141592653589793;

// Power sums of the stages of one octave [R, 2R), R = 2^e, in units of R: q_n = sum_j (R / lambda_j)^n.
// Each ratio lies in (1/2, 1], so no power overflows or underflows.
struct Octave {
    std::size_t count = 0;
    std::array<long double, kPowerSums> sum{};
    std::array<long double, kPowerSums> carry{};  // Kahan compensation of sum
};

// Relative error bound of a_n, in units of u. n <= 2, all in long double: the ratio and its square
// (3 u_L), the block of at most 64 terms (63 u_L), Kahan's sum over the blocks (2 u_L), the combination
// of octaves (one rounding per octave); n >= 3: the ratio R / lambda in double (1) and its n-th power
// (n - 1 more roundings, each adding to the n-fold error of the ratio: 2n - 1), the block (63), the
// rounding of a_n to double (1); the Kahan sums and the combination add a few u_L, covered by the slack
// of 1.
double powerSumError(int n, std::size_t octaves) {
    if (n <= kLongSums) return (72.0 + static_cast<double>(octaves)) * kLongInUnits;
    return 2.0 * n + 64.0;
}

// ilogb and ldexp(1, e) read and write the exponent field directly for normal doubles: the pass over
// a list of millions of stages calls them for every stage, and the library calls cost more than the
// rest of the pass.
inline int binaryExponent(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return std::ilogb(x);
    return biased - 1023;
}
inline double powerOfTwo(int e) {
    if (e < -1022 || e > 1023) return std::ldexp(1.0, e);
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

struct OctaveSums {
    int baseExponent = 0;  // octave b: rates in [2^(baseExponent + b), 2^(baseExponent + b + 1))
    std::vector<Octave> octaves;

    int octaveOf(double rate) const { return binaryExponent(rate) - baseExponent; }
    double scaleOf(int b) const { return powerOfTwo(baseExponent + b); }
};

OctaveSums octaveSums(const std::vector<double>& rates, double lambdaMin) {
    OctaveSums s;
    s.baseExponent = binaryExponent(lambdaMin);
    std::array<double, kSumBlock> rate{}, ratio{}, power{};
    std::array<long double, kPowerSums> block{};
    std::size_t filled = 0;
    int current = -1;
    auto flush = [&]() {
        if (filled == 0) return;
        if (static_cast<std::size_t>(current) >= s.octaves.size()) s.octaves.resize(current + 1);
        Octave& o = s.octaves[static_cast<std::size_t>(current)];
        const long double scale = s.scaleOf(current);
        long double first = 0.0L, second = 0.0L;
        for (std::size_t t = 0; t < filled; ++t) {
            const long double r = scale / rate[t];
            first += r;
            second += r * r;
            ratio[t] = static_cast<double>(scale / rate[t]);
            power[t] = ratio[t] * ratio[t];
        }
        block[0] = first;
        block[1] = second;
        // The higher powers in double, four independent chains that the processor overlaps.
        for (int n = kLongSums; n < kPowerSums; ++n) {
            double part[4] = {0.0, 0.0, 0.0, 0.0};
            std::size_t t = 0;
            for (; t + 4 <= filled; t += 4)
                for (std::size_t l = 0; l < 4; ++l) {
                    power[t + l] *= ratio[t + l];
                    part[l] += power[t + l];
                }
            for (; t < filled; ++t) {
                power[t] *= ratio[t];
                part[0] += power[t];
            }
            block[static_cast<std::size_t>(n)] = (part[0] + part[1]) + (part[2] + part[3]);
        }
        for (std::size_t n = 0; n < static_cast<std::size_t>(kPowerSums); ++n) {
            const long double y = block[n] - o.carry[n];
            const long double t = o.sum[n] + y;
            o.carry[n] = (t - o.sum[n]) - y;
            o.sum[n] = t;
        }
        o.count += filled;
        filled = 0;
    };
    for (double r : rates) {
        const int b = s.octaveOf(r);
        if (b != current || filled == kSumBlock) {
            flush();
            current = b;
        }
        rate[filled++] = r;
    }
    flush();
    return s;
}

// log M(theta) = -sum_j log(1 - theta / lambda_j), the cumulant generating function of S, and its first
// two derivatives sum_j 1 / (lambda_j - theta) and sum_j 1 / (lambda_j - theta)^2, for
// 0 <= theta < lambda_min.
// Stages of the first kNearOctaves octaves are taken one by one; beyond, theta / R <= 1/4 and
//   -log(1 - theta / lambda) = sum_n (theta / R)^n (R / lambda)^n / n.
// These values choose theta, T and Y and bound the aliasing and the truncation, never the terms
// themselves: slack makes logM + slack an upper bound, with room for every rounding.
struct Cumulants {
    double logM = 0.0, slope = 0.0, curvature = 0.0, slack = 0.0;
};

Cumulants cumulantsAt(const OctaveSums& sums, const std::vector<double>& nearStages, double theta) {
    Cumulants c;
    for (double r : nearStages) {
        const double d = r - theta;
        const double inv = 1.0 / d;
        c.logM -= 2.0 * theta < r ? std::log1p(-theta / r) : std::log(d / r);
        c.slope += inv;
        c.curvature += inv * inv;
    }
    for (std::size_t b = kNearOctaves; b < sums.octaves.size(); ++b) {
        const Octave& o = sums.octaves[b];
        if (o.count == 0) continue;
        const double scale = sums.scaleOf(static_cast<int>(b));
        const double x = theta / scale;
        double logM = 0.0, slope = 0.0, curvature = 0.0;
        for (int n = kPowerSums; n >= 1; --n) {
            const double q = static_cast<double>(o.sum[static_cast<std::size_t>(n - 1)]);
            logM = logM * x + q / n;
            slope = slope * x + q;
            if (n >= 2) curvature = curvature * x + (n - 1) * q;
        }
        c.logM += logM * x;
        c.slope += slope / scale;
        c.curvature += curvature / (scale * scale);
        c.slack += static_cast<double>(o.count) * std::pow(x, kPowerSums + 1) / ((kPowerSums + 1) * (1.0 - x));
    }
    c.slack += 1e-10 * (1.0 + std::fabs(c.logM));
    return c;
}

// Rates finite and > 0. budget: the work, in about nanoseconds, beyond which the inversion gives up
// (unaccepted) rather than evaluate its nodes.
TransformTail transformTail(const std::vector<double>& rates, double lambdaMin, double budget) {
    TransformTail out;
    const std::size_t k = rates.size();
    if (k == 0) {
        out.accepted = true;
        return out;
    }
    const double passCost = 0.5 * static_cast<double>(k) * kPowerSums;
    if (passCost > budget) return out;

    const OctaveSums sums = octaveSums(rates, lambdaMin);
    std::vector<double> nearStages;
    for (double r : rates)
        if (sums.octaveOf(r) < kNearOctaves) nearStages.push_back(r);
    // About 150 evaluations of the cumulants below, each a logarithm and a division per near stage.
    if (passCost + 150.0 * 25.0 * static_cast<double>(nearStages.size()) > budget) return out;
    auto cumulants = [&](double theta) { return cumulantsAt(sums, nearStages, theta); };

    // theta: the saddle point of C where the mean of S is below 1. Where it is not, or the saddle point
    // lies close to 0, P(S > 1) is not small (S has an increasing failure rate, so P(S > t) >= e^(-t / E S)
    // for t < E S) and theta only has to keep the terms and 1 / (e^(theta T) - 1) moderate: two standard
    // deviations of S's tilt to the right of 0 raise log C by about 2.
    const Cumulants atZero = cumulants(0.0);
    double saddle = 0.0;
    if (atZero.slope < 1.0) {
        double lo = 0.0, hi = lambdaMin;
        for (int it = 0; it < 64; ++it) {
            const double mid = 0.5 * (lo + hi);
            if (!(mid > lo && mid < hi)) break;
            (cumulants(mid).slope < 1.0 ? lo : hi) = mid;
        }
        saddle = lo;
    }
    const double floorTheta = std::min({0.25 * lambdaMin, 2.0, 2.0 / std::sqrt(atZero.curvature)});
    const double theta = std::max(saddle, floorTheta);
    if (!(theta > 0.0 && theta < lambdaMin)) return out;
    const Cumulants atTheta = cumulants(theta);
    const double logCUpper = -theta + atTheta.logM + atTheta.slack;

    // A guess of P that sets the targets of truncation and aliasing (the acceptance uses the computed
    // value): the saddle-point size of the tail, C / (1 + theta sigma sqrt(2 pi)), or e^-1 where the
    // mean is at least 1.
    double logPGuess = -1.0;
    if (atZero.slope < 1.0) {
        const Cumulants atSaddle = cumulants(saddle);
        logPGuess = -saddle + atSaddle.logM - std::log1p(saddle * std::sqrt(atSaddle.curvature * 2.0 * kPi));
    }
    const double logTarget = logPGuess + std::log(1e-17);

    // T from the aliasing bound, minimised over theta' between theta and lambda_min; the 1 keeps
    // 1 / (1 - e^(-d T)) below 1.6.
    double bestT = std::numeric_limits<double>::infinity(), aliasTheta = 0.0;
    for (int i = 1; i <= 80; ++i) {
        const double other = lambdaMin - (lambdaMin - theta) * std::exp2(-0.25 * i);
        if (!(other > theta && other < lambdaMin)) break;
        const Cumulants c = cumulants(other);
        const double t = (-other + c.logM + c.slack - logTarget + 1.0) / (other - theta);
        if (t < bestT) {
            bestT = t;
            aliasTheta = other;
        }
    }
    if (!std::isfinite(bestT)) return out;
    // A step of at most 21 significant bits makes every node j h exact, so that the nodes lie on the
    // lattice of the Poisson summation; rounding it down only lengthens T.
    const double rawStep = static_cast<double>(kTwoPi / std::max(bestT, 1.5));
    const int stepExponent = std::ilogb(rawStep) - 20;
    const double h = std::ldexp(std::floor(std::ldexp(rawStep, -stepExponent)), stepExponent);
    const long double period = kTwoPi / h;  // T >= 1.5 > 1

    // Y from the truncation bound, minimised over the number q of slow stages it keeps; any q stages
    // give a valid bound, the slowest the best.
    std::vector<double> slowest;
    {
        std::size_t upTo = 0, count = 0;
        const std::size_t wanted = std::min(kSlowestKept, k);
        while (upTo < sums.octaves.size() && count < wanted) count += sums.octaves[upTo++].count;
        for (double r : rates)
            if (sums.octaveOf(r) < static_cast<int>(upTo)) slowest.push_back(r);
        const std::size_t keep = std::min(wanted, slowest.size());
        const auto keepEnd = slowest.begin() + static_cast<std::ptrdiff_t>(keep);
        std::partial_sort(slowest.begin(), keepEnd, slowest.end());
        slowest.resize(keep);
    }
    auto logTruncation = [&](double logY) {
        double best = std::numeric_limits<double>::infinity(), logProduct = 0.0;
        for (std::size_t q = 1; q <= slowest.size(); ++q) {
            logProduct += std::log(slowest[q - 1] - theta);
            const double dq = static_cast<double>(q);
            best = std::min(best, logCUpper + logProduct - dq * logY - std::log(kPi * dq));
        }
        return best;
    };
    double bestLogY = std::numeric_limits<double>::infinity();
    {
        double logProduct = 0.0;
        for (std::size_t q = 1; q <= slowest.size(); ++q) {
            logProduct += std::log(slowest[q - 1] - theta);
            const double dq = static_cast<double>(q);
            bestLogY = std::min(bestLogY, (logCUpper + logProduct - std::log(kPi * dq) - logTarget) / dq);
        }
    }
    const double lastNode = std::ceil(std::exp(bestLogY) / h);
    if (!(lastNode >= 1.0 && lastNode <= kMaxNodes)) return out;
    const std::size_t J = static_cast<std::size_t>(lastNode);
    const double Y = static_cast<double>(J) * h;

    // The split between slow and fast stages: every fast stage has |s| / lambda <= rho at every node.
    const int split = std::max(binaryExponent(std::hypot(theta, Y) / kFastRatio) + 1 - sums.baseExponent, 0);
    std::vector<double> slowStages;  // lambda - theta
    // sum over slow stages of log(1 - theta / lambda), the same at every node, in long double: from
    // x = theta / lambda while x < 1/2, where x's rounding moves log1p(-x) by at most
    // x / (1 - x) u_L <= 1.45 |log(1 - x)| u_L; from (lambda - theta) / lambda beyond, where lambda - theta
    // is exact (Sterbenz's lemma) and the quotient's rounding moves the logarithm by at most
    // u_L <= 1.45 |log(1 - x)| u_L. With the rounding of the logarithm itself, within 3.5 u_L |log(1 - x)|.
    long double slowReal = 0.0L, slowRealMagnitude = 0.0L;
    for (double r : rates) {
        if (sums.octaveOf(r) >= split) continue;
        const long double x = static_cast<long double>(theta) / r;
        const double d = r - theta;
        const long double l = 2.0 * theta < r ? std::log1p(-x) : std::log(static_cast<long double>(d) / r);
        slowReal += l;
        slowRealMagnitude += std::fabs(l);
        slowStages.push_back(d);
    }
    const double slowRealError =
        static_cast<double>((3.5L + static_cast<long double>(slowStages.size())) * slowRealMagnitude) * kLongInUnits;
    const double nodeCost = 45.0 * static_cast<double>(slowStages.size()) + 8.0 * kPowerTerms + 80.0;
    if (passCost + nodeCost * static_cast<double>(J + 1) > budget) return out;

    // The fast stages: a_n = sum (R / lambda_j)^n over them, R = 2^(baseExponent + split), combined in
    // long double (the shifts are exact); a_1 and a_2 stay in long double.
    std::array<long double, kPowerSums> a{};
    for (int n = 1; n <= kPowerSums; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        long double total = 0.0L;
        for (std::size_t b = static_cast<std::size_t>(split); b < sums.octaves.size(); ++b)
            total += std::ldexp(sums.octaves[b].sum[i], -n * (static_cast<int>(b) - split));
        a[i] = n <= kLongSums ? total : static_cast<long double>(static_cast<double>(total));
    }
    // c_n = (-1)^n a_n / n for n >= 3, and the error weight of each in Horner's scheme below: the
    // coefficient passes n - 3 complex multiply-adds (each within 3.83 u of its size), the product with
    // w^3 (about 9 u), its own error and the division by n (1 u).
    std::array<double, kPowerSums> c{}, cWeight{};
    for (int n = kLongSums + 1; n <= kPowerTerms; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        c[i] = (n % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(a[i]) / n;
        cWeight[i] = 3.83 * (n - kLongSums - 1) + 10.0 + powerSumError(n, sums.octaves.size());
    }
    const double lowError = powerSumError(1, sums.octaves.size()) + 8.0 * kLongInUnits;
    const double fastScale = powerOfTwo(sums.baseExponent + split);
    const double remainderScale = static_cast<double>(a[kPowerTerms]) / ((kPowerTerms + 1) * (1.0 - kFastRatio));

    // Terms relative to C(theta): exp(kappa + Re log phi(s)), kappa = -log M(theta) (any fixed number
    // serves; this one keeps the terms near 1 where they matter).
    const long double kappa = -static_cast<long double>(atTheta.logM);
    long double sum = 0.0L, absSum = 0.0L, errorSum = 0.0L;
    for (std::size_t j = 0; j <= J; ++j) {
        const double y = static_cast<double>(j) * h;  // exact
        // Slow stages: log(1 + s / lambda) = log(1 - theta / lambda) + log(1 + i y / (lambda - theta)).
        long double re = 0.0L, im = 0.0L;
        double slowError = slowRealError, magnitudes = 0.0;
        if (j > 0) {
            for (double d : slowStages) {
                const double q = y / d;
                const double z = q * q;
                const double lr = 0.5 * std::log1p(z);
                const double li = std::atan(q);
                re += lr;
                im += li;
                // q carries 2u (lambda - theta and the quotient), z 5u, which moves log1p(z) / 2 by at
                // most 2.5 u z / (1 + z); q's 2u moves atan(q) by at most 2u q / (1 + q^2); each
                // function adds the rounding of its result. No term is independent of the size of the
                // logarithms, so that the many stages far slower than |s| add almost nothing.
                slowError += 2.5 * z / (1.0 + z) + std::fabs(lr) + 2.0 * q / (1.0 + z) + std::fabs(li);
                magnitudes += std::fabs(lr) + std::fabs(li);
            }
            slowError += static_cast<double>(slowStages.size()) * kLongInUnits * magnitudes;
        }
        // Fast stages: -a_1 w + a_2 w^2 / 2 in long double, then w^3 H(w), H(w) = sum_(n>=3) c_n w^(n-3).
        const double wr = -theta / fastScale, wi = y / fastScale;  // exact: fastScale is a power of two
        const double wAbs = std::hypot(wr, wi);
        double hr = 0.0, hi = 0.0, weighted = 0.0;
        for (int n = kPowerTerms; n > kLongSums; --n) {
            const double cn = c[static_cast<std::size_t>(n - 1)];
            const double nr = hr * wr - hi * wi + cn;
            hi = hr * wi + hi * wr;
            hr = nr;
            weighted = weighted * wAbs + std::fabs(cn) * cWeight[static_cast<std::size_t>(n - 1)];
        }
        const double w2r = wr * wr - wi * wi, w2i = 2.0 * wr * wi;
        const double w3r = w2r * wr - w2i * wi, w3i = w2r * wi + w2i * wr;
        const long double lwr = wr, lwi = wi;
        const long double half2 = 0.5L * a[1];
        const long double fastRe = -a[0] * lwr + half2 * (lwr * lwr - lwi * lwi) + (w3r * hr - w3i * hi);
        const long double fastIm = -a[0] * lwi + half2 * (2.0L * lwr * lwi) + (w3r * hi + w3i * hr);
        const double wAbs3 = wAbs * wAbs * wAbs;
        const double fastError = lowError * static_cast<double>(a[0] * wAbs + half2 * wAbs * wAbs) + weighted * wAbs3 +
                                 std::pow(wAbs, kPowerTerms + 1) * remainderScale / kUnit;

        // e^s phi(s) / s = exp(-theta + Re L) e^(i (y + Im L)) (-theta - i y) / |s|^2: its real part,
        // relative to C(theta). E and the phase are rounded once to double each, from long double sums.
        const double E = static_cast<double>(kappa + fastRe - (slowReal + re));
        const double phase = static_cast<double>(y + fastIm - im);
        const double magnitude = std::exp(E);
        const double modulus2 = theta * theta + y * y;
        const double real = magnitude * (-theta * std::cos(phase) + y * std::sin(phase)) / modulus2;
        const double bound = magnitude / std::sqrt(modulus2);
        const long double weight = j == 0 ? 1.0L : 2.0L;  // s_(-j) is the conjugate of s_j
        sum += weight * real;
        absSum += weight * bound;
        // An error e in Re L or Im L moves the term by e times its modulus; exp, cos, sin and the final
        // products add a few u.
        errorSum += weight * bound * (slowError + fastError + std::fabs(E) + std::fabs(phase) + 10.0);
    }

    // C(theta) h / 2 pi
    const long double scale = std::exp(-static_cast<long double>(theta) - kappa) / period;
    const long double trapezoid = scale * sum;
    const long double wrapped = 1.0L / std::expm1(static_cast<long double>(theta) * period);
    const long double value = -trapezoid - wrapped;

    const long double rounding =
        scale * (static_cast<long double>(kUnit) * errorSum + static_cast<long double>(J + 2) * kUnitLong * absSum) *
            1.001L +
        8.0L * kUnitLong * (std::fabs(trapezoid) + wrapped) + static_cast<long double>(kUnit) * std::fabs(value);
    const Cumulants atAlias = cumulants(aliasTheta);
    const long double decay = static_cast<long double>(aliasTheta - theta) * period;
    const long double logAlias =
        static_cast<long double>(-aliasTheta + atAlias.logM + atAlias.slack) - decay - std::log(-std::expm1(-decay));
    const long double truncation = std::exp(static_cast<long double>(logTruncation(std::log(Y))));
    const long double bound = 1.01L * (rounding + truncation + std::exp(logAlias));

    out.nodes = J + 1;
    out.value = std::max(static_cast<double>(value), 0.0);
    out.errorBound = static_cast<double>(bound);
    out.accepted = (value > 0.0L && bound <= static_cast<long double>(kTransformAcceptBound) * value) ||
                   (value + bound <= static_cast<long double>(kNegligible) && value >= -bound);
    return out;
}

// The series takes about lambda* + 8 sqrt(lambda*) steps over a window that grows like sqrt(k) on
// merge-process lists (about 1 ns per unit of the estimate below); the transform one pass over the list
// (about 0.5 ns per stage and power sum) and then a number of nodes set by the slow stages and the size
// of the tail alone. The transform is tried where the series would take milliseconds, within half the
// series' estimated cost; where it declines or its error bound fails, the series serves, whatever
// lambda*: it ends in about lambda* steps with O(k) memory, where the dense exponential would need k^2
// doubles (63 TB for 2.8 million stages).
constexpr double kTransformWorthIt = 3e6;  // series cost, in about nanoseconds, below which it serves

double seriesCost(std::size_t k, double lambdaStar) {
    return (lambdaStar + 8.0 * std::sqrt(lambdaStar) + 50.0) * (10.0 + std::sqrt(static_cast<double>(k)));
}

double seriesOrTransform(const std::vector<double>& rates, double lambdaMin, double lambdaStar) {
    const double cost = seriesCost(rates.size(), lambdaStar);
    if (cost > kTransformWorthIt) {
        const TransformTail t = transformTail(rates, lambdaMin, 0.5 * cost);
        if (t.accepted) return t.value;
    }
    return uniformizedTail(rates, lambdaMin);
}

}  // namespace

// Upper Chernoff bound, in logs: for 0 <= theta < lambda_min,
//   P(S > 1) <= E[e^(theta S)] e^(-theta) = exp(-theta - sum_i log(1 - theta / lambda_i)).
// The exponent f is convex in theta with f'(theta) = -1 + sum_i 1 / (lambda_i - theta), increasing
// from f'(0) to +inf, so its minimum is found by bisection on the sign of f'. Any theta gives a valid
// bound; the bisection only makes it tight.
double logUpperChernoff(const double* begin, const double* end, double lambdaMin, double* thetaUsed) {
    auto slope = [&](double theta) {
        double s = -1.0;
        for (const double* r = begin; r != end; ++r) s += 1.0 / (*r - theta);
        return s;
    };
    if (thetaUsed) *thetaUsed = 0.0;
    if (slope(0.0) >= 0.0) return 0.0;
    double lo = 0.0, hi = lambdaMin;
    for (int it = 0; it < 40; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (!(mid > lo && mid < hi)) break;
        (slope(mid) < 0.0 ? lo : hi) = mid;
    }
    double f = -lo;
    for (const double* r = begin; r != end; ++r) f -= std::log1p(-lo / *r);
    if (thetaUsed) *thetaUsed = lo;
    return f;
}

// Newton's method on f'(theta) = -1 + sum_i 1 / (lambda_i - theta), which is increasing and convex on
// [0, lambda_min): a step from the left of the root lands on its right, and from the right the steps
// descend to it monotonically. A step that would leave the bracket [lo, hi) around the root is replaced
// by bisection, so the pole at lambda_min is never reached. The bound is taken at the last theta, valid
// wherever it is; the iteration stops once a step moves theta by less than 1e-3 of itself.
double logUpperChernoffFewPasses(const double* begin, const double* end, double lambdaMin) {
    auto slopes = [&](double theta, double& curvature) {
        double s = -1.0;
        curvature = 0.0;
        for (const double* r = begin; r != end; ++r) {
            const double inv = 1.0 / (*r - theta);
            s += inv;
            curvature += inv * inv;
        }
        return s;
    };
    double curvature = 0.0;
    double slope = slopes(0.0, curvature);
    if (!(slope < 0.0)) return 0.0;
    double lo = 0.0, hi = lambdaMin, theta = 0.0;
    for (int it = 0; it < 12; ++it) {
        double next = theta - slope / curvature;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const bool small = std::abs(next - theta) < 1e-3 * next;
        theta = next;
        slope = slopes(theta, curvature);
        (slope < 0.0 ? lo : hi) = theta;
        if (small) break;
    }
    double f = -theta;
    for (const double* r = begin; r != end; ++r) f -= std::log1p(-theta / *r);
    return std::min(f, 0.0);
}

// Lower Chernoff bound, in logs: for theta >= 0,
//   P(S <= 1) <= E[e^(-theta S)] e^theta = exp(theta - sum_i log(1 + theta / lambda_i)),
// minimised where g'(theta) = 1 - sum_i 1 / (lambda_i + theta) vanishes. g' is increasing and
// concave, so Newton's method started at 0 (left of the root) climbs to it without overshooting; a few
// steps give a bound close enough to the best, and any theta gives a valid one.
double logLowerChernoff(const double* begin, const double* end) {
    double theta = 0.0;
    for (int it = 0; it < 12; ++it) {
        double s1 = 0.0, s2 = 0.0;
        for (const double* r = begin; r != end; ++r) {
            const double inv = 1.0 / (*r + theta);
            s1 += inv;
            s2 += inv * inv;
        }
        if (s1 <= 1.0) break;
        const double step = (s1 - 1.0) / s2;
        theta += step;
        if (step < 1e-3 * theta) break;
    }
    double g = theta;
    for (const double* r = begin; r != end; ++r) g -= std::log1p(theta / *r);
    return g;
}


// The public methods hold to the contract of a probability on their own: a sum accepted under its
// bound may still round above 1 where the tail is 1 - O(u) (tiny rates), and 1 is then the nearer value.
bool hypoexponentialTailClosedForm(const std::vector<double>& rates, double& result) {
    double value = 0.0;
    if (closedFormTail<long double>(rates, value) != ClosedForm::accepted) return false;
    result = std::min(value, 1.0);
    return true;
}

double hypoexponentialTailUniformized(const std::vector<double>& rates) {
    if (rates.empty()) return 0.0;
    return std::min(uniformizedTail(rates, *std::min_element(rates.begin(), rates.end())), 1.0);
}

TransformTail hypoexponentialTailTransform(const std::vector<double>& rates) {
    for (double r : rates)
        if (!(r > 0.0 && r < std::numeric_limits<double>::infinity())) return TransformTail{};
    const double lambdaMin = rates.empty() ? 1.0 : *std::min_element(rates.begin(), rates.end());
    TransformTail t = transformTail(rates, lambdaMin, std::numeric_limits<double>::infinity());
    t.value = std::min(t.value, 1.0);
    return t;
}

ChernoffTailBound hypoexponentialLogTailBound(const std::vector<double>& rates) {
    ChernoffTailBound b;
    if (rates.empty()) return b;
    for (double r : rates)
        if (!(r > 0.0 && r < std::numeric_limits<double>::infinity())) return b;
    b.logBound = logUpperChernoff(rates.data(), rates.data() + rates.size(),
                                  *std::min_element(rates.begin(), rates.end()), &b.theta);
    if (b.logBound > 0.0) b = ChernoffTailBound();
    return b;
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

// Cheapest first: exits that need O(k), then the O(k^2) closed form, then the transform where the
// series would be slow, then the series, which always succeeds but costs about lambda* steps.
double hypoexponentialTailFast(const std::vector<double>& rates) {
    const Stages stages = cleanStages(rates);
    if (stages.neverEnds) return 1.0;
    const std::vector<double>& r = stages.rates;
    if (r.empty()) return 0.0;
    if (r.size() == 1) return std::exp(-r[0]);

    const double lambdaMin = *std::min_element(r.begin(), r.end());
    // P >= exp(-lambda_min) >= 1e-300 while lambda_min < 690, so the bound can only help beyond.
    if (lambdaMin > 690.0 && logUpperChernoff(r.data(), r.data() + r.size(), lambdaMin) < std::log(kNegligible)) return 0.0;

    // A sum whose mean is well above 1 may lie above 1 with certainty to double precision:
    // P(S <= 1) < 2^-54 makes 1 the correctly rounded P.
    double meanSum = 0.0;
    for (double x : r) meanSum += 1.0 / x;
    if (meanSum > 2.0 && logLowerChernoff(r.data(), r.data() + r.size()) < -54.0 * std::log(2.0)) return 1.0;

    // The double closed form is the cheapest method for short lists, and its error bound passes for
    // them unless rates nearly coincide. Beyond, the long double closed form (about k^2 x87 products)
    // and the series (about lambda* + 8 sqrt(lambda*) steps, each a few ns plus the window, whose width
    // grows like sqrt(k) on merge-process lists) are taken in the order of their estimated cost; the
    // series (or the transform in its place) always succeeds, the closed form may be rejected.
    const std::size_t k = r.size();
    double closed = 0.0;
    ClosedForm outcome = ClosedForm::needsLongDouble;
    if (k <= kShortList) outcome = closedFormTail<double>(r, closed);
    if (outcome == ClosedForm::accepted) return std::min(closed, 1.0);
    if (outcome == ClosedForm::rejected) {
        const double lambdaStar = *std::max_element(r.begin(), r.end());
        return std::min(seriesOrTransform(r, lambdaMin, lambdaStar), 1.0);
    }

    // Where the transform is tried, its cost is about 15 ns per stage plus a node phase that rarely
    // passes 20 ms.
    const double lambdaStar = *std::max_element(r.begin(), r.end());
    const double kk = static_cast<double>(k);
    const double closedCost = 2.5 * kk * kk;
    const double series = seriesCost(k, lambdaStar);
    const double otherCost = series > kTransformWorthIt ? std::min(series, 15.0 * kk + 2e7) : series;
    if (closedCost < otherCost && closedFormTail<long double>(r, closed) == ClosedForm::accepted)
        return std::min(closed, 1.0);
    return std::min(seriesOrTransform(r, lambdaMin, lambdaStar), 1.0);
}

double hypoexponentialTail(const std::vector<double>& rates, TailKernel kernel) {
    return kernel == TailKernel::MatrixExponential ? hypoexponentialTailReference(rates)
                                                   : hypoexponentialTailFast(rates);
}

}  // namespace tarnwick
