/*
 * Estimates the bytes a split-Turnip or generalized-splitting population would need and turns an
 * estimate above physical memory into a refusal message. Each refusal function multiplies its
 * population estimate by the thread count and hands it to refusalOf, which compares it with
 * physicalMemoryBytes.
 */
#include "tarnwick/Memory.h"

#include "splitturnip/SplitTurnip.h"

#include <unistd.h>
#include <iomanip>
#include <limits>
#include <sstream>

namespace tarnwick {

double splitTurnipPopulationBytes(const PreparedNetwork& network, int budget) {
    const double m = static_cast<double>(network.graph.getEdges().size());
    const double n = static_cast<double>(network.graph.getNodes().size()) + 2.0;
    // Each trajectory costs a per-edge part for the m edges, a per-node part for n + 2 nodes, and
    // a fixed 256 bytes; the total is linear in the budget.
    const double perTrajectory = m * (sizeof(SplitTurnip::HelperStr) + sizeof(int) + 1 + 2 * sizeof(int)) +
                                 n * (6 * sizeof(int) + sizeof(double)) + 256.0;
    return perTrajectory * static_cast<double>(budget);
}

double physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // A failed sysconf query gives infinity, so refusalOf then never refuses.
    if (pages <= 0 || pageSize <= 0) return std::numeric_limits<double>::infinity();
    // For example, 4,000,000 pages of 4096 bytes give about 16.4 GB.
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}

double generalizedSplittingPopulationBytes(const PreparedNetwork& network, int budget) {
    const double m = static_cast<double>(network.graph.getEdges().size());
    const double n = static_cast<double>(network.graph.getNodes().size());
    // Only the first term grows with the budget; the others are fixed costs that depend only on m
    // and n.
    return sizeof(double) * m * static_cast<double>(budget) + m * (3 * sizeof(int) + sizeof(double)) +
           n * (3 * sizeof(int) + 1);
}

namespace {

std::optional<std::string> refusalOf(double needed, const PreparedNetwork& network, int budget, int threads) {
    const double available = physicalMemoryBytes();
    // An estimate equal to the available memory still passes.
    if (needed <= available) return std::nullopt;
    std::ostringstream message;
    message << "Not enough memory for B = " << budget << " trajectories of " << network.graph.getEdges().size()
            << " edges on " << threads << " thread(s) (about " << std::setprecision(3) << needed / 1e9
            << " GB; this machine has " << available / 1e9 << " GB)";
    return message.str();
}

}  // namespace

std::optional<std::string> splitTurnipMemoryRefusal(const PreparedNetwork& network, int budget, int threads) {
    return refusalOf(splitTurnipPopulationBytes(network, budget) * threads, network, budget, threads);
}

std::optional<std::string> generalizedSplittingMemoryRefusal(const PreparedNetwork& network, int budget,
                                                             int threads) {
    return refusalOf(generalizedSplittingPopulationBytes(network, budget) * threads, network, budget, threads);
}

}  // namespace tarnwick
