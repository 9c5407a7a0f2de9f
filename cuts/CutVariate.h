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

#include "cuts/CutFamily.h"
#include "cuts/CutUnion.h"
#include "tarnwick/CutVariate.h"
#include "tarnwick/NetworkPreparation.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

class CutVariate {
public:
    // The family of a prepared network that needs sampling (any other gets an empty family).
    CutVariate(const PreparedNetwork& network, const CutVariateSettings& settings);
    // A family given by the caller (any cuts delta(S) of the network's graph, e.g. a thinned one):
    // the estimate stays unbiased whatever it holds.
    CutVariate(const PreparedNetwork& network, std::vector<Cut> cuts,
               std::size_t unionBudget = CutVariateSettings().unionBudget);

    // Cuts in use (the family after any cut-back for the exact union).
    std::size_t size() const { return used; }
    double unionProbability() const { return unionValue; }
    const CutFamily& family() const { return cutFamily; }
    // Indices of the cuts in use that contain edge e.
    const int* cutsOfBegin(int e) const { return cutIds.data() + offsets[static_cast<std::size_t>(e)]; }
    const int* cutsOfEnd(int e) const { return cutIds.data() + offsets[static_cast<std::size_t>(e) + 1]; }

private:
    void index(const PreparedNetwork& network, std::size_t unionBudget);

    CutFamily cutFamily;
    std::size_t used = 0;
    double unionValue = 0.0;
    std::vector<std::size_t> offsets;  // per edge, into cutIds (compressed rows)
    std::vector<int> cutIds;
};

}  // namespace tarnwick
