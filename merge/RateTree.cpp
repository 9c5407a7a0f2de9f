/*
 * Builds the Fenwick tree over the fixed-point edge rates once and keeps it as the initial copy
 * that reset() restores.
 */
#include "merge/RateTree.h"

namespace tarnwick {

RateTree::RateTree(const MergeNetwork& network) {
    const int m = network.edgeCount();
    initialWeight.resize(static_cast<std::size_t>(m));
    initialTree.assign(static_cast<std::size_t>(m) + 1, 0);
    for (int e = 0; e < m; ++e) {
        initialWeight[static_cast<std::size_t>(e)] = network.fixedRateOf(e);
        initialSum += network.fixedRateOf(e);
        initialTree[static_cast<std::size_t>(e) + 1] += network.fixedRateOf(e);
    }
    // Linear-time construction: each node passes its sum to its parent.
    for (int i = 1; i <= m; ++i) {
        // The parent's range contains i's range, so adding i's sum there completes it; e.g. i = 6
        // (low bit 2) passes to 8.
        const int parent = i + (i & -i);
        if (parent <= m) initialTree[static_cast<std::size_t>(parent)] += initialTree[static_cast<std::size_t>(i)];
    }
    // For m = 6 this gives 4, the first step of find()'s descent.
    highBit = 1;
    while (highBit * 2 <= m) highBit *= 2;
    if (m == 0) highBit = 0;
    reset();
}

}  // namespace tarnwick
