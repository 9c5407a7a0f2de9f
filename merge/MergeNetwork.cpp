#include "merge/MergeNetwork.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tarnwick {

MergeNetwork::MergeNetwork(int nodeCount, const std::vector<std::pair<int, int>>& edges,
                           const std::vector<double>& edgeRates, const std::vector<int>& terminals, MergeKernel kernel)
    : nodes(nodeCount), mergeKernel(kernel) {
    const std::size_t m = edges.size();
    auto isNode = [this](int id) { return id >= 1 && id <= nodes; };
    if (edgeRates.size() != m) {
        throw std::invalid_argument("merge process: " + std::to_string(m) + " edges but " +
                                    std::to_string(edgeRates.size()) + " rates");
    }
    first.resize(m);
    second.resize(m);
    rates.resize(m);
    for (std::size_t e = 0; e < m; ++e) {
        if (!isNode(edges[e].first) || !isNode(edges[e].second)) {
            throw std::invalid_argument("merge process: edge " + std::to_string(e) + " (" +
                                        std::to_string(edges[e].first) + ", " + std::to_string(edges[e].second) +
                                        ") has an endpoint outside the node ids 1.." + std::to_string(nodes));
        }
        first[e] = edges[e].first;
        second[e] = edges[e].second;
        rates[e] = edgeRates[e];
        // Written so that not-a-number fails too. An infinite rate (p = 1) would give not-a-number birth
        // times, which no sort can order; such edges are contracted before sampling.
        if (!(rates[e] >= 0.0 && rates[e] < std::numeric_limits<double>::infinity())) {
            throw std::invalid_argument("merge process: edge " + std::to_string(e) + " has rate " +
                                        std::to_string(rates[e]) + "; expected a finite rate, 0 <= p < 1");
        }
        sum += rates[e];
    }
    initialTerminalCount.assign(static_cast<std::size_t>(nodes) + 2, 0);
    for (int t : terminals) {
        if (!isNode(t)) {
            throw std::invalid_argument("merge process: terminal " + std::to_string(t) +
                                        " is outside the node ids 1.." + std::to_string(nodes));
        }
        ++initialTerminalCount[static_cast<std::size_t>(t)];
    }
    terminalTotal = static_cast<int>(terminals.size());
    alwaysJoined =
        std::all_of(terminals.begin(), terminals.end(), [&terminals](int t) { return t == terminals.front(); });

    // One scale for every edge, chosen so that the exact integer total stays below 2^61 even after each
    // of the m roundings adds up to half a unit.
    int scale = 0;
    if (sum > 0.0) scale = 60 - std::ilogb(sum) - 1;
    unit = std::ldexp(1.0, -scale);
    fixedRate.resize(m);
    for (std::size_t e = 0; e < m; ++e) {
        fixedRate[e] = static_cast<std::int64_t>(std::llround(std::ldexp(rates[e], scale)));
        fixedTotal += fixedRate[e];
        if (first[e] == second[e]) {
            selfLoops.push_back(static_cast<int>(e));
            selfLoopTotal += fixedRate[e];
        }
    }

    // Every non-loop edge has an end in the list of each endpoint; a self-loop is in no list, since it
    // never joins two components.
    const std::size_t slots = 2 * m;
    const std::size_t heads = static_cast<std::size_t>(nodes) + 2;
    initialNext.assign(slots, -1);
    initialHead.assign(heads, -1);
    initialTail.assign(heads, -1);
    initialLength.assign(heads, 0);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::size_t e = slot >> 1;
        if (first[e] == second[e]) continue;
        const std::size_t node = static_cast<std::size_t>((slot & 1) ? second[e] : first[e]);
        if (initialTail[node] == -1)
            initialHead[node] = static_cast<int>(slot);
        else
            initialNext[static_cast<std::size_t>(initialTail[node])] = static_cast<int>(slot);
        initialTail[node] = static_cast<int>(slot);
        ++initialLength[node];
    }
}

}  // namespace tarnwick
