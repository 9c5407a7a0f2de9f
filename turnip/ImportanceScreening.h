#pragma once
// The screening of edges for their Birnbaum importance I_e = P(e critical), from Turnip samples of the
// network itself.
//
// In the last stage of a sample the state is the one before the joining birth: the terminals lie in
// exactly two components, and an edge still crossing between those two is critical (its working alone
// would join them) and failed. The chance of being in that stage at time 1 is
//   tail(all stages) - tail(all but the last),
// so the sample's score of such an edge is that difference, and its mean is P(e failed, critical, in
// the last stage) <= q_e I_e. Divided by q_e it is a lower bound of I_e that leaves out the earlier
// stages, which weigh little where the terminals are rarely apart; the screening ranks by it. Edges that
// never fail have no such score (they are contracted): the importance's run screens them otherwise.

#include "tarnwick/Kernels.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include <cstddef>
#include <vector>

namespace tarnwick {

// An observed sampler (parallel/SampleRun.h) on a network prepared without reduction, whose edges are
// the graph's edges that can both fail and work, in order: a sample is the Turnip's, and the
// observation sums each edge's score over the block's samples.
class ScreeningSampler {
public:
    using Observation = std::vector<double>;
    ScreeningSampler(const PreparedNetwork& network, Kernels kernels);
    double sample(SimTools& random);
    Observation newObservation() const { return Observation(edgeCount, 0.0); }
    void observe(Observation& sums) const;

private:
    Turnip::Sampler turnip;
    TailKernel tail;
    bool separable;
    std::size_t edgeCount;
    double lastStage = 0.0;  // of the latest sample
    std::vector<double> prefix;
};

}  // namespace tarnwick
