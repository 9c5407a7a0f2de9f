#pragma once
// The edges that still cross, weighted by their fixed-point rates, in a Fenwick tree: the total, the
// removal of an edge and the choice of the edge whose cumulative weight covers a given integer, each in
// O(log m). It draws a birth order one birth at a time: by memorylessness of the exponential birth
// times, whatever has been born so far, the next edge to be born among those still crossing is edge e
// with probability r_e / sum of their rates, and the edges that have become internal can be left out of
// the race, since their births change nothing. So only the births that matter are drawn, instead of m
// birth times and a sort of all of them.

#include "merge/MergeNetwork.h"

#include <cstdint>
#include <vector>

namespace tarnwick {

class RateTree {
public:
    RateTree() = default;
    explicit RateTree(const MergeNetwork& network);

    // Every edge back in, with its rate.
    void reset() {
        tree = initialTree;
        weight = initialWeight;
        sum = initialSum;
    }
    std::int64_t total() const { return sum; }
    // Takes edge e out (no effect when it is out already).
    void remove(int e) {
        const std::int64_t w = weight[static_cast<std::size_t>(e)];
        if (w == 0) return;
        weight[static_cast<std::size_t>(e)] = 0;
        sum -= w;
        const int m = static_cast<int>(weight.size());
        for (int i = e + 1; i <= m; i += i & -i) tree[static_cast<std::size_t>(i)] -= w;
    }
    // The edge e with prefix(e) <= target < prefix(e) + r_e, prefix(e) the weight of the edges before
    // it; target must lie in [0, total()). The standard descent: from the top, take a step of 2^k when
    // the sum it covers still lies at or below the target, so that the final position has prefix sum
    // <= target and the next edge covers it; the 0-based edge index is that 1-based position.
    int find(std::int64_t target) const {
        const int m = static_cast<int>(weight.size());
        int position = 0;
        for (int step = highBit; step > 0; step >>= 1) {
            const int next = position + step;
            if (next <= m && tree[static_cast<std::size_t>(next)] <= target) {
                position = next;
                target -= tree[static_cast<std::size_t>(next)];
            }
        }
        return position;
    }

private:
    std::vector<std::int64_t> tree, initialTree;      // 1-based Fenwick sums
    std::vector<std::int64_t> weight, initialWeight;  // per edge, 0 once out
    std::int64_t sum = 0, initialSum = 0;
    int highBit = 0;  // the largest power of two <= m
};

}  // namespace tarnwick
