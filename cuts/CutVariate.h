#pragma once
// The small-cut control variate of the Turnip: the read-only data of a run, shared by every copy of
// the sampler.
//
// Along one birth order, tau_C is the merge at which the first edge of a cut C = delta(S) is born.
// Until then every component lies inside S or inside its complement, so that birth always joins two
// components: tau_C is read off the path, tau_C <= k (k: the merge that joins the terminals), and C has
// failed at time 1 exactly when T_(tau_C) > 1, T_j the time of merge j. With tau* = max over the family
// of tau_C, {some cut of the family has failed at time 1} = {T_(tau*) > 1}, and since tau* <= k,
//   U = P(T_k > 1) = P(union of F_C) + E[ P(T_(tau*) <= 1 < T_k | order) ].
// A sample is therefore Z = P(union of F_C) + P(T_(tau*) <= 1 < T_k | order): unbiased whatever the
// family holds, with the first term exact and only the second sampled. The second term is computed as a
// window probability from positive terms (SampledTail.h), never as a difference of two close tails.
//
// Most windows are negligible, and computing one costs far more than the birth order it comes from
// (about max rate x stages steps). So the window W is first bounded in O(k), W <= b
// (hypoexponentialWindowLogBound, Chernoff), and computed only by Russian roulette: with probability
// p >= min(1, b / c), c = kWindowShare rho, it is computed and the sample adds W / p, otherwise 0;
// rho is the remainder's scale (below), a first-order value of R = U - P(union).
// The skip is randomised, not a truncation, and nothing is lost:
//   E[added | order] = p (W / p) = W,   so E[Z] = P(union) + E[W] = U exactly;
//   E[added^2 | order] = W^2 / p <= W^2 c / b <= c W   where p < 1 (W <= b), W^2 where p = 1,
// so the roulette adds at most c E[W] = kWindowShare rho R to the variance of a sample: about
// kWindowShare R^2, a relative variance of the remainder's own estimate of about kWindowShare per
// sample, and kWindowShare (R / U)^2 of the whole estimate's. (Tied to P(union) instead, c would add
// P(union) / R times more: harmless for U, but the remainder itself would be drowned.) The cost is a
// window for a fraction E[min(1, b / c)] of the samples, on a large grid almost none: typical orders
// join the terminals while thousands of edges still cross, and their windows are below 1e-1000.
//
// The remainder U - P(union) is carried by rare orders (those that leave a cut outside the family
// for last), so a run of a few thousand samples may see none of them, every sample then equals
// P(union), and their spread says nothing of the remainder. The family search therefore also sums the
// failure probabilities of the cuts it found beyond the family (the next layer of weights, and cuts
// the caps or the union budget left out): remainderScale, a first-order value of U - P(union) that the
// run's standard error takes in while its samples have not resolved the remainder (Estimate.h).

#include "cuts/CutFamily.h"
#include "cuts/CutUnion.h"
#include "tarnwick/CutVariate.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Tally.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

class CutVariate {
public:
    // c / remainderScale() of the roulette: a window is computed where its bound passes this share of
    // the remainder's scale (or, below, with probability bound / c).
    static constexpr double kWindowShare = 0.1;

    // The family of a prepared network that needs sampling (any other gets an empty family).
    // plannedSamples > 0 sizes the set-up to the run that will use it (the family's cost below); 0, or
    // a margin given in the settings, takes the whole family up to the margin, its union within the
    // settings' budget.
    // A stop ends the search and the union early (the family found so far, or none, is used).
    CutVariate(const PreparedNetwork& network, const CutVariateSettings& settings, double plannedSamples = 0.0,
               const StopToken& stop = StopToken());
    // A family given by the caller (any cuts delta(S) of the network's graph, e.g. a thinned one):
    // the estimate stays unbiased whatever it holds.
    CutVariate(const PreparedNetwork& network, std::vector<Cut> cuts,
               std::size_t unionBudget = CutVariateSettings().unionBudget);

    // Cost figures of the set-up, in nanoseconds of this machine class's time: per unit of the
    // family search's and of the union's work, and per edge of one plain sample (the merge process and
    // its tail, measured on grids and the dodecahedron: 150 to 210; large grids, out of cache, more).
    // Only their ratios matter: they turn deterministic work counts into shares of the planned run.
    static constexpr double kSearchUnitCost = 25.0;
    static constexpr double kUnionUnitCost = 100.0;
    static constexpr double kPlainEdgeCost = 150.0;
    // The family search's share of the planned plain run, and the most the whole set-up may cost
    // relative to it.
    static constexpr double kSearchShare = 0.05;
    static constexpr double kSetUpCap = 1.0;

    // Cuts in use (the family after any cut-back for the exact union).
    std::size_t size() const { return used; }
    // The set-up's cost in units of the planned plain run (search and union, failed attempts
    // included); 0 where no plan was given.
    double setUpShare() const { return setUpCost; }
    double unionProbability() const { return unionValue; }
    // Whether samples should use the family: not where, to first order, it leaves at least as much
    // as it holds (remainderScale() >= P(union)). There its windows are most of every sample, cost
    // more than the plain tail, and reduce little of the variance, so the samples are plain Turnip's.
    // A family given by the caller is always used.
    bool useful() const { return used > 0 && (given || remainder < unionValue); }
    // Sum of exp(-w(C)) over the cuts found but not in use: a first-order value of the remainder
    // U - P(union) (never below the failure probability of one cut at the family's weight limit).
    double remainderScale() const { return remainder; }
    const CutFamily& family() const { return cutFamily; }
    // Indices of the cuts in use that contain edge e.
    const int* cutsOfBegin(int e) const { return cutIds.data() + offsets[static_cast<std::size_t>(e)]; }
    const int* cutsOfEnd(int e) const { return cutIds.data() + offsets[static_cast<std::size_t>(e) + 1]; }

private:
    void index(const PreparedNetwork& network, std::size_t unionBudget);
    void choosePrefix(const PreparedNetwork& network, std::size_t unionBudget, double plannedCost,
                      const StopToken& stop);
    void remainderBeyond(std::size_t count);
    void buildIndex(const PreparedNetwork& network);

    CutFamily cutFamily;
    std::size_t used = 0;
    double unionValue = 0.0;
    double remainder = 0.0;
    double setUpCost = 0.0;
    bool given = false;
    std::vector<std::size_t> offsets;  // per edge, into cutIds (compressed rows)
    std::vector<int> cutIds;
};

}  // namespace tarnwick
