#pragma once
// Split-Turnip (algorithm 2): a population of B birth orders of the Turnip's merge process is advanced
// one birth (level) at a time. At each level the fraction d of the population that has just joined the
// terminals contributes its mean hypoexponential tail with the weight of the part of the population that
// was still open; the joined trajectories are replaced by copies of open ones whose later births are
// drawn again (splitting), so the population keeps exploring the rare orders that leave the terminals
// apart for long.

#include "network/CrossingEdges.h"
#include "network/Graph.h"
#include "network/NetworkPreparation.h"
#include "splitturnip/UnionFind.h"
#include "tools/SimTools.h"

#include <string>
#include <utility>
#include <vector>

class SplitTurnip {
public:
    // The two implementations of the merge step. Reference: after every merge, scan all later records
    // for edges that became internal (O(E) per merge). Fast: keep the crossing edges per component and
    // scan only the shorter list (CrossingEdges.h), with the stage rates in exact fixed point. Both give
    // the same connected flags and internal flags, and stage rates equal to rounding.
    enum class MergeKernel { Reference, Fast };
#ifdef TARNWICK_REFERENCE_KERNELS
    static constexpr MergeKernel buildKernel = MergeKernel::Reference;
#else
    static constexpr MergeKernel buildKernel = MergeKernel::Fast;
#endif

    struct HelperStr {
        std::pair<int, int> edge{-1, -1};
        double rate = 0.0;
        double birthTime = 0.0;
        bool internal = false;
        // Position of the edge in the graph's edge list.
        int edgeIndex = -1;
    };

    struct TrjStr {
        TrjStr() = default;
        TrjStr(int nodeCount, int edgeCount);

        UnionFind components;
        std::vector<HelperStr> edgeRecords;
        std::vector<double> rates;
        bool connected = false;
        // Working state of the fast merge kernel (unused by the reference kernel): the crossing edges
        // of this trajectory's partition and, per edge index, the level of its record.
        CrossingEdges crossing;
        std::vector<int> levelOfEdge;

        // Sorts the records at positions firstLevel..E-1 by birth time and, when the trajectory carries
        // the fast kernel's state (levelOfEdge not empty), points levelOfEdge at their new positions.
        void sortFrom(int firstLevel);
    };

    void runSampleSize(std::string fileName, int B, int N, const RandomStream& stream = RandomStream());
    void runTimeLimit(std::string fileName, int B, double timeLimit, const RandomStream& stream = RandomStream());

    // One estimate of the network as the runs see it: 0 or 1 without sampling when the preparation
    // already knows the answer, a Split-Turnip estimate of B trajectories otherwise.
    double estimate(int B, PreparedNetwork& network, SimTools& tools, MergeKernel kernel = buildKernel);

    // One estimate with B trajectories. Edge endpoints and terminals must be node ids 1..n and
    // probabilities lie in [0, 1) (std::invalid_argument otherwise); B <= 0 gives not-a-number. A
    // terminal list without two distinct ids gives 0 without sampling; terminals that all edges
    // together cannot join give 1 after the last level.
    double estimate(int B, Graph& graph, std::vector<int>& terminals, SimTools& tools);
    double estimate(int B, Graph& graph, std::vector<int>& terminals, SimTools& tools, MergeKernel kernel);

    // Appends B trajectories, each with its own birth order; with the fast kernel each also carries a
    // reset copy of the network's CrossingEdges and its levelOfEdge table, and rates[0] is the
    // fixed-point total.
    void createTrajectories(int B, std::vector<TrjStr>& population, Graph& graph, SimTools& tools);
    void createTrajectories(int B, std::vector<TrjStr>& population, Graph& graph, SimTools& tools,
                            MergeKernel kernel);

    // Processes the record at position `level` of every open trajectory with the build's kernel.
    void advanceLevel(int level, std::vector<TrjStr>& population, std::vector<int>& terminals);
    void advanceLevelReference(int level, std::vector<TrjStr>& population, std::vector<int>& terminals);
    // Needs trajectories made by createTrajectories with the fast kernel.
    void advanceLevelFast(int level, std::vector<TrjStr>& population, std::vector<int>& terminals);
    double classifyTrajectories(std::vector<TrjStr>& population, std::vector<int>& finished,
                                std::vector<int>& continuous);
    double averageTail(std::vector<TrjStr>& population, std::vector<int>& finished, SimTools& tools);
    void splitTrajectories(int level, std::vector<TrjStr>& population, std::vector<int>& finished,
                           std::vector<int>& continuous, SimTools& tools);

    // Uniform random permutation (Fisher-Yates) driven by the standard library's rand, so that the
    // srand of the run's SimTools makes it reproducible.
    static void shuffleIndices(std::vector<int>& indices);
};

// Strict ascending order of birth times.
struct BirthTimeLess {
    bool operator()(const SplitTurnip::HelperStr& a, const SplitTurnip::HelperStr& b) const {
        return a.birthTime < b.birthTime;
    }
};
