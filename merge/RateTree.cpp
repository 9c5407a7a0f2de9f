#include "merge/RateTree.h"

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
        const int parent = i + (i & -i);
        if (parent <= m) initialTree[static_cast<std::size_t>(parent)] += initialTree[static_cast<std::size_t>(i)];
    }
    highBit = 1;
    while (highBit * 2 <= m) highBit *= 2;
    if (m == 0) highBit = 0;
    reset();
}

void RateTree::remove(int e) {
    const std::int64_t w = weight[static_cast<std::size_t>(e)];
    if (w == 0) return;
    weight[static_cast<std::size_t>(e)] = 0;
    sum -= w;
    const int m = static_cast<int>(weight.size());
    for (int i = e + 1; i <= m; i += i & -i) tree[static_cast<std::size_t>(i)] -= w;
}

// The standard descent: from the top, take a step of 2^k when the sum it covers still lies at or below
// the target, so that the final position has prefix sum <= target and the next edge covers it.
int RateTree::find(std::int64_t target) const {
    const int m = static_cast<int>(weight.size());
    int position = 0;
    for (int step = highBit; step > 0; step >>= 1) {
        const int next = position + step;
        if (next <= m && tree[static_cast<std::size_t>(next)] <= target) {
            position = next;
            target -= tree[static_cast<std::size_t>(next)];
        }
    }
    return position;  // the 0-based edge index is the 1-based position of the next node
}
