// CrossingEdges driven by a plain union-find of the test's own: which edges each birth reports as made
// internal, the exact fixed-point totals, and independence of copies (Split-Turnip copies a trajectory's
// structure in the middle of a process).

#include "network/CrossingEdges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// A merge process over CrossingEdges, with union by index so that the new root is predictable.
struct Process {
    CrossingEdges crossing;
    std::vector<int> parent;

    Process(const std::vector<std::pair<int, int>>& edges, const std::vector<double>& rates, int n)
        : parent(static_cast<std::size_t>(n) + 1) {
        crossing.build(edges, rates, n);
        std::iota(parent.begin(), parent.end(), 0);
    }
    int find(int x) {
        while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)];
        return x;
    }
    // The edges that the birth of `born` reports, sorted.
    std::vector<int> birth(int born, const std::pair<int, int>& edge) {
        const int a = find(edge.first), b = find(edge.second);
        const int root = std::min(a, b);
        parent[static_cast<std::size_t>(std::max(a, b))] = root;
        std::vector<int> reported;
        crossing.recordBirth(born, a, b, root, [this](int x) { return find(x); },
                             [&reported](int e) { reported.push_back(e); });
        std::sort(reported.begin(), reported.end());
        return reported;
    }
};

TEST(CrossingEdgesTest, BirthsReportTheEdgesTheyMakeInternal) {
    // 0: loop at 2, 1: (1,2), 2: (2,1) parallel, 3: (2,3), 4: loop at 4, 5: (3,4), 6: (1,3), 7: (1,4)
    const std::vector<std::pair<int, int>> edges{{2, 2}, {1, 2}, {2, 1}, {2, 3}, {4, 4}, {3, 4}, {1, 3}, {1, 4}};
    // Rates 14 orders of magnitude apart: the small ones must still leave exactly.
    const std::vector<double> rates{0.5, 30.0, 1e-12, 2.0, 3e-13, 7.0, 0.25, 1.5};
    Process p(edges, rates, 4);
    const double total = std::accumulate(rates.begin(), rates.end(), 0.0);
    EXPECT_NEAR(p.crossing.currentRate(), total, 1e-15 * total);

    // A self-loop born first: the other self-loop is reported, the born one is not.
    EXPECT_EQ(p.birth(0, edges[0]), std::vector<int>{4});
    EXPECT_NEAR(p.crossing.currentRate(), total - 0.5 - 3e-13, 1e-15 * total);
    EXPECT_TRUE(p.crossing.isInternal(0));
    EXPECT_TRUE(p.crossing.isInternal(4));

    EXPECT_EQ(p.birth(1, edges[1]), std::vector<int>{2});  // the parallel edge leaves with it
    EXPECT_EQ(p.birth(5, edges[5]), std::vector<int>{});   // {3,4} apart from {1,2}
    EXPECT_NEAR(p.crossing.currentRate(), 2.0 + 0.25 + 1.5, 1e-15 * total);
    EXPECT_EQ(p.birth(3, edges[3]), (std::vector<int>{6, 7}));
    EXPECT_EQ(p.crossing.currentFixed(), 0);
    EXPECT_EQ(p.crossing.currentRate(), 0.0);
    for (int e = 0; e < p.crossing.edgeCount(); ++e) EXPECT_TRUE(p.crossing.isInternal(e)) << e;
}

TEST(CrossingEdgesTest, ResetAndCopiesStartOrContinueIndependently) {
    // A 4-cycle with a chord.
    const std::vector<std::pair<int, int>> edges{{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}};
    const std::vector<double> rates{1.0, 2.0, 3.0, 4.0, 5.0};
    Process p(edges, rates, 4);
    p.birth(4, edges[4]);  // {1,3}

    Process copy = p;
    EXPECT_EQ(copy.birth(0, edges[0]), std::vector<int>{1});  // {1,2,3}: (2,3) leaves
    EXPECT_EQ(p.birth(2, edges[2]), std::vector<int>{3});     // the original: {1,3,4}, (4,1) leaves
    EXPECT_NEAR(copy.crossing.currentRate(), 3.0 + 4.0, 1e-14);
    EXPECT_NEAR(p.crossing.currentRate(), 1.0 + 2.0, 1e-14);
    EXPECT_FALSE(p.crossing.isInternal(1));
    EXPECT_FALSE(copy.crossing.isInternal(3));

    // After reset the same births give the same reports as in a fresh structure.
    p.crossing.reset();
    std::iota(p.parent.begin(), p.parent.end(), 0);
    EXPECT_NEAR(p.crossing.currentRate(), 15.0, 1e-14);
    EXPECT_EQ(p.birth(0, edges[0]), std::vector<int>{});
    EXPECT_EQ(p.birth(1, edges[1]), std::vector<int>{4});
    EXPECT_NEAR(p.crossing.currentRate(), 3.0 + 4.0, 1e-14);
}

}  // namespace
