#pragma once
// Split-Turnip (algorithm 2): a population of B birth orders of the Turnip's merge process is advanced
// one birth (level) at a time. At each level the fraction d of the population that has just joined the
// terminals contributes its mean hypoexponential tail with the weight of the part of the population that
// was still open; the joined trajectories are replaced by copies of open ones whose later births are
// drawn again (splitting), so the population keeps exploring the rare orders that leave the terminals
// apart for long.

#include "tarnwick/Kernels.h"
#include "merge/MergeProcess.h"
#include "tarnwick/Stop.h"
#include "tarnwick/NetworkPreparation.h"
#include "tools/SimTools.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

class SplitTurnip {
public:
    SplitTurnip() = default;
    // The steps below poll stop between trajectories and tails, and compute tails by the tail kernel.
    SplitTurnip(StopToken stopToken, TailKernel tailKernel) : stop(std::move(stopToken)), tail(tailKernel) {}

    struct HelperStr {
        std::pair<int, int> edge{-1, -1};
        double rate = 0.0;
        double birthTime = 0.0;
        // Mirrors the trajectory's merge process: set when a merge makes the edge internal. The record
        // born at a level is never flagged; the levels after it never look at it again.
        bool internal = false;
        // Position of the edge in the graph's edge list.
        int edgeIndex = -1;
    };

    struct TrjStr {
        TrjStr() = default;
        // A trajectory at the start of its process, its records in edge order with no birth time yet.
        explicit TrjStr(std::shared_ptr<const MergeNetwork> network);

        // The merge process of the trajectory; it owns the trajectory's components.
        MergeProcess process;
        std::vector<HelperStr> edgeRecords;
        std::vector<double> rates;
        bool connected = false;
        // Per edge index: the level (position in edgeRecords) of its record.
        std::vector<int> levelOfEdge;

        const UnionFind& components() const { return process.components(); }
        // Sorts the records at positions firstLevel..E-1 by birth time and points levelOfEdge at their
        // new positions.
        void sortFrom(int firstLevel);
    };

    // The working state of a stream of estimates with population B on one prepared network: a
    // prototype trajectory and the population, built once and reused by every estimate. The network's
    // read-only part is shared with every copy.
    class Sampler {
    public:
        Sampler(const PreparedNetwork& network, int B, Kernels kernels, StopToken stop = StopToken());
        // One estimate: 0 or 1 without sampling when the preparation already knows the answer, a
        // Split-Turnip estimate of B trajectories otherwise; B <= 0 gives not-a-number, and so does an
        // estimate cut short by the stop token. Every estimate starts from the prototype, so nothing of
        // one reaches the next.
        double sample(SimTools& random);
        // The same estimate's reliability, sum over levels of d s (mean head of the joined trajectories), the
        // heads P(T <= 1 | order) computed directly (SampledTail.h): 1 minus the estimate, but with its
        // digits kept where the estimate is near 1. Not-a-number where the estimate is.
        double lastReliability() const { return head; }

    private:
        double head = 0.0;
        StopToken stop;
        TailKernel tail;
        TerminalStatus status;
        int B;
        TrjStr prototype;
        std::vector<TrjStr> population;
        std::vector<int> finished;
        std::vector<int> continuous;
    };

    // Estimates per block of a run's stream (parallel/SampleRun.h).
    static constexpr std::int64_t kMaxBlock = 4;

    // Appends B copies of the prototype, each with its own birth order.
    void createTrajectories(int B, std::vector<TrjStr>& population, const TrjStr& prototype, SimTools& random) const;
    // The same on a population that already holds B trajectories of the prototype's network: assigns
    // into their storage instead of allocating.
    void renewTrajectories(std::vector<TrjStr>& population, const TrjStr& prototype, SimTools& random) const;
    // Processes the record at position `level` of every open trajectory.
    void advanceLevel(int level, std::vector<TrjStr>& population) const;
    double classifyTrajectories(const std::vector<TrjStr>& population, std::vector<int>& finished,
                                std::vector<int>& continuous) const;
    // The mean tail of the joined trajectories; the fast stages of long lists are drawn from random
    // (SampledTail.h), which keeps the mean unbiased.
    double averageTail(const std::vector<TrjStr>& population, const std::vector<int>& finished,
                       SimTools& random) const;
    void splitTrajectories(int level, std::vector<TrjStr>& population, const std::vector<int>& finished,
                           std::vector<int>& continuous, SimTools& random) const;

    // Uniform random permutation (Fisher-Yates) driven by the toolbox's rand-style generator, so that the
    // stream of the toolbox makes it reproducible.
    static void shuffleIndices(std::vector<int>& indices, SimTools& random);

private:
    StopToken stop;
    TailKernel tail = defaultKernels().tail;
};

// Strict ascending order of birth times.
struct BirthTimeLess {
    bool operator()(const SplitTurnip::HelperStr& a, const SplitTurnip::HelperStr& b) const {
        return a.birthTime < b.birthTime;
    }
};

}  // namespace tarnwick
