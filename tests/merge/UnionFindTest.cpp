/*
 * Tests a union-find over elements 0..n-1 by reading its parent and size arrays directly, so each
 * case fixes which root wins and not only which elements share a set. init gives singletons, unite
 * joins by set size and keeps the first argument's root on ties, find compresses the path it walks
 * while the const rootOf leaves it untouched, and copies and assignments change apart.
 */
#include "merge/UnionFind.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;

namespace {

TEST(UnionFind, InitMakesSingletons) {
    UnionFind sets;
    sets.init(6);
    EXPECT_EQ(sets.getParent(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(sets.getSetSize(), std::vector<int>(6, 1));
    EXPECT_EQ(sets.getComponentCount(), 6);
    EXPECT_EQ(sets.getElementCount(), 6);
}

TEST(UnionFind, UniteBySizeKeepsFirstRootOnTies) {
    UnionFind sets;
    sets.init(6);
    sets.unite(2, 3);
    EXPECT_EQ(sets.find(3), 2) << "equal sizes: the first argument's root stays";
    sets.unite(3, 2);
    EXPECT_EQ(sets.getComponentCount(), 5) << "uniting one set with itself changes nothing";

    // {2,3} has size 2 and {4} has size 1, so 4 goes under root 2 although it is the first
    // argument.
    sets.unite(4, 3);
    EXPECT_EQ(sets.find(4), 2) << "the larger set's root wins whatever the argument order";
    EXPECT_EQ(sets.getSetSize()[2], 3);
    EXPECT_EQ(sets.getComponentCount(), 4);

    // 5 and 1 are singletons, so the tie rule makes 5 the root of {1,5}; uniting that size-2 set
    // with the size-3 set under 2 puts 5 beneath 2, leaving {0} and one set of 5.
    sets.unite(5, 1);
    sets.unite(1, 4);
    EXPECT_EQ(sets.find(5), 2);
    EXPECT_EQ(sets.getSetSize()[2], 5);
    EXPECT_EQ(sets.getComponentCount(), 2);
    EXPECT_EQ(sets.find(0), 0);
}

TEST(UnionFind, FindCompressesTheWholePath) {
    UnionFind sets;
    sets.init(8);
    // Build the chain 7 -> 5 -> 1: {1,2} and {5,6} under roots 1 and 5, {5,6,7} and {1,2} under 1.
    sets.unite(1, 2);
    sets.unite(5, 6);
    sets.unite(5, 7);
    sets.unite(1, 3);
    sets.unite(1, 4);
    sets.unite(1, 5);
    ASSERT_EQ(sets.getParent()[7], 5);
    ASSERT_EQ(sets.getParent()[5], 1);
    // The read-only walk finds the same root and leaves the path as it was.
    const UnionFind& readOnly = sets;
    EXPECT_EQ(readOnly.rootOf(7), 1);
    EXPECT_EQ(readOnly.rootOf(0), 0);
    EXPECT_EQ(sets.getParent()[7], 5);
    EXPECT_EQ(sets.find(7), 1);
    EXPECT_EQ(sets.getParent()[7], 1);
    EXPECT_EQ(sets.getParent()[5], 1);
    EXPECT_EQ(sets.getParent()[6], 5) << "elements off the path keep their parent";
}

TEST(UnionFind, CopiesAreIndependent) {
    UnionFind a;
    a.init(5);
    a.unite(1, 2);

    UnionFind copied(a);
    copied.unite(3, 4);

    UnionFind assigned;
    assigned.init(5);
    assigned = a;
    assigned.unite(2, 4);
    const UnionFind& alias = assigned;
    // Self-assignment through a const reference must leave assigned unchanged.
    assigned = alias;

    EXPECT_EQ(a.getParent(), (std::vector<int>{0, 1, 1, 3, 4}));
    EXPECT_EQ(a.getComponentCount(), 4);
    EXPECT_EQ(copied.getComponentCount(), 3);
    EXPECT_EQ(assigned.find(4), 1);
    EXPECT_EQ(assigned.getComponentCount(), 3);
}

}  // namespace
