#pragma once
// The processes of one run. A plain build is a cluster of one process; a build with MPI
// (-DTARNWICK_MPI=ON) started by mpirun is a cluster of every rank. The blocks of a replication are
// shared out over the processes (block b to rank b mod R) and the block tallies pooled on rank 0 in
// block order, so the numbers are those one process prints; only rank 0 writes to standard output.

#include "tarnwick/Estimate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

class Cluster {
public:
    // Joins the cluster (MPI_Init under MPI).
    Cluster(int& argc, char**& argv);
    // Leaves it (MPI_Finalize under MPI).
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    int rank() const { return myRank; }
    int size() const { return mySize; }
    bool isRoot() const { return myRank == 0; }

    // Every process passes whether its own step succeeded; the answer is whether all did. No process
    // goes on alone, so an error on one ends every one instead of leaving the others waiting.
    bool allSucceeded(bool succeeded) const;
    // Whether every process passes the same value (a fingerprint of what it is about to compute).
    bool allEqual(std::uint64_t value) const;
    // On rank 0: the blocks of every process, in block order; elsewhere: nothing.
    std::vector<BlockTally> gatherBlocks(std::vector<BlockTally> mine) const;
    // The largest value over the processes (e.g. the CPU seconds of the slowest).
    double maximum(double value) const;
    // The sum over the processes (e.g. the CPU seconds of all).
    double sum(double value) const;

private:
    int myRank = 0;
    int mySize = 1;
};

}  // namespace tarnwick
