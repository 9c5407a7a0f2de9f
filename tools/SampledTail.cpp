// Drawing the fast stages of a hypoexponential sum, and the exact window P(A <= t < A + B).
//
// The variance a draw adds. Let Y(s) = P(S_slow > 1 - s) for the sum s of the drawn sojourns, and l the
// smallest rate of the stages not drawn. The hazard of a sum of independent exponentials is at most its
// smallest rate (put that stage last: the density is l P(in the last stage) <= l P(S_slow > t)), so
// log Y grows in s with slope between 0 and l, and for each drawn sojourn X_i (the others fixed)
//   Y_(-i) <= Y <= Y_(-i) e^(l X_i),   Y_(-i) the value with X_i = 0 (independent of X_i).
// Efron-Stein, Var Y <= sum_i E[(Y - Y_(-i))^2] <= sum_i E[Y_(-i)^2] E[(e^(l X_i) - 1)^2], with
//   E[(e^(l X) - 1)^2] = 2 l^2 / ((nu - l)(nu - 2 l))   for X ~ Exp(nu), nu > 2 l,
// and E[Y_(-i)^2] <= E[Y^2] give Var Y <= eps E[Y^2], eps the sum of those terms; since
// E[Y^2] = Var Y + (E Y)^2, Var Y / (E Y)^2 <= eps / (1 - eps). Given the birth order, a sample's
// relative variance thus grows by at most that fraction of its square, whatever the network.
//
// The absolute certificate. For 0 <= theta below every rate, the Chernoff bound at time 1 - s gives
// Y(s) <= e^(-theta (1 - s)) M_slow(theta), M(theta) = prod nu / (nu - theta) (also for s >= 1, where
// the bound is >= 1), so E[Y^2] <= e^(-2 theta) M_slow^2 prod_drawn nu / (nu - 2 theta). With
// G = e^(-theta) M_slow M_drawn, the bound on the whole tail, that is
//   E[Y^2] <= G^2 prod_drawn (1 + theta^2 / (nu (nu - 2 theta))),
// and the draw is allowed while this stays within budget M2.
//
// The bound on a window. On {A <= 1 < A + B}, for s >= 0, e^(s (A + B - 1)) >= 1, and for s <= 0,
// e^(s (A - 1)) >= 1; taking expectations,
//   P(A <= 1 < A + B) <= e^(-s) M_A(s) M_B(s)   (0 <= s < every rate),
//   P(A <= 1 < A + B) <= e^(-s) M_A(s)          (s <= 0, s = -theta: the lower tail of A),
// M(s) = prod nu / (nu - s). The first is the Chernoff bound of the whole tail (the window is part of
// it), the second that of A finishing by time 1; each exponent is convex in s, so bisection on the sign
// of its slope (upper) and Newton's method from 0 (lower) find near-best values,
// and any s gives a valid bound.

#include "tools/SampledTail.h"

#include "tools/HypoexponentialTail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Where the largest rate is below this, the exact kernels are cheap (the series takes about that many
// steps): lists of small networks are never drawn, and their samples stay those of the exact tail.
constexpr double kCheapRate = 1024.0;

bool finitePositive(double r) { return r > 0.0 && r < kInf; }

// E[(e^(l X) - 1)^2] for X ~ Exp(nu), or +inf where it diverges (nu <= 2 l).
double drawCost(double nu, double l) {
    if (!(nu > 2.0 * l)) return kInf;
    return 2.0 * l * l / ((nu - l) * (nu - 2.0 * l));
}

// The sum of the sojourns of stages [begin, begin + d): -ln(1 - U) / nu, U = x / 2^32 from the engine;
// 1 - U lies in (0, 1], so a sojourn is finite.
double drawSojourns(const std::vector<double>& rates, std::size_t begin, std::size_t d, SimTools& random) {
    double s = 0.0;
    for (std::size_t i = begin; i < begin + d; ++i) s -= std::log1p(-random.uniform()) / rates[i];
    return s;
}

}  // namespace

namespace {

// The relative certificate: the largest prefix of [begin, end) with eps / (1 - eps) <= ratio.
std::size_t relativeDrawCount(const std::vector<double>& rates, std::size_t begin, std::size_t end, double ratio) {
    const std::size_t k = rates.size();
    // eps / (1 - eps) <= ratio  <=>  eps <= ratio / (1 + ratio).
    const double epsMax = ratio / (1.0 + ratio);
    // l(d) = min of rates[begin + d, k): the minimum of the tail after end, then stage by stage.
    double tailMin = kInf;
    for (std::size_t i = end; i < k; ++i) tailMin = std::min(tailMin, rates[i]);
    std::vector<double> suffixMin(end - begin + 1);
    suffixMin[end - begin] = tailMin;
    for (std::size_t i = end; i-- > begin;) suffixMin[i - begin] = std::min(suffixMin[i - begin + 1], rates[i]);

    // The cost of a prefix grows with d twice over: one more term, and l(d) can only rise. So the
    // prefix is extended while the sum recomputed with the new l stays within the limit.
    std::size_t d = 0;
    double eps = 0.0;
    double l = suffixMin[0];
    while (begin + d < end) {
        const double nextL = suffixMin[d + 1];
        if (!(nextL < kInf)) break;  // the last stage is never drawn
        double trial = eps;
        if (nextL != l) {
            trial = 0.0;
            for (std::size_t i = begin; i < begin + d; ++i) trial += drawCost(rates[i], nextL);
        }
        trial += drawCost(rates[begin + d], nextL);
        if (!(trial <= epsMax)) break;
        eps = trial;
        l = nextL;
        ++d;
    }
    return d;
}

// The absolute certificate: the largest prefix with 2 ln G + sum ln(1 + theta^2 / (nu (nu - 2 theta)))
// <= ln(budget M2); the last stage of the list is never drawn.
std::size_t absoluteDrawCount(const std::vector<double>& rates, std::size_t begin, std::size_t end, double budget,
                              double referenceSecondMoment, const ChernoffTailBound& bound) {
    if (!(referenceSecondMoment > 0.0)) return 0;
    double room = std::log(budget * referenceSecondMoment) - 2.0 * bound.logBound;
    const double theta = bound.theta;
    std::size_t d = 0;
    const std::size_t last = std::min(end, rates.size() - 1);
    while (begin + d < last) {
        const double nu = rates[begin + d];
        if (!(nu > 2.0 * theta)) break;
        room -= std::log1p(theta * theta / (nu * (nu - 2.0 * theta)));
        if (!(room >= 0.0)) break;
        ++d;
    }
    return d;
}

// budget max(1, M2 / G^2), in logarithms: G^2 may lie far below the smallest double.
double allowedDrawRatio(double budget, double referenceSecondMoment, const ChernoffTailBound& bound) {
    if (!(referenceSecondMoment > 0.0)) return budget;
    const double logRatio = std::log(referenceSecondMoment) - 2.0 * bound.logBound;
    if (!(logRatio > 0.0)) return budget;
    return budget * std::exp(std::min(logRatio, 600.0));
}

}  // namespace

std::size_t drawnStageCount(const std::vector<double>& rates, std::size_t begin, std::size_t end, double budget,
                            double referenceSecondMoment) {
    const std::size_t k = rates.size();
    if (begin >= end || end > k || !(budget > 0.0)) return 0;
    for (std::size_t i = begin; i < k; ++i)
        if (!finitePositive(rates[i])) return 0;
    ChernoffTailBound bound;
    if (referenceSecondMoment > 0.0) bound = hypoexponentialLogTailBound(rates);
    const std::size_t d =
        std::max(relativeDrawCount(rates, begin, end, allowedDrawRatio(budget, referenceSecondMoment, bound)),
                 absoluteDrawCount(rates, begin, end, budget, referenceSecondMoment, bound));
    if (d == 0) return 0;
    double largestLeft = 0.0;
    for (std::size_t i = begin + d; i < k; ++i) largestLeft = std::max(largestLeft, rates[i]);
    double largest = largestLeft;
    for (std::size_t i = begin; i < begin + d; ++i) largest = std::max(largest, rates[i]);
    if (largestLeft < kCheapRate && largest < kCheapRate) return 0;
    if (4.0 * largestLeft > largest) return 0;
    return d;
}

namespace {

// The fast stages of a long list drawn, then evaluate(list) of the rest at time 1 - (their sum), scaled
// to time 1; atOrPast is the value when the drawn stages alone pass time 1.
template <class Value, class Evaluate>
Value drawFastStages(const std::vector<double>& rates, SimTools& random, std::vector<double>& scratch, double budget,
                     double referenceSecondMoment, Value atOrPast, Evaluate evaluate) {
    if (rates.size() < 2 || rates.front() < kCheapRate) return evaluate(rates);
    const std::size_t d = drawnStageCount(rates, 0, rates.size(), budget, referenceSecondMoment);
    if (d == 0) return evaluate(rates);
    const double t = 1.0 - drawSojourns(rates, 0, d, random);
    if (!(t > 0.0)) return atOrPast;
    // P(S_slow > t) for rates nu is P(S_slow' > 1) for rates nu t.
    scratch.assign(rates.begin() + static_cast<std::ptrdiff_t>(d), rates.end());
    for (double& r : scratch) r *= t;
    return evaluate(scratch);
}

}  // namespace

double sampledHypoexponentialTail(const std::vector<double>& rates, SimTools& random, std::vector<double>& scratch,
                                  TailKernel kernel, double budget, double referenceSecondMoment) {
    return drawFastStages(rates, random, scratch, budget, referenceSecondMoment, 1.0,
                          [kernel](const std::vector<double>& r) { return hypoexponentialTail(r, kernel); });
}

TailAndHead sampledHypoexponentialTailAndHead(const std::vector<double>& rates, SimTools& random,
                                              std::vector<double>& scratch, TailKernel kernel, double budget,
                                              double referenceSecondMoment) {
    return drawFastStages(rates, random, scratch, budget, referenceSecondMoment, TailAndHead{1.0, 0.0},
                          [kernel](const std::vector<double>& r) {
                              const double tail = hypoexponentialTail(r, kernel);
                              return TailAndHead{tail, hypoexponentialHead(r, tail)};
                          });
}

// A stage of rate 0 (one that never ends) after the list turns the window P(S <= 1 < S + B) into
// P(S <= 1): the series counts the mass that has reached that last stage, every term positive.
double hypoexponentialHead(const std::vector<double>& rates) {
    std::vector<double> withEnd;
    withEnd.reserve(rates.size() + 1);
    withEnd.assign(rates.begin(), rates.end());
    withEnd.push_back(0.0);
    return hypoexponentialWindow(withEnd, rates.size(), 1.0);
}

double hypoexponentialHead(const std::vector<double>& rates, double tail) {
    if (tail <= kHeadFromTail) return 1.0 - tail;
    return hypoexponentialHead(rates);
}

// Uniformization with Lambda = max rate x t: exp(Q t) = sum_n w_n B^n, B = I + Q / Lambda (entries >= 0),
// w_n the Poisson(Lambda) weights. The chain leaves stage j with probability nu_j t / Lambda per step;
// the answer is sum_n w_n (mass of x_n on the stages of B), every term positive. The series stops once
// the Poisson tail beyond n times the mass not yet absorbed (which bounds every later B-mass) is below
// 1e-14 of the partial sum, after B has been reached; for large Lambda weights are taken in logarithms so
// that exp(-Lambda) never underflows on the way.
double hypoexponentialWindow(const std::vector<double>& rates, std::size_t split, double t) {
    if (!(t > 0.0)) return 0.0;
    split = std::min(split, rates.size());
    // Stages that take no time are dropped; a stage of A that never ends makes A > t certain; the
    // first stage of B that never ends holds all mass that reaches it.
    std::vector<double> nu;
    nu.reserve(rates.size());
    std::size_t a = 0;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const double r = rates[i];
        if (r == kInf) continue;
        if (!(r > 0.0)) {
            if (i < split) return 0.0;
            nu.push_back(0.0);
            break;
        }
        nu.push_back(r * t);
        if (i < split) ++a;
    }
    const std::size_t m = nu.size();
    if (a == m) return 0.0;  // B takes no time: A <= t < A is impossible
    const double lambda = *std::max_element(nu.begin(), nu.end());
    if (!(lambda > 0.0)) return a == 0 ? 1.0 : 0.0;  // only the stage of B that never ends
    std::vector<double> leave(m);
    for (std::size_t j = 0; j < m; ++j) leave[j] = nu[j] / lambda;

    std::vector<double> x(m, 0.0);
    x[0] = 1.0;
    std::size_t hi = 0;  // highest stage holding mass
    double alive = 1.0;  // mass not absorbed
    const long double logLambda = std::log(static_cast<long double>(lambda));
    long double acc = 0.0L;
    const double nMax = std::ceil(lambda + 42.0 * std::sqrt(lambda) + 200.0) + static_cast<double>(m);
    // Where exp(-Lambda) is a normal long double (Lambda below about 11350) the weights follow from
    // w_(n+1) = w_n Lambda / (n + 1), a rounding of u = 2^-64 per step (n u after n steps, far below the
    // series' 1e-14); beyond, each from its logarithm.
    const bool byRecurrence = lambda < 11000.0;
    long double nextW = byRecurrence ? std::exp(-static_cast<long double>(lambda)) : 0.0L;
    for (long long n = 0; static_cast<double>(n) <= nMax; ++n) {
        long double w = nextW;
        if (byRecurrence) {
            nextW = w * (static_cast<long double>(lambda) / static_cast<long double>(n + 1));
        } else {
            w = std::exp(-static_cast<long double>(lambda) + static_cast<long double>(n) * logLambda -
                         std::lgamma(static_cast<long double>(n) + 1.0L));
        }
        if (hi >= a) {
            long double inB = 0.0L;
            for (std::size_t j = a; j <= hi; ++j) inB += x[j];
            acc += w * inB;
            // sum_(j > n) w_j <= w_(n+1) / (1 - Lambda / (n + 2)) once n + 2 > Lambda.
            const long double n2 = static_cast<long double>(n + 2);
            if (n2 > lambda) {
                const long double tailW = w * (lambda / (n + 1.0L)) * n2 / (n2 - lambda);
                if (alive * tailW <= 1e-14L * acc || alive == 0.0) break;
            }
        }
        // One step, from the top down: x[j + 1] has already given up its own outflow when the inflow
        // from j arrives, so every stage moves the mass it held before the step.
        for (std::size_t j = hi + 1; j-- > 0;) {
            const double moved = x[j] * leave[j];
            x[j] -= moved;
            if (j + 1 < m)
                x[j + 1] += moved;
            else
                alive -= moved;
        }
        if (hi + 1 < m && x[hi + 1] > 0.0) ++hi;
    }
    return static_cast<double>(std::min(acc, 1.0L));
}

double hypoexponentialWindowLogBound(const std::vector<double>& rates, std::size_t split) {
    const std::size_t k = rates.size();
    split = std::min(split, k);
    // Stages of rate +inf take no time and leave both bounds alone; a stage that never ends makes the
    // window empty when it is in A and leaves only the bound of A's lower tail when it is in B.
    bool bNeverEnds = false;
    double minRate = kInf;
    for (std::size_t i = 0; i < k; ++i) {
        const double r = rates[i];
        if (r == kInf) continue;
        if (!(r > 0.0)) {
            if (i < split) return -kInf;
            bNeverEnds = true;
            continue;
        }
        minRate = std::min(minRate, r);
    }
    bool bTakesTime = bNeverEnds;
    for (std::size_t i = split; i < k && !bTakesTime; ++i) bTakesTime = rates[i] < kInf;
    if (!bTakesTime) return -kInf;

    // Rates of +inf add nothing to either exponent (1 / (inf - s) = ln(1 - s / inf) = 0).
    const double* all = rates.data();
    double best = 0.0;
    // The whole tail: minimise -s - sum ln(1 - s / nu) over 0 <= s < min nu.
    if (!bNeverEnds && minRate < kInf) best = std::min(best, logUpperChernoff(all, all + k, minRate));
    // A by time 1: minimise theta - sum over A of ln(1 + theta / nu), theta >= 0.
    best = std::min(best, logLowerChernoff(all, all + split));
    return best;
}

double sampledHypoexponentialWindow(const std::vector<double>& rates, std::size_t split, SimTools& random,
                                    std::vector<double>& scratch, double budget, double referenceSecondMoment) {
    split = std::min(split, rates.size());
    if (split == 0)
        return sampledHypoexponentialTail(rates, random, scratch, TailKernel::Fast, budget, referenceSecondMoment);
    if (rates.front() < kCheapRate) return hypoexponentialWindow(rates, split, 1.0);
    // The window is at most the tail of the whole list, so the tail's bound serves.
    const std::size_t d = drawnStageCount(rates, 0, split, budget, referenceSecondMoment);
    if (d == 0) return hypoexponentialWindow(rates, split, 1.0);
    const double t = 1.0 - drawSojourns(rates, 0, d, random);
    if (!(t > 0.0)) return 0.0;
    scratch.assign(rates.begin() + static_cast<std::ptrdiff_t>(d), rates.end());
    return hypoexponentialWindow(scratch, split - d, t);
}

}  // namespace tarnwick
