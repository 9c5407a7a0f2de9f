#pragma once
// Disjoint sets over the elements 0..elementCount-1, union by set size with full path compression.

#include <vector>

class UnionFind {
public:
    UnionFind() = default;
    // Singletons 0..n-1. Called once, on a default-constructed object.
    void init(int n);
    int find(int x);
    // Merges the sets of a and b; the root of the larger set stays root, on equal sizes a's root does.
    void unite(int a, int b);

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
