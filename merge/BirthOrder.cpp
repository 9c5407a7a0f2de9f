#include "merge/BirthOrder.h"

#include "tools/HypoexponentialTail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

BirthOrder::BirthOrder(std::shared_ptr<const MergeNetwork> network) : net(std::move(network)) {
    const MergeNetwork& g = *net;
    const int n = g.nodeCount();
    Layout shape;
    shape.singletonRate.assign(static_cast<std::size_t>(n) + 1, 0);
    shape.minimumRate = std::numeric_limits<std::int64_t>::max();
    UnionFind plus;
    plus.init(n + 1);
    for (int e = 0; e < g.edgeCount(); ++e) {
        const std::int64_t r = g.fixedRateOf(e);
        if (r <= 0) continue;
        shape.bornable.push_back(e);
        shape.minimumRate = std::min(shape.minimumRate, r);
        const int a = g.firstEnd(e), b = g.secondEnd(e);
        if (a == b) continue;
        shape.singletonRate[static_cast<std::size_t>(a)] += r;
        shape.singletonRate[static_cast<std::size_t>(b)] += r;
        plus.unite(a, b);
    }
    if (shape.bornable.empty()) shape.minimumRate = 0;
    double rateTotal = 0.0;
    for (const int e : shape.bornable) {
        shape.bornRate.push_back(static_cast<double>(g.fixedRateOf(e)) * g.fixedUnit());
        rateTotal += shape.bornRate.back();
    }
    if (!shape.bornable.empty()) shape.referenceRate = rateTotal / static_cast<double>(shape.bornable.size());
    for (const std::int64_t w : shape.singletonRate) shape.singletonTotal += w;
    // Node id 0 is not a node: its singleton set is not a component.
    shape.components = plus.getComponentCount() - 1;
    shape.exactSums = g.kernel() == MergeKernel::IncidenceLists;
    layout = std::make_shared<const Layout>(std::move(shape));
    sets.init(n + 1);
    terminalCount.assign(static_cast<std::size_t>(n) + 1, 0);
    // The per-order arrays are sized by the first draw: the prototype sampler a run copies per thread
    // never draws, and on a million-edge network they are some 70 MB.
}

void BirthOrder::draw(SimTools& random) {
    const MergeNetwork& g = *net;
    const Layout& shape = *layout;
    const int n = g.nodeCount();
    times.clear();
    taken.clear();
    lower.clear();
    joinedTerminals = false;
    // Y_e = -ln(u) / lambda_e with u uniform on (0, 1] to 53 bits, so that ties have probability about
    // m^2 2^-54 per order (broken by edge number) instead of m^2 2^-33.
    constexpr double kUlp = 1.0 / 9007199254740992.0;  // 2^-53
    const double unit = g.fixedUnit();
    // Only the births up to the join are needed in order, so the times are bucketed in O(m) and each
    // bucket is sorted when the births reach it. The bucket of time y is floor(B (1 - 1 / (1 + z))),
    // z = lambda_ref y with lambda_ref the mean rate: non-decreasing in y even as rounded (each
    // operation is, under IEEE rounding), so buckets in turn and times in order within each give the
    // exact order. With equal rates the density of 1 - 1 / (1 + z) is e^-z (1 + z)^2, between 0 and
    // 1.5, so with B = m / 8 a bucket holds about eight times where the births are taken (one division
    // per edge, where B (1 - e^-z) would cost an exponential). Eight to a bucket keeps the counts within
    // the cache on a million-edge network, where one to a bucket made the counting a cache miss per edge.
    const std::size_t edges = shape.bornable.size();
    const std::size_t B = std::max<std::size_t>(1, edges / 8);
    times.resize(edges);
    drawn.resize(edges);
    bucketOf.resize(edges);
    bucketStart.assign(B + 1, 0);
    for (std::size_t i = 0; i < edges; ++i) {
        const double u = static_cast<double>(random.uniformBelow(std::uint64_t{1} << 53) + 1) * kUlp;
        const double y = -std::log(u) / shape.bornRate[i];
        const double spread = 1.0 - 1.0 / (1.0 + shape.referenceRate * y);
        const std::size_t b = std::min(B - 1, static_cast<std::size_t>(spread * static_cast<double>(B)));
        bucketOf[i] = static_cast<std::uint32_t>(b);
        drawn[i] = y;
        ++bucketStart[b + 1];
    }
    for (std::size_t b = 0; b < B; ++b) bucketStart[b + 1] += bucketStart[b];
    fill.assign(bucketStart.begin(), bucketStart.end() - 1);
    for (std::size_t i = 0; i < edges; ++i) times[fill[bucketOf[i]]++] = {drawn[i], shape.bornable[i]};

    sets.reset();
    for (int v = 1; v <= n; ++v) terminalCount[static_cast<std::size_t>(v)] = g.terminalCountAt(v);
    const double minimum = static_cast<double>(shape.minimumRate);
    // The bounds are sums of fixed-point integers, turned into doubles with a few roundings: shaved by
    // 1e-12 so that no rounding lifts one above the exact stage rate it bounds.
    const double scale = unit * (1.0 - 1e-12);
    std::int64_t components = n, singletons = n;
    std::int64_t singletonTotal = shape.singletonTotal;
    std::size_t sortedUpTo = 0;  // times[0, sortedUpTo) are in order: their buckets are sorted
    for (std::size_t next = 0, b = 0; next < edges; ++next) {
        if (next == sortedUpTo) {
            while (bucketStart[b + 1] == bucketStart[b]) ++b;
            std::sort(times.begin() + static_cast<std::ptrdiff_t>(bucketStart[b]),
                      times.begin() + static_cast<std::ptrdiff_t>(bucketStart[b + 1]));
            sortedUpTo = bucketStart[b + 1];
            ++b;
        }
        const int e = times[next].second;
        taken.push_back(e);
        const int rootA = sets.find(g.firstEnd(e));
        const int rootB = sets.find(g.secondEnd(e));
        // The bound of the stage that a birth ends, from the state before it (BirthOrder.h).
        auto bound = [&] {
            const double byCount = minimum * static_cast<double>(components - shape.components);
            const double bySides = 0.5 * (static_cast<double>(singletonTotal) +
                                          minimum * static_cast<double>(std::max<std::int64_t>(
                                                        0, components - singletons - shape.components)));
            return std::max(byCount, bySides) * scale;
        };
        if (rootA == rootB) {
            // A self-loop born first ends the first stage, as in the merge process, whose first stage
            // still counts the loops' rates (they leave the total at the first birth). The state, and
            // so the bound, is the same on both sides of it.
            if (taken.size() == 1) lower.push_back(bound());
            continue;
        }
        lower.push_back(bound());
        for (const int root : {rootA, rootB}) {
            if (sets.getSetSize()[static_cast<std::size_t>(root)] != 1) continue;
            --singletons;
            singletonTotal -= shape.singletonRate[static_cast<std::size_t>(root)];
        }
        --components;
        const int count = terminalCount[static_cast<std::size_t>(rootA)] + terminalCount[static_cast<std::size_t>(rootB)];
        terminalCount[static_cast<std::size_t>(sets.uniteRoots(rootA, rootB))] = count;
        if (count == g.terminalEntries()) {
            joinedTerminals = true;
            return;
        }
    }
}

double BirthOrder::logTailBound() const {
    if (!joinedTerminals || !layout->exactSums || lower.empty()) return 0.0;
    // The stage rates never rise along the order (merges only make edges internal), but their bounds
    // may, so the smallest is looked for.
    const double smallest = *std::min_element(lower.begin(), lower.end());
    if (!(smallest > 0.0)) return 0.0;
    return logUpperChernoffFewPasses(lower.data(), lower.data() + lower.size(), smallest);
}

}  // namespace tarnwick
