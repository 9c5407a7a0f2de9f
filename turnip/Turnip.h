#pragma once
// Lomonosov's Turnip (algorithm 1). Every edge is born at an exponential time of rate
// lambda = -ln(1 - p), so it is born before time 1 with probability p. Given the order of the births,
// the time until the terminals join is a sum of independent exponential stages whose rates follow from
// the order alone; a sample is the probability that this sum exceeds 1, and its mean over many birth
// orders estimates the unreliability without bias.

#include "network/CrossingEdges.h"
#include "network/Graph.h"
#include "network/NetworkPreparation.h"
#include "tools/SimTools.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Turnip {
public:
    // One edge of the network during a run.
    struct HelperStr {
        std::pair<int, int> edge{0, 0};
        double rate = 0.0;
        double birthTime = 0.0;
        // True while, within one merge process, both endpoints already lie in one component.
        bool internal = false;
        // Position of the edge in the graph's edge list; identifies the edge after the records are sorted.
        int edgeIndex = 0;
    };

    // What the fast merge process needs besides the records, set up once per run by buildMergeWorkspace
    // and brought back to its start state by every stageRatesFast call. It depends on the records' edges
    // and rates, not on their order.
    struct MergeWorkspace {
        CrossingEdges crossing;
        std::vector<int> rank;
        std::vector<int> parent;
        // Per node id: how many entries of the terminal list lie in the component rooted there (valid at
        // roots only); the terminals are joined when one root holds all of them.
        std::vector<int> terminalCount;
        std::vector<int> initialTerminalCount;
        int terminalTotal = 0;
        // Every entry of the terminal list names the same node: joined before any birth.
        bool joinedFromStart = false;
    };

    // Sample-size run: N samples, then the result line.
    void runSampleSize(std::string fileName, int N, const RandomStream& stream = RandomStream());
    // Time-limited run: samples while the CPU time since the run started does not exceed timeLimit.
    void runTimeLimit(std::string fileName, double timeLimit, const RandomStream& stream = RandomStream());

    // The sampling part of the two runs, on a network that prepareNetwork has produced: N samples, or
    // samples until the CPU time of utils exceeds timeLimit. A network whose status is not Separable
    // gives the value 0 (AlwaysJoined) or 1 (NeverJoined) in every sample and draws no random number.
    EstimateTally sampleSize(PreparedNetwork& network, std::int64_t N, SimTools& utils);
    EstimateTally sampleTimeLimit(PreparedNetwork& network, double timeLimit, SimTools& utils);

    // One record per edge in graph order, with its rate; L becomes the sum of all rates.
    void buildEdgeRecords(Graph& graph, std::vector<HelperStr>& helper, double& L);
    // One uniform draw per record in the vector's current order, then an unstable sort by birth time.
    void drawBirthTimes(std::vector<HelperStr>& helper, SimTools& utils);
    // The stage rates of the merge process over the sorted records: (L, rate after the first merge, ...),
    // ending before the birth that joins the terminals. The build decides which kernel serves.
    std::vector<double> stageRates(double L, std::vector<HelperStr>& helper, Graph& graph, std::vector<int>& terminals);
    // The probability that the terminals are still apart at time 1, given this birth order.
    double sampleValue(double L, std::vector<HelperStr>& helper, Graph& graph, std::vector<int>& terminals,
                       SimTools& utils);
    // The same with a work space built once for the run (used by the fast kernel, ignored by the reference).
    double sampleValue(double L, std::vector<HelperStr>& helper, Graph& graph, std::vector<int>& terminals,
                       SimTools& utils, MergeWorkspace& workspace);

    // The two kernels behind stageRates. The reference scans all later records after every merge
    // (O(m) per merge); the fast one scans only the shorter incidence list of the two merging
    // components and keeps the rates in exact fixed point. They give the same rates to rounding.
    std::vector<double> stageRatesReference(double L, std::vector<HelperStr>& helper, Graph& graph,
                                            std::vector<int>& terminals);
    std::vector<double> stageRatesFast(double L, std::vector<HelperStr>& helper, Graph& graph,
                                       std::vector<int>& terminals);
    // The fast kernel with a work space from buildMergeWorkspace for the same records, graph and terminals.
    std::vector<double> stageRatesFast(double L, std::vector<HelperStr>& helper, Graph& graph,
                                       std::vector<int>& terminals, MergeWorkspace& workspace);
    void buildMergeWorkspace(const std::vector<HelperStr>& helper, const Graph& graph,
                             const std::vector<int>& terminals, MergeWorkspace& workspace);
};
