#include "tarnwick/Tally.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace tarnwick {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kTail = static_cast<std::size_t>(EstimateTally::kTailValues);

// The largest values as a min-heap (its front is the one to give up for a larger value), the smallest
// as a max-heap.
void keepLargest(std::vector<double>& heap, double x) {
    if (heap.size() < kTail) {
        heap.push_back(x);
        std::push_heap(heap.begin(), heap.end(), std::greater<double>());
    } else if (x > heap.front()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<double>());
        heap.back() = x;
        std::push_heap(heap.begin(), heap.end(), std::greater<double>());
    }
}

void keepSmallest(std::vector<double>& heap, double x) {
    if (heap.size() < kTail) {
        heap.push_back(x);
        std::push_heap(heap.begin(), heap.end());
    } else if (x < heap.front()) {
        std::pop_heap(heap.begin(), heap.end());
        heap.back() = x;
        std::push_heap(heap.begin(), heap.end());
    }
}

// The exponent e that brings |x| into [1, 2) as |x| 2^e.
int scaleFor(double x) { return -std::ilogb(x); }

}  // namespace

void EstimateTally::rescaleTo(int e) {
    if (e == scaleExponent) return;
    const int d = e - scaleExponent;
    runningMean = std::ldexp(runningMean, d);
    m2 = std::ldexp(m2, 2 * d);
    m3 = std::ldexp(m3, 3 * d);
    m4 = std::ldexp(m4, 4 * d);
    scaleExponent = e;
}

void EstimateTally::add(double x) {
    if (x != 0.0 && std::isfinite(x)) {
        // The scale follows the largest value: it only falls, except from the start value while every
        // value so far was 0 (then the moments are all 0 and any scale holds them exactly).
        const int e = scaleFor(x);
        if (e < scaleExponent || (runningMean == 0.0 && m2 == 0.0)) rescaleTo(e);
    }
    const double xs = std::ldexp(x, scaleExponent);
    ++n;
    const double count = static_cast<double>(n);
    const double delta = xs - runningMean;
    const double deltaN = delta / count;
    const double deltaN2 = deltaN * deltaN;
    const double term = delta * deltaN * (count - 1.0);
    // Terriberry: the higher sums first, from the M2 and M3 before this value.
    m4 += term * deltaN2 * (count * count - 3.0 * count + 3.0) + 6.0 * deltaN2 * m2 - 4.0 * deltaN * m3;
    m3 += term * deltaN * (count - 2.0) - 3.0 * deltaN * m2;
    runningMean += deltaN;
    m2 += delta * (xs - runningMean);
    keepLargest(largest, x);
    keepSmallest(smallest, x);
}

// With no estimate the mean is 0/0, as the list formula gives, not the running mean's start value.
void EstimateTally::merge(const EstimateTally& other) {
    if (other.n == 0) return;
    if (n == 0) {
        *this = other;
        return;
    }
    // The common scale is that of the larger values; the other's moments are brought to it exactly.
    const bool mineZero = runningMean == 0.0 && m2 == 0.0;
    const bool otherZero = other.runningMean == 0.0 && other.m2 == 0.0;
    if (mineZero && !otherZero) {
        rescaleTo(other.scaleExponent);
    } else if (!mineZero && !otherZero && other.scaleExponent < scaleExponent) {
        rescaleTo(other.scaleExponent);
    }
    const int d = scaleExponent - other.scaleExponent;
    const double meanB = std::ldexp(other.runningMean, d);
    const double m2B = std::ldexp(other.m2, 2 * d);
    const double m3B = std::ldexp(other.m3, 3 * d);
    const double m4B = std::ldexp(other.m4, 4 * d);

    const double na = static_cast<double>(n);
    const double nb = static_cast<double>(other.n);
    const double total = na + nb;
    const double delta = meanB - runningMean;
    const double delta2 = delta * delta;
    // Pebay: M4 and M3 from the M2 and M3 before pooling.
    m4 += m4B + delta2 * delta2 * na * nb * (na * na - na * nb + nb * nb) / (total * total * total) +
          6.0 * delta2 * (na * na * m2B + nb * nb * m2) / (total * total) + 4.0 * delta * (na * m3B - nb * m3) / total;
    m3 += m3B + delta * delta2 * na * nb * (na - nb) / (total * total) + 3.0 * delta * (na * m2B - nb * m2) / total;
    runningMean += delta * (nb / total);
    m2 += m2B + delta * delta * (na * nb / total);
    n += other.n;
    for (double x : other.largest) keepLargest(largest, x);
    for (double x : other.smallest) keepSmallest(smallest, x);
}

// A count of 0 gives the empty tally whatever the other two numbers are (an empty tally's mean is
// 0/0 and would not survive as a starting value).
EstimateTally::State EstimateTally::state() const {
    State s;
    s.count = n;
    s.scaleExponent = scaleExponent;
    s.mean = runningMean;
    s.m2 = m2;
    s.m3 = m3;
    s.m4 = m4;
    s.largest = largest;
    s.smallest = smallest;
    return s;
}

EstimateTally EstimateTally::fromState(const State& s) {
    EstimateTally tally;
    if (s.count <= 0) return tally;
    tally.n = s.count;
    tally.scaleExponent = s.scaleExponent;
    tally.runningMean = s.mean;
    tally.m2 = s.m2;
    tally.m3 = s.m3;
    tally.m4 = s.m4;
    // Re-heaped, so that a state whose lists came in any order is a valid tally.
    for (double x : s.largest) keepLargest(tally.largest, x);
    for (double x : s.smallest) keepSmallest(tally.smallest, x);
    return tally;
}

double EstimateTally::mean() const {
    if (n == 0) return 0.0 / 0.0;
    return std::ldexp(runningMean, -scaleExponent);
}

double EstimateTally::squaredDeviations() const { return std::ldexp(m2, -2 * scaleExponent); }

// Both numerator and denominator carry the same power of two, so the ratio is that of the unscaled
// moments, digit for digit.
double EstimateTally::relativeError() const {
    const double count = static_cast<double>(n);
    const double sigma = std::sqrt(m2 / count);
    return sigma / (std::sqrt(count) * runningMean);
}

double EstimateTally::varianceOfVariance() const {
    if (n < 2 || !(m2 > 0.0)) return kNaN;
    return m4 / (m2 * m2) - 1.0 / static_cast<double>(n);
}

// M3 and M2^(3/2) carry the same power of two, so the ratio is that of the unscaled moments.
double EstimateTally::skewness() const {
    if (n < 2 || !(m2 > 0.0)) return kNaN;
    return std::sqrt(static_cast<double>(n)) * m3 / (m2 * std::sqrt(m2));
}

double EstimateTally::paretoSlope() const {
    if (n == 0) return kNaN;
    // The rarer side: for a mean above 1/2 the large deviations are those of 1 - x towards 1.
    std::vector<double> tail;
    if (mean() <= 0.5) {
        tail = largest;
    } else {
        for (double x : smallest) tail.push_back(1.0 - x);
    }
    std::sort(tail.begin(), tail.end(), std::greater<double>());
    const std::size_t positive =
        static_cast<std::size_t>(std::count_if(tail.begin(), tail.end(), [](double v) { return v > 0.0; }));
    std::size_t k = std::min<std::size_t>(kTail - 1, static_cast<std::size_t>(n / 10));
    if (k >= positive) k = positive > 0 ? positive - 1 : 0;
    if (k < 10) return kNaN;
    double logSum = 0.0;
    for (std::size_t i = 0; i < k; ++i) logSum += std::log(tail[i] / tail[k]);
    constexpr double kCap = 10.0;
    if (!(logSum > 0.0)) return kCap;
    return std::min(kCap, 1.0 + static_cast<double>(k) / logSum);
}

Interval confidenceInterval95(double estimate, double standardError) {
    if (std::isnan(estimate) || std::isnan(standardError)) {
        return {kNaN, kNaN};
    }
    const double half = kNormalQuantile975 * standardError;
    return {std::clamp(estimate - half, 0.0, 1.0), std::clamp(estimate + half, 0.0, 1.0)};
}

double studentQuantile975(const EstimateTally& tally) {
    const double vov = tally.varianceOfVariance();
    if (tally.count() < 3 || !(vov > 0.0)) return kNormalQuantile975;
    const double nu = std::min(static_cast<double>(tally.count() - 1), 2.0 / vov);
    return boost::math::quantile(boost::math::students_t(nu), 0.975);
}

Interval skewAdjustedInterval95(const EstimateTally& tally, double standardError, double quantile) {
    const double mean = tally.mean();
    const double gamma = tally.skewness();
    if (tally.count() < 3 || std::isnan(gamma) || !(standardError > 0.0)) return confidenceInterval95(mean, standardError);
    const double n = static_cast<double>(tally.count());
    const double sigma = std::sqrt(n) * standardError;
    const double a = gamma / 3.0, b = gamma / (6.0 * n);
    const auto inverse = [a, b](double y) {
        // For a tiny skew the cube root loses the digits of 3a (y - b): g^-1(y) = y - b to first order.
        if (std::fabs(a) < 1e-8) return y - b;
        return (std::cbrt(1.0 + 3.0 * a * (y - b)) - 1.0) / a;
    };
    const double y = quantile / std::sqrt(n);
    return {std::clamp(mean - sigma * inverse(y), 0.0, 1.0), std::clamp(mean - sigma * inverse(-y), 0.0, 1.0)};
}

double standardErrorOf(const EstimateTally& tally) {
    if (tally.count() == 0) return kNaN;
    const double mean = tally.mean();
    if (mean == 0.0) return 0.0;
    return tally.relativeError() * mean;
}

// Not-a-number compares false, so a check that cannot be judged passes.
bool TallyChecks::varianceOfVarianceOk() const { return !(varianceOfVariance >= kMaxVarianceOfVariance); }
bool TallyChecks::paretoSlopeOk() const { return bounded || !(paretoSlope < kMinParetoSlope); }
bool TallyChecks::decayOk() const { return !(decaySlope > kMaxDecaySlope); }
bool TallyChecks::complementOk() const { return !(unsampledRatio > kMaxUnsampledRatio); }
void TallyChecks::judgeComplementBy(double reliability) {
    if (std::isnan(unsampledRatio)) return;
    complement = reliability;
    unsampledRatio = 3.0 / static_cast<double>(samples) / reliability;
}

// NaN (no estimate) compares false: the shape is judged.
void TallyChecks::judgeShapeBySampledPart(double sampledPart, double heldPart) {
    shapeJudged = !(sampledPart <= heldPart);
}

// The note keeps its meaning for a variate run whose family holds most of the estimate: a run planned
// shorter than 1000 samples gets a smaller family and fewer windows (on the dodecahedron at 200 samples
// the intervals covered 0.79).
std::string TallyChecks::tooFew() const {
    if (judged() || (varianceOfVarianceOk() && decayOk())) return {};
    return "too few samples to judge the interval (" + std::to_string(samples) + ", fewer than " +
           std::to_string(minimumSamples) + ")";
}

std::string TallyChecks::failures() const {
    if (passed()) return {};
    std::ostringstream text;
    text.precision(2);
    const char* separator = "";
    // Unjudged checks are not named: only the check of 1 - U can fail a run with too few samples, or a
    // variate run whose sampled part is the remainder its family expects.
    const bool shape = judged() && shapeJudged;
    if (shape && !varianceOfVarianceOk()) {
        text << "variance of the variance " << varianceOfVariance << " (above " << kMaxVarianceOfVariance << ")";
        separator = ", ";
    }
    if (shape && !paretoSlopeOk()) {
        text << separator << "slope of the largest values' tail " << paretoSlope << " (below " << kMinParetoSlope
             << ")";
        separator = ", ";
    }
    if (shape && !decayOk()) {
        text << separator << "relative error not falling as 1/sqrt(n) (slope " << decaySlope
             << " of its logarithm on that of n)";
        separator = ", ";
    }
    if (!complementOk()) {
        text << separator << "1 - U = " << complement << " not resolved by " << samples
             << " samples (orders of probability up to " << 3.0 / static_cast<double>(samples)
             << " may be unsampled)";
    }
    return text.str();
}

double relativeErrorDecaySlope(const std::vector<std::pair<std::int64_t, double>>& history) {
    if (history.empty()) return kNaN;
    const double half = static_cast<double>(history.back().first) / 2.0;
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int points = 0;
    for (const auto& [count, relativeError] : history) {
        if (static_cast<double>(count) < half || !(relativeError > 0.0) || !std::isfinite(relativeError)) continue;
        const double x = std::log(static_cast<double>(count));
        const double y = std::log(relativeError);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++points;
    }
    if (points < 4) return kNaN;
    const double m = static_cast<double>(points);
    const double denominator = m * sxx - sx * sx;
    if (!(denominator > 0.0)) return kNaN;
    return (m * sxy - sx * sy) / denominator;
}

TallyChecks checksOf(const EstimateTally& tally, const std::vector<std::pair<std::int64_t, double>>& history,
                     double low, double high, std::int64_t minimumSamples) {
    TallyChecks checks;
    checks.minimumSamples = minimumSamples;
    const EstimateTally::State state = tally.state();
    checks.bounded = std::isfinite(low) && std::isfinite(high) &&
                     std::all_of(state.largest.begin(), state.largest.end(), [&](double x) { return x >= low && x <= high; }) &&
                     std::all_of(state.smallest.begin(), state.smallest.end(), [&](double x) { return x >= low && x <= high; });
    checks.varianceOfVariance = tally.varianceOfVariance();
    checks.paretoSlope = tally.paretoSlope();
    checks.decaySlope = relativeErrorDecaySlope(history);
    checks.samples = tally.count();
    checks.complement = 1.0 - tally.mean();
    checks.unsampledRatio = tally.count() > 0 && tally.mean() > kReliabilityShownAbove
                                ? 3.0 / static_cast<double>(tally.count()) / checks.complement
                                : kNaN;
    return checks;
}

}  // namespace tarnwick
