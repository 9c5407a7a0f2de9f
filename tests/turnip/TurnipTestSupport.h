#pragma once
// What the Turnip tests share: the two merge kernels as one parameter, the reference form of a Turnip
// sample, and records put in a chosen birth order.

#include "merge/MergeProcess.h"
#include "support/TestNetworks.h"
#include "tarnwick/Graph.h"
#include "tarnwick/Kernels.h"
#include "tools/HypoexponentialTail.h"
#include "tools/SimTools.h"
#include "turnip/Turnip.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

struct NamedKernel {
    std::string name;
    MergeKernel kernel;
};

inline void PrintTo(const NamedKernel& kernel, std::ostream* out) { *out << kernel.name; }

inline std::vector<NamedKernel> bothKernels() {
    return {{"FullScan", MergeKernel::FullScan}, {"IncidenceLists", MergeKernel::IncidenceLists}};
}

// The Turnip sample in its reference form, step by step: all m birth times drawn and sorted, then the
// merge process over the whole order. The sampler draws only the births that change the state
// (Turnip::Sampler); the two orders have the same law up to the join, so the tests hold the sampler
// against this form and this form against exact answers.
class ReferenceTurnip {
public:
    // One edge of the network during a sample.
    struct HelperStr {
        std::pair<int, int> edge{0, 0};
        double rate = 0.0;
        double birthTime = 0.0;
        // Position of the edge in the graph's edge list; identifies the edge after the records are sorted.
        int edgeIndex = 0;
    };

    // One record per edge in graph order, with its rate; L becomes the sum of all rates.
    void buildEdgeRecords(const Graph& graph, std::vector<HelperStr>& helper, double& L) const {
        const std::vector<std::pair<int, int>>& edges = graph.getEdges();
        helper.clear();
        helper.reserve(edges.size());
        L = 0.0;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            HelperStr record;
            record.edge = edges[i];
            record.rate = graph.rate(i);
            record.edgeIndex = static_cast<int>(i);
            helper.push_back(record);
            L += record.rate;
        }
    }

    // One uniform draw per record in the vector's current order, then a sort by birth time. Exponential
    // by inversion, -ln(U) / lambda; U = 0 gives +infinity, an edge born after all others.
    void drawBirthTimes(std::vector<HelperStr>& helper, SimTools& random) const {
        for (HelperStr& record : helper) record.birthTime = -std::log(random.uniform()) / record.rate;
        std::sort(helper.begin(), helper.end(),
                  [](const HelperStr& a, const HelperStr& b) { return a.birthTime < b.birthTime; });
    }

    // The stage rates of the merge process over the sorted records, (rate at the start, rate after the
    // first merge, ...), ending before the birth that joins the terminals, into nu. All terminals in
    // one node: joined before any birth, so the only stage is the first one.
    void stageRates(const std::vector<HelperStr>& helper, MergeProcess& process, std::vector<double>& nu) const {
        process.reset();
        nu.clear();
        nu.push_back(process.currentRate());
        if (process.network().joinedFromStart()) return;
        for (const HelperStr& record : helper) {
            const Birth birth = process.birth(record.edgeIndex);
            if (birth == Birth::Joined) return;
            if (birth == Birth::Merged) nu.push_back(process.currentRate());
        }
    }

    // The probability that the terminals are still apart at time 1, given this birth order.
    double sampleValue(const std::vector<HelperStr>& helper, MergeProcess& process, std::vector<double>& nu,
                       TailKernel tail = defaultKernels().tail) const {
        stageRates(helper, process, nu);
        return hypoexponentialTail(nu, tail);
    }

    // The same two with a merge process set up for the call. L is the first stage rate by construction
    // (the network's rate sum); the process gives it itself, in the fixed point of the incidence lists.
    std::vector<double> stageRates(double /*L*/, const std::vector<HelperStr>& helper, const Graph& graph,
                                   const std::vector<int>& terminals,
                                   MergeKernel kernel = defaultKernels().merge) const {
        MergeProcess process(mergeNetworkOf(graph, terminals, kernel));
        std::vector<double> nu;
        stageRates(helper, process, nu);
        return nu;
    }
    double sampleValue(double L, const std::vector<HelperStr>& helper, const Graph& graph,
                       const std::vector<int>& terminals, Kernels kernels = defaultKernels()) const {
        return hypoexponentialTail(stageRates(L, helper, graph, terminals, kernels.merge), kernels.tail);
    }
};

// The records of graph, reordered so that the edge of index order[i] is born i-th.
inline std::vector<ReferenceTurnip::HelperStr> recordsInOrder(const Graph& graph, const std::vector<int>& order,
                                                               double& L) {
    ReferenceTurnip turnip;
    std::vector<ReferenceTurnip::HelperStr> records;
    turnip.buildEdgeRecords(graph, records, L);
    std::vector<ReferenceTurnip::HelperStr> ordered;
    for (int e : order) ordered.push_back(records[static_cast<std::size_t>(e)]);
    return ordered;
}

}  // namespace tarnwick
