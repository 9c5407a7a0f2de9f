#pragma once
// A birth order drawn the direct way, from birth times: every edge that can be born (fixed-point rate
// r_e > 0) gets Y_e ~ Exp(r_e unit), and the edges are taken in increasing Y_e up to the birth that joins
// the terminals. Births of edges that are internal by then change nothing; the others are the merges,
// whose sequence has the law of the race that RateTree draws (memorylessness: whatever has been born,
// the next merging birth is edge e with probability r_e / the total rate still crossing).
//
// What the direct way buys is a sample that does not need its stage rates. Only a union-find runs here
// (no incidence lists, no Fenwick tree), and it yields, besides the order, a lower bound L_i on every
// stage rate Lambda_i (the total rate of the edges still crossing after i merges) from two counts alone:
//
//   * the contracted graph on the c_i components of the state is a graph on c_i nodes with as many
//     components as G+ has (g; G+ the graph of the edges with r_e > 0), so it has at least c_i - g
//     crossing edges:                                     Lambda_i >= lambda_min (c_i - g);
//   * summing the crossing rate around every component counts every crossing edge twice. A component
//     that is one node v has all its non-loop edges crossing (a born one would have merged it), w_v in
//     all; any other component C is connected in G+ and, unless it is a whole component of G+ (at most g
//     of them), has an edge of rate >= lambda_min leaving it:
//                               Lambda_i >= (sum over singletons of w_v + lambda_min (c_i - s_i - g)+) / 2,
//     s_i the number of singletons.
//
// With L_i <= Lambda_i for every stage, T_k = sum_i E_i / Lambda_i is stochastically below
// S = sum_i E_i / L_i, so P(T_k > 1 | order) <= P(S > 1) <= exp(-theta - sum_i ln(1 - theta / L_i)) for
// any 0 <= theta < min L_i (Chernoff). On a large network that joins its terminals while most of it is
// still in pieces, this bound is astronomically small in almost every order, and a sample that only
// needs to know that (the cut variate's window, CutVariate.h) ends here.
//
// The bound is only claimed for the incidence-list kernel, whose stage rates are exact sums of the
// fixed-point rates; the full-scan kernel's running double total may drift below them by rounding.

#include "merge/MergeNetwork.h"
#include "merge/UnionFind.h"
#include "tools/SimTools.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tarnwick {

class BirthOrder {
public:
    BirthOrder() = default;
    explicit BirthOrder(std::shared_ptr<const MergeNetwork> network);

    // Draws a birth time for every edge that can be born (two engine outputs each, in edge order, so
    // the stream's use does not depend on the order drawn) and takes the births in time order until
    // the terminals join or no edge is left.
    void draw(SimTools& random);

    // The births taken, in order: the last one joined the terminals where joined().
    const std::vector<int>& births() const { return taken; }
    bool joined() const { return joinedTerminals; }
    // The stages of the order: merges up to and including the joining one (the stage rates a merge
    // process would give for it number as many).
    std::size_t stageCount() const { return lower.size(); }
    // L_i per stage, in the stage rates' units (below every rate the merge process gives the order).
    const std::vector<double>& stageLowerBounds() const { return lower; }
    // ln of an upper bound on P(T_k > 1 | order), the probability that the terminals are still apart at
    // time 1 given this order; 0 (no bound) where the terminals never join, where the kernel's stage
    // rates are not exact sums, or where the bound exceeds 1.
    double logTailBound() const;

private:
    struct Layout {
        std::vector<int> bornable;              // the edges with r_e > 0, in edge order
        std::vector<double> bornRate;           // their rates, r_e unit
        std::vector<std::int64_t> singletonRate;  // per node id: w_v in fixed point
        std::int64_t singletonTotal = 0;        // sum of w_v: every node a singleton
        std::int64_t minimumRate = 0;           // lambda_min in fixed point
        double referenceRate = 0.0;             // the mean rate of the bornable edges
        int components = 0;                     // g: components of G+ over the node ids 1..n
        bool exactSums = false;                 // the kernel's stage rates are exact fixed-point sums
    };

    std::shared_ptr<const MergeNetwork> net;
    std::shared_ptr<const Layout> layout;
    // Per bornable edge: its birth time and bucket; then the (time, edge) pairs by bucket.
    std::vector<double> drawn;
    std::vector<std::uint32_t> bucketOf;
    std::vector<std::uint32_t> bucketStart, fill;
    std::vector<std::pair<double, int>> times;
    UnionFind sets;
    std::vector<int> terminalCount;
    std::vector<int> taken;
    std::vector<double> lower;
    bool joinedTerminals = false;
};

}  // namespace tarnwick
