// The cluster of every rank that mpirun (or srun) started: the build with MPI (-DTARNWICK_MPI=ON).
//
// Only the thread that called MPI_Init_thread ever calls MPI: the sampling threads of a process touch
// nothing but their own blocks, and the pooling, the agreements and the sums run on the calling thread
// once they have been joined. MPI_THREAD_FUNNELED is therefore all that is asked for.
//
// Every operation here is collective: each rank must call it, in the same order, or the ranks that do
// call it wait for ever. The driver keeps that order by running the same command line on every rank, by
// agreeing (allSucceeded) after the steps whose outcome may differ between ranks (reading the network
// from the file system each node sees) and by agreeing on a stop after every replication (the largest
// signal number), since a signal may reach the ranks at different moments.

// The C interface is all that is used; the C++ bindings some MPI libraries still ship would need a
// library of their own at link time.
#define OMPI_SKIP_MPICXX 1
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>

#include "driver/Cluster.h"

#include "driver/StopSignal.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick {

namespace {

// A block tally crosses the network as its whole state (EstimateTally::State): the block index, then per
// tally (the samples', then their complements') the count, scale exponent and the lengths of its two
// lists of extreme values (integers), and its scaled mean, M2, M3, M4 and the two lists, each padded to
// its full length (doubles), so the pooled result on rank 0 is the one a single process computes, bit
// for bit.
constexpr int kTalliesPerBlock = 2;
constexpr int kIntegersPerTally = 4;
constexpr int kIntegersPerBlock = 1 + kTalliesPerBlock * kIntegersPerTally;
constexpr int kMoments = 4;
constexpr int kDoublesPerTally = kMoments + 2 * EstimateTally::kTailValues;
constexpr int kDoublesPerBlock = kTalliesPerBlock * kDoublesPerTally;

void pack(const EstimateTally& tally, std::vector<std::int64_t>& integers, std::vector<double>& doubles) {
    const EstimateTally::State state = tally.state();
    integers.push_back(state.count);
    integers.push_back(state.scaleExponent);
    integers.push_back(static_cast<std::int64_t>(state.largest.size()));
    integers.push_back(static_cast<std::int64_t>(state.smallest.size()));
    doubles.insert(doubles.end(), {state.mean, state.m2, state.m3, state.m4});
    for (const std::vector<double>* list : {&state.largest, &state.smallest}) {
        doubles.insert(doubles.end(), list->begin(), list->end());
        doubles.insert(doubles.end(), EstimateTally::kTailValues - list->size(), 0.0);
    }
}

EstimateTally unpack(const std::int64_t* integer, const double* value) {
    EstimateTally::State state;
    state.count = integer[0];
    state.scaleExponent = static_cast<int>(integer[1]);
    state.mean = value[0];
    state.m2 = value[1];
    state.m3 = value[2];
    state.m4 = value[3];
    const double* lists = value + kMoments;
    state.largest.assign(lists, lists + integer[2]);
    state.smallest.assign(lists + EstimateTally::kTailValues, lists + EstimateTally::kTailValues + integer[3]);
    return EstimateTally::fromState(state);
}

// The displacements of a gather of counts[i] items from rank i, and their total.
int displacementsOf(const std::vector<int>& counts, std::vector<int>& displacements) {
    displacements.assign(counts.size(), 0);
    int total = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        displacements[i] = total;
        total += counts[i];
    }
    return total;
}

std::vector<int> scaled(const std::vector<int>& counts, int factor) {
    std::vector<int> result(counts);
    for (int& c : result) c *= factor;
    return result;
}

}  // namespace

Cluster::Cluster(int& argc, char**& argv) {
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (!initialized) {
        // A library without thread support (provided below FUNNELED) still works here, since no thread
        // other than this one calls MPI; the level is asked for so that a library that could refuse
        // threads altogether knows they exist.
        int provided = 0;
        MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    }
    MPI_Comm_rank(MPI_COMM_WORLD, &myRank);
    MPI_Comm_size(MPI_COMM_WORLD, &mySize);
}

// A cluster is made once per process (MPI cannot be initialised again after MPI_Finalize), so leaving
// it ends MPI unless something else already did.
//
// After a stop, MPI_Finalize may never return. Ctrl-C reaches mpirun only (it starts the ranks in
// process groups of their own), and Open MPI's mpirun does not pass SIGINT or SIGTERM on: it ends the
// job itself, with SIGTERM to every rank and SIGKILL one second later (odls_base_sigkill_timeout), and
// the runtime that MPI_Finalize synchronises with is going away meanwhile. The ranks have stopped,
// pooled and printed within that second; so that each still ends with 128 + signal rather than by
// SIGKILL, a watchdog ends the process with that status when MPI_Finalize has not returned within half
// of it. Where the ranks themselves are signalled (srun, scancel, kill) MPI_Finalize returns at once.
Cluster::~Cluster() {
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (finalized) return;
    if (!stopRequested()) {
        MPI_Finalize();
        return;
    }
    std::cout.flush();
    const int status = 128 + stopSignal();
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::thread watchdog;
    try {
        watchdog = std::thread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!finishedChanged.wait_for(lock, std::chrono::milliseconds(500), [&] { return finished; })) {
                _exit(status);
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: MPI_Finalize unguarded, as without a stop.
    }
    MPI_Finalize();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    finishedChanged.notify_one();
    if (watchdog.joinable()) watchdog.join();
}

bool Cluster::allSucceeded(bool succeeded) const {
    int mine = succeeded ? 1 : 0;
    int all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return all != 0;
}

bool Cluster::allEqual(std::uint64_t value) const {
    unsigned long long mine = value, least = 0, most = 0;
    MPI_Allreduce(&mine, &least, 1, MPI_UNSIGNED_LONG_LONG, MPI_MIN, MPI_COMM_WORLD);
    MPI_Allreduce(&mine, &most, 1, MPI_UNSIGNED_LONG_LONG, MPI_MAX, MPI_COMM_WORLD);
    return least == most;
}

// Two gathers: first how many blocks each rank has (a rank may have none, e.g. when the time limit or a
// stop came before its first block ended), then the blocks themselves, integers and doubles apart so
// that no derived datatype is needed. Rank 0 sorts them by block index, the order of a single process.
std::vector<BlockTally> Cluster::gatherBlocks(std::vector<BlockTally> mine) const {
    const int myCount = static_cast<int>(mine.size());
    std::vector<int> counts(isRoot() ? static_cast<std::size_t>(mySize) : 0);
    MPI_Gather(&myCount, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);

    std::vector<std::int64_t> integers;
    std::vector<double> doubles;
    integers.reserve(mine.size() * kIntegersPerBlock);
    doubles.reserve(mine.size() * kDoublesPerBlock);
    for (const BlockTally& b : mine) {
        integers.push_back(b.block);
        pack(b.tally, integers, doubles);
        pack(b.reliability, integers, doubles);
    }

    std::vector<int> integerCounts, integerDisplacements, doubleCounts, doubleDisplacements;
    std::vector<std::int64_t> allIntegers;
    std::vector<double> allDoubles;
    int total = 0;
    if (isRoot()) {
        std::vector<int> blockDisplacements;
        total = displacementsOf(counts, blockDisplacements);
        integerCounts = scaled(counts, kIntegersPerBlock);
        doubleCounts = scaled(counts, kDoublesPerBlock);
        displacementsOf(integerCounts, integerDisplacements);
        displacementsOf(doubleCounts, doubleDisplacements);
        allIntegers.resize(static_cast<std::size_t>(total) * kIntegersPerBlock);
        allDoubles.resize(static_cast<std::size_t>(total) * kDoublesPerBlock);
    }
    MPI_Gatherv(integers.data(), myCount * kIntegersPerBlock, MPI_INT64_T, allIntegers.data(), integerCounts.data(),
                integerDisplacements.data(), MPI_INT64_T, 0, MPI_COMM_WORLD);
    MPI_Gatherv(doubles.data(), myCount * kDoublesPerBlock, MPI_DOUBLE, allDoubles.data(), doubleCounts.data(),
                doubleDisplacements.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    if (!isRoot()) return {};

    std::vector<BlockTally> blocks(static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::int64_t* integer = &allIntegers[kIntegersPerBlock * i];
        const double* value = &allDoubles[kDoublesPerBlock * i];
        blocks[i].block = integer[0];
        blocks[i].tally = unpack(integer + 1, value);
        blocks[i].reliability = unpack(integer + 1 + kIntegersPerTally, value + kDoublesPerTally);
    }
    std::sort(blocks.begin(), blocks.end(), [](const BlockTally& a, const BlockTally& b) { return a.block < b.block; });
    return blocks;
}

double Cluster::maximum(double value) const {
    double result = value;
    MPI_Allreduce(&value, &result, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    return result;
}

double Cluster::sum(double value) const {
    double result = value;
    MPI_Allreduce(&value, &result, 1, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
    return result;
}

}  // namespace tarnwick
