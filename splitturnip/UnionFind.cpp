// The components of one Split-Turnip trajectory. Every trajectory of a population owns one of these
// and the population is copied wholesale on every split, so the structure is two flat vectors and
// nothing else: copying it is two memcpy-like vector assignments into storage of the same size.

#include "splitturnip/UnionFind.h"

#include <numeric>

void UnionFind::init(int n) {
    parent.resize(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    setSize.assign(static_cast<std::size_t>(n), 1);
    componentCount = n;
    elementCount = n;
}

// Two passes: the first finds the root, the second points every element of the path straight at it.
// Unlike path halving this flattens the whole path at once, so a second find on any of its elements
// costs one step.
int UnionFind::find(int x) {
    int root = x;
    while (parent[static_cast<std::size_t>(root)] != root) root = parent[static_cast<std::size_t>(root)];
    while (x != root) {
        const int next = parent[static_cast<std::size_t>(x)];
        parent[static_cast<std::size_t>(x)] = root;
        x = next;
    }
    return root;
}

// Union by size keeps every tree O(log n) deep even without compression. On equal sizes a's root
// survives, so the roots are a function of the sequence of unites alone, whatever finds come between.
void UnionFind::unite(int a, int b) {
    const int ra = find(a);
    const int rb = find(b);
    if (ra == rb) return;
    const std::size_t ia = static_cast<std::size_t>(ra);
    const std::size_t ib = static_cast<std::size_t>(rb);
    if (setSize[ia] < setSize[ib]) {
        parent[ia] = rb;
        setSize[ib] += setSize[ia];
    } else {
        parent[ib] = ra;
        setSize[ia] += setSize[ib];
    }
    --componentCount;
}
