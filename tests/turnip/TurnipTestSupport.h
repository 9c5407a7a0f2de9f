#pragma once
// What the Turnip tests share: the two merge kernels as one parameter, and records put in a chosen
// birth order.

#include "turnip/Turnip.h"

#include <ostream>
#include <string>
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

// The records of graph, reordered so that the edge of index order[i] is born i-th.
inline std::vector<Turnip::HelperStr> recordsInOrder(const Graph& graph, const std::vector<int>& order, double& L) {
    Turnip turnip;
    std::vector<Turnip::HelperStr> records;
    turnip.buildEdgeRecords(graph, records, L);
    std::vector<Turnip::HelperStr> ordered;
    for (int e : order) ordered.push_back(records[static_cast<std::size_t>(e)]);
    return ordered;
}

}  // namespace tarnwick
