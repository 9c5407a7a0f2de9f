#pragma once
// Disjoint sets over the elements 0..elementCount-1, union by set size with full path compression. Every
// merge process owns one, the preparation step uses one to contract edges and to find components, and
// the importance screening reads a process's sets through rootOf(). The cut union keeps a small one of
// its own (cuts/CutUnion.cpp: path halving over the indices of its events), which it builds and drops
// within one call.

#include <vector>

namespace tarnwick {

class UnionFind {
public:
    UnionFind() = default;
    // Singletons 0..n-1. Called once, on a default-constructed object.
    void init(int n);
    // Back to singletons without giving up the storage.
    void reset();
    int find(int x) {
        // Two passes: the first finds the root, the second points every element of the path straight at
        // it. Unlike path halving this flattens the whole path at once, so a second find on any of its
        // elements costs one step. Inline: the merge processes call it in their innermost loops.
        int root = x;
        while (parent[static_cast<std::size_t>(root)] != root) root = parent[static_cast<std::size_t>(root)];
        while (x != root) {
            const int next = parent[static_cast<std::size_t>(x)];
            parent[static_cast<std::size_t>(x)] = root;
            x = next;
        }
        return root;
    }
    // The root of x without compressing the path, for a reader that holds the sets read-only (a merge
    // process as its last sample left it).
    int rootOf(int x) const {
        while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)];
        return x;
    }
    // Merges the sets of a and b; the root of the larger set stays root, on equal sizes a's root does.
    void unite(int a, int b);
    // The same for two distinct roots; returns the root of the union.
    int uniteRoots(int rootA, int rootB);

    int getComponentCount() const { return componentCount; }
    int getElementCount() const { return elementCount; }
    const std::vector<int>& getParent() const { return parent; }
    const std::vector<int>& getSetSize() const { return setSize; }

    // Copy and assignment are the vectors' own: a deep copy, and an assignment between sets of equal
    // size writes into the storage the target already owns.

private:
    std::vector<int> parent;
    int componentCount = -1;
    std::vector<int> setSize;
    int elementCount = -1;
};

}  // namespace tarnwick
