#include "network/CrossingEdges.h"

#include <algorithm>
#include <cmath>

void CrossingEdges::build(const std::vector<std::pair<int, int>>& edges, const std::vector<double>& rates,
                          int nodeCount) {
    const std::size_t m = edges.size();
    auto built = std::make_shared<Layout>();
    Layout& g = *built;
    std::vector<int>& first = g.first;
    std::vector<int>& second = g.second;
    std::vector<std::int64_t>& fixedRate = g.fixedRate;
    first.assign(m, 0);
    second.assign(m, 0);
    fixedRate.assign(m, 0);

    double sum = 0.0;
    for (double r : rates) sum += r;
    // One scale for every edge, chosen so that the exact integer total stays below 2^61 even after
    // each of the m roundings adds up to half a unit.
    int scale = 0;
    if (sum > 0.0) scale = 60 - std::ilogb(sum) - 1;
    g.unit = std::ldexp(1.0, -scale);

    for (std::size_t e = 0; e < m; ++e) {
        first[e] = edges[e].first;
        second[e] = edges[e].second;
        fixedRate[e] = static_cast<std::int64_t>(std::llround(std::ldexp(rates[e], scale)));
        g.total += fixedRate[e];
        if (first[e] == second[e]) {
            g.selfLoops.push_back(static_cast<int>(e));
            g.selfLoopTotal += fixedRate[e];
        }
    }

    // Every non-loop edge has an end in the list of each endpoint; a self-loop is in no list, since it
    // never joins two components.
    const std::size_t slots = 2 * m;
    std::vector<int>& initialNext = g.initialNext;
    std::vector<int>& initialHead = g.initialHead;
    std::vector<int>& initialTail = g.initialTail;
    std::vector<int>& initialLength = g.initialLength;
    initialNext.assign(slots, -1);
    initialHead.assign(static_cast<std::size_t>(nodeCount) + 1, -1);
    initialTail.assign(static_cast<std::size_t>(nodeCount) + 1, -1);
    initialLength.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        std::size_t e = slot >> 1;
        if (first[e] == second[e]) continue;
        std::size_t node = static_cast<std::size_t>((slot & 1) ? second[e] : first[e]);
        if (initialTail[node] == -1) initialHead[node] = static_cast<int>(slot);
        else initialNext[static_cast<std::size_t>(initialTail[node])] = static_cast<int>(slot);
        initialTail[node] = static_cast<int>(slot);
        ++initialLength[node];
    }
    layout = std::move(built);
    reset();
}

void CrossingEdges::reset() {
    next = layout->initialNext;
    head = layout->initialHead;
    tail = layout->initialTail;
    length = layout->initialLength;
    internal.assign(layout->first.size(), 0);
    current = layout->total;
    started = false;
}

void CrossingEdges::removeSelfLoops() {
    for (int loop : layout->selfLoops) internal[static_cast<std::size_t>(loop)] = 1;
    current -= layout->selfLoopTotal;
}
