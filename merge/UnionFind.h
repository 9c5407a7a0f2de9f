#pragma once
// Disjoint sets over the elements 0..elementCount-1, union by set size with full path compression. The
// one union-find of the library: every merge process owns one, and the preparation step uses one to
// contract edges and to find components.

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
