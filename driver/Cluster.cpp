// The cluster of one process: the build without MPI.

#include "driver/Cluster.h"

namespace tarnwick {

Cluster::Cluster(int& /*argc*/, char**& /*argv*/) {}

Cluster::~Cluster() = default;

bool Cluster::allSucceeded(bool succeeded) const { return succeeded; }

bool Cluster::allEqual(std::uint64_t) const { return true; }

std::vector<BlockTally> Cluster::gatherBlocks(std::vector<BlockTally> mine) const { return mine; }

double Cluster::maximum(double value) const { return value; }

double Cluster::sum(double value) const { return value; }

}  // namespace tarnwick
