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
    void remove(int e);
    // The edge e with prefix(e) <= target < prefix(e) + r_e, prefix(e) the weight of the edges before
    // it; target must lie in [0, total()).
    int find(std::int64_t target) const;

private:
    std::vector<std::int64_t> tree, initialTree;      // 1-based Fenwick sums
    std::vector<std::int64_t> weight, initialWeight;  // per edge, 0 once out
    std::int64_t sum = 0, initialSum = 0;
    int highBit = 0;                                  // the largest power of two <= m
};
