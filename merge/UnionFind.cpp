// A merge process copies its union-find wholesale whenever Split-Turnip splits a trajectory, so the
// structure is two flat vectors and nothing else: copying it is two memcpy-like vector assignments into
// storage of the same size.

#include "merge/UnionFind.h"

#include <algorithm>
#include <numeric>

namespace tarnwick {

void UnionFind::init(int n) {
    parent.resize(static_cast<std::size_t>(n));
    setSize.resize(static_cast<std::size_t>(n));
    elementCount = n;
    reset();
}

void UnionFind::reset() {
    std::iota(parent.begin(), parent.end(), 0);
    std::fill(setSize.begin(), setSize.end(), 1);
    componentCount = elementCount;
}

void UnionFind::unite(int a, int b) {
    const int ra = find(a);
    const int rb = find(b);
    if (ra != rb) uniteRoots(ra, rb);
}

// Union by size keeps every tree O(log n) deep even without compression. On equal sizes a's root
// survives, so the roots are a function of the sequence of unites alone, whatever finds come between.
int UnionFind::uniteRoots(int rootA, int rootB) {
    const std::size_t ia = static_cast<std::size_t>(rootA);
    const std::size_t ib = static_cast<std::size_t>(rootB);
    --componentCount;
    if (setSize[ia] < setSize[ib]) {
        parent[ia] = rootB;
        setSize[ib] += setSize[ia];
        return rootB;
    }
    parent[ib] = rootA;
    setSize[ia] += setSize[ib];
    return rootA;
}

}  // namespace tarnwick
