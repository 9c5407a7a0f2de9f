#pragma once
// Lomonosov's Turnip (algorithm 1). Every edge is born at an exponential time of rate
// lambda = -ln(1 - p), so it is born before time 1 with probability p. Given the order of the births,
// the time until the terminals join is a sum of independent exponential stages whose rates follow from
// the order alone; a sample is the probability that this sum exceeds 1, and its mean over many birth
// orders estimates the unreliability without bias.

#include "cuts/CutVariate.h"
#include "tarnwick/Kernels.h"
#include "merge/BirthOrder.h"
#include "merge/MergeProcess.h"
#include "merge/RateTree.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/SimTools.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

class Turnip {
public:
    // The working state of one stream of samples on one prepared network: one merge process, the race
    // of the crossing edges and the stage-rate buffer. The network's read-only part is shared with every
    // copy, so a copy per thread costs only the per-process arrays.
    //
    // A sample draws its birth order one birth at a time (RateTree): the next edge born among those
    // still crossing is chosen with probability proportional to its rate, which is the law of the order
    // that m exponential birth times and a sort give, restricted to the births that change the state;
    // the births stop when the terminals join. The stage rates, and so the samples, have the same
    // distribution as with all m birth times drawn and sorted, at a fraction of the draws.
    //
    // On networks of CutVariateSettings::birthTimesFromEdges edges or more, the cut variate's samples
    // draw the same law the other way, from m birth times (BirthOrder): a union-find alone then gives
    // the order and a bound on its window, which on a large network settles almost every sample
    // without a stage rate; the merge process replays the order only for the samples that need their
    // rates. On smaller ones most samples need their rates, and the race is the cheaper way to them.
    class Sampler {
    public:
        // Plain samples: each is P(T_k > 1 | order).
        Sampler(const PreparedNetwork& network, Kernels kernels);
        // Samples as the settings ask: with the cut variate (their default), each is
        // P(union of F_C) + P(T_(tau*) <= 1 < T_k | order) (CutVariate.h). The family is found and its
        // union computed here, once; copies share them. plannedSamples sizes the set-up to the run
        // (CutVariate).
        Sampler(const PreparedNetwork& network, Kernels kernels, const CutVariateSettings& settings,
                double plannedSamples = 0.0, const StopToken& stop = StopToken());
        // With a variate built by the caller for this network (shared, not copied); birth orders from
        // birth times from this many edges on (CutVariateSettings::birthTimesFromEdges).
        Sampler(const PreparedNetwork& network, Kernels kernels, std::shared_ptr<const CutVariate> given,
                std::size_t birthTimesFromEdges = CutVariateSettings().birthTimesFromEdges);
        // One sample: draws a birth order with random and returns its conditional unreliability. A
        // network whose answer the preparation already knows gives 0 or 1 without drawing. A sample
        // depends on its draws alone.
        double sample(SimTools& random);
        // The complement of the last sample, P(T_k <= 1 | order): the terminals joined by time 1, computed
        // directly (SampledTail.h) so that it keeps its digits where the sample is near 1. With the cut
        // variate, whose samples have no such complement, only where its union alone puts U above
        // kReliabilityShownAbove (not-a-number elsewhere).
        double lastReliability() const { return head; }
        // The stage rates of the last sample (with the variate, of the last sample that needed them;
        // empty when it did not).
        const std::vector<double>& stageRates() const { return nu; }
        // The cut variate of this run (null for plain samples; one that is not useful() is reported
        // but its samples are plain).
        const CutVariate* cutVariate() const { return variate.get(); }
        // The merge (1-based) at which the last cut of the family had its first edge born in the last
        // sample, i.e. tau*; 0 without a family, or where the sample did not need its stage rates.
        std::size_t lastCutMerge() const { return tauStar; }
        // The merge process as the last sample left it: at the join, the components and crossing flags
        // of the state before the joining birth, except that its two components are already united.
        const MergeProcess& mergeProcess() const { return process; }

        // Samples whose window was computed (not skipped by the roulette), since construction.
        std::uint64_t computedWindows() const { return keptWindows; }
        // Samples that ended with their birth order's own bound, no stage rate computed, since
        // construction.
        std::uint64_t settledByOrder() const { return settled; }

    private:
        void startVariate(std::size_t birthTimesFromEdges);
        double variateSample(SimTools& random);
        void replay(const std::vector<int>& births);
        void race(SimTools& random);
        void startStages();
        void noteBirth(int e);
        void endStages();
        static double roulette(double logKeep, SimTools& random);

        TerminalStatus status;
        TailKernel tail;
        MergeProcess process;
        RateTree crossing;
        // The variate's samples draw their orders from birth times (BirthOrder.h): most of them end
        // with the order's own bound and never compute a stage rate.
        BirthOrder order;
        bool fromBirthTimes = false;
        std::size_t unhit = 0;  // cuts of the family not yet hit in the order being taken
        std::vector<double> nu;
        // Working memory of the tail, whose fast stages are drawn (SampledTail.h).
        std::vector<double> scratch;
        // A lower bound L on the unreliability (the failure probability of a cut): L^2 <= E[sample^2]
        // is the reference second moment of the plain samples' drawn tails (SampledTail.h), fixed per
        // run so that a stream's values depend on its draws alone.
        double referenceSecondMoment = 0.0;
        std::shared_ptr<const CutVariate> variate;
        // Per cut of the family: its first edge has been born in this sample.
        std::vector<char> hit;
        std::size_t tauStar = 0;
        std::uint64_t keptWindows = 0;
        std::uint64_t settled = 0;
        double head = 0.0;
    };

    // Samples per block of a run's stream (parallel/SampleRun.h).
    static constexpr std::int64_t kMaxBlock = 1000;
};

}  // namespace tarnwick
