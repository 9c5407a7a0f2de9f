// The merge process of both kernels on hand-set birth orders: what each birth reports as made
// internal, the outcome of each birth, the stage rates (exact fixed-point totals for the incidence
// lists, running differences for the full scan), and independence of copies and resets (Split-Turnip
// copies a trajectory's process in the middle of its life).

#include "merge/MergeProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

const std::vector<MergeKernel> kKernels{MergeKernel::IncidenceLists, MergeKernel::FullScan};

std::string name(MergeKernel kernel) { return kernel == MergeKernel::IncidenceLists ? "incidence lists" : "full scan"; }

std::shared_ptr<const MergeNetwork> network(int n, const std::vector<std::pair<int, int>>& edges,
                                            const std::vector<double>& p, const std::vector<int>& terminals,
                                            MergeKernel kernel) {
    // lambda = -ln(1 - p), born before time 1 with probability p.
    std::vector<double> rates;
    for (double pe : p) rates.push_back(-std::log1p(-pe));
    return std::make_shared<const MergeNetwork>(n, edges, rates, terminals, kernel);
}

struct Reported {
    Birth birth;
    std::vector<int> internal;  // sorted
};

Reported birth(MergeProcess& process, int e) {
    Reported r{Birth::Skipped, {}};
    r.birth = process.birth(e, [&r](int edge) { r.internal.push_back(edge); });
    std::sort(r.internal.begin(), r.internal.end());
    return r;
}

double rateOf(const MergeProcess& process, const std::vector<int>& edges) {
    double sum = 0.0;
    for (int e : edges) sum += process.network().rate(e);
    return sum;
}

TEST(MergeProcessTest, BirthsReportTheEdgesTheyMakeInternal) {
    // 0: loop at 2, 1: (1,2), 2: (2,1) parallel, 3: (2,3), 4: loop at 4, 5: (3,4), 6: (1,3), 7: (1,4).
    // Rates many orders of magnitude apart: the small ones must still leave exactly.
    const std::vector<std::pair<int, int>> edges{{2, 2}, {1, 2}, {2, 1}, {2, 3}, {4, 4}, {3, 4}, {1, 3}, {1, 4}};
    const std::vector<double> p{0.4, 1 - 1e-13, 1e-12, 0.86, 3e-13, 0.999, 0.2, 0.7};
    for (MergeKernel kernel : kKernels) {
        SCOPED_TRACE(name(kernel));
        // Terminals 1 and 5: node 5 has no edge, so the terminals never join and every edge is used.
        MergeProcess process(network(5, edges, p, {1, 5}, kernel));
        const double total = rateOf(process, {0, 1, 2, 3, 4, 5, 6, 7});
        const double tol = 1e-15 * total;
        EXPECT_NEAR(process.currentRate(), total, tol);

        // A self-loop born first: the other self-loop is reported, the born one is not.
        Reported r = birth(process, 0);
        EXPECT_EQ(r.birth, Birth::Merged);
        EXPECT_EQ(r.internal, std::vector<int>{4});
        EXPECT_NEAR(process.currentRate(), rateOf(process, {1, 2, 3, 5, 6, 7}), tol);
        EXPECT_TRUE(process.isInternal(0));
        EXPECT_TRUE(process.isInternal(4));
        EXPECT_EQ(birth(process, 4).birth, Birth::Skipped);

        EXPECT_EQ(birth(process, 1).internal, std::vector<int>{2});  // the parallel edge leaves with it
        EXPECT_EQ(birth(process, 2).birth, Birth::Skipped);
        EXPECT_EQ(birth(process, 5).internal, std::vector<int>{});  // {3,4} apart from {1,2}
        EXPECT_NEAR(process.currentRate(), rateOf(process, {3, 6, 7}), tol);
        EXPECT_EQ(birth(process, 3).internal, (std::vector<int>{6, 7}));
        EXPECT_NEAR(process.currentRate(), 0.0, tol);
        if (kernel == MergeKernel::IncidenceLists) {
            EXPECT_EQ(process.currentRate(), 0.0) << "fixed point: exactly nothing left";
        }
        for (int e = 0; e < 8; ++e) EXPECT_TRUE(process.isInternal(e)) << e;
    }
}

TEST(MergeProcessTest, TerminalCountsDecideTheJoin) {
    // A path 1-2-3-4 with terminals 1, 3 and 3 again (a repeated entry counts once per entry, so the
    // component of 3 holds two of the three) and 4 absent.
    const std::vector<std::pair<int, int>> edges{{1, 2}, {2, 3}, {3, 4}};
    for (MergeKernel kernel : kKernels) {
        SCOPED_TRACE(name(kernel));
        MergeProcess process(network(4, edges, {0.5, 0.5, 0.5}, {1, 3, 3}, kernel));
        EXPECT_FALSE(process.network().joinedFromStart());
        EXPECT_EQ(process.birth(2), Birth::Merged);
        EXPECT_EQ(process.birth(0), Birth::Merged);
        EXPECT_EQ(process.birth(1), Birth::Joined);
        process.reset();
        EXPECT_EQ(process.birth(1), Birth::Merged);
        EXPECT_EQ(process.birth(0), Birth::Joined);

        EXPECT_TRUE(network(4, edges, {0.5, 0.5, 0.5}, {2, 2}, kernel)->joinedFromStart());
    }
}

TEST(MergeProcessTest, ResetAndCopiesStartOrContinueIndependently) {
    // A 4-cycle with a chord; terminals 1 and 5 (isolated) so that no birth joins them.
    const std::vector<std::pair<int, int>> edges{{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 3}};
    const std::vector<double> p{0.1, 0.2, 0.3, 0.4, 0.5};
    for (MergeKernel kernel : kKernels) {
        SCOPED_TRACE(name(kernel));
        MergeProcess process(network(5, edges, p, {1, 5}, kernel));
        const double tol = 1e-15;
        birth(process, 4);  // {1,3}

        MergeProcess copy = process;
        EXPECT_EQ(birth(copy, 0).internal, std::vector<int>{1});     // {1,2,3}: (2,3) leaves
        EXPECT_EQ(birth(process, 2).internal, std::vector<int>{3});  // the original: {1,3,4}, (4,1) leaves
        EXPECT_NEAR(copy.currentRate(), rateOf(copy, {2, 3}), tol);
        EXPECT_NEAR(process.currentRate(), rateOf(process, {0, 1}), tol);
        EXPECT_FALSE(process.isInternal(1));
        EXPECT_FALSE(copy.isInternal(3));
        EXPECT_NE(copy.components().getParent(), process.components().getParent());

        // Assignment into an existing process, then each goes on alone.
        copy = process;
        EXPECT_EQ(birth(copy, 0).internal, std::vector<int>{1});
        EXPECT_FALSE(process.isInternal(1));

        // After reset the same births give the same reports as in a fresh process.
        process.reset();
        EXPECT_NEAR(process.currentRate(), rateOf(process, {0, 1, 2, 3, 4}), tol);
        EXPECT_EQ(birth(process, 0).internal, std::vector<int>{});
        EXPECT_EQ(birth(process, 1).internal, std::vector<int>{4});
        EXPECT_NEAR(process.currentRate(), rateOf(process, {2, 3}), tol);
    }
}

TEST(MergeNetworkTest, RefusesWhatNoProcessCanRun) {
    const std::vector<int> two{1, 2};
    const std::vector<std::pair<int, int>> edge{{1, 2}};
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(MergeNetwork(2, {{1, 3}}, {0.5}, two), std::invalid_argument);
    EXPECT_THROW(MergeNetwork(2, {{0, 2}}, {0.5}, two), std::invalid_argument);
    EXPECT_THROW(MergeNetwork(2, edge, {0.5}, {1, 5}), std::invalid_argument);
    EXPECT_THROW(MergeNetwork(2, edge, {0.5, 0.5}, two), std::invalid_argument);
    // An infinite rate (p = 1) would give not-a-number birth times; such edges are contracted first.
    EXPECT_THROW(MergeNetwork(2, edge, {inf}, two), std::invalid_argument);
    EXPECT_THROW(MergeNetwork(2, edge, {std::nan("")}, two), std::invalid_argument);
    EXPECT_THROW(MergeNetwork(2, edge, {-0.5}, two), std::invalid_argument);
    EXPECT_NO_THROW(MergeNetwork(2, edge, {0.0}, two));
}

}  // namespace
