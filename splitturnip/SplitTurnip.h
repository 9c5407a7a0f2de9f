#pragma once
// Split-Turnip (algorithm 2): a population of B birth orders of the Turnip's merge process is advanced
// one birth (level) at a time. At each level the fraction d of the population that has just joined the
// terminals contributes its mean hypoexponential tail with the weight of the part of the population that
// was still open; the joined trajectories are replaced by copies of open ones whose later births are
// drawn again (splitting), so the population keeps exploring the rare orders that leave the terminals
// apart for long.

#include "network/CrossingEdges.h"
#include "network/Graph.h"
#include "splitturnip/UnionFind.h"
#include "tools/SimTools.h"

#include <string>
#include <utility>
#include <vector>

class SplitTurnip {
public:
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
    };

    void runSampleSize(std::string fileName, int B, int N, const RandomStream& stream = RandomStream());
    void runTimeLimit(std::string fileName, int B, double timeLimit, const RandomStream& stream = RandomStream());

    double estimate(int B, Graph& graph, std::vector<int>& terminals, SimTools& tools);
    void createTrajectories(int B, std::vector<TrjStr>& population, Graph& graph, SimTools& tools);
    void advanceLevel(int level, std::vector<TrjStr>& population, std::vector<int>& terminals);
    double classifyTrajectories(std::vector<TrjStr>& population, std::vector<int>& finished,
                                std::vector<int>& continuous);
    double averageTail(std::vector<TrjStr>& population, std::vector<int>& finished, SimTools& tools);
    void splitTrajectories(int level, std::vector<TrjStr>& population, std::vector<int>& finished,
                           std::vector<int>& continuous, SimTools& tools);
};

// Strict ascending order of birth times.
struct BirthTimeLess {
    bool operator()(const SplitTurnip::HelperStr& a, const SplitTurnip::HelperStr& b) const {
        return a.birthTime < b.birthTime;
    }
};
