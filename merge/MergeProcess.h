#pragma once
// One merge process: edges are born one at a time, every birth between two components merges them,
// and the process ends when one component holds all terminals. Both estimators run it: a Turnip sample
// is one process taken through a whole birth order, a Split-Turnip trajectory carries one process and
// advances it one birth per level.
//
// The stage rate of a state is the total rate of the edges that still join two different components.
// Edges inside a component can be dropped at any moment without changing when the terminals join, so
// given the birth order the waiting time in each state is exponential with that rate (the minimum of
// independent exponentials), and the joining time is hypoexponential.
//
// The shared, read-only part lives in a MergeNetwork; a process owns only its own state, so copies are
// cheap and independent. Assigning one process to another of the same network writes into the storage
// the target already holds.

#include "merge/MergeNetwork.h"
#include "merge/UnionFind.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick {

enum class Birth {
    Skipped,  // the edge was already internal: nothing changes
    Merged,   // a new state, terminals still apart: its stage rate is currentRate()
    Joined    // the birth joined the terminals: the process has ended
};

class MergeProcess {
public:
    MergeProcess() = default;
    explicit MergeProcess(std::shared_ptr<const MergeNetwork> network);

    // Back to the start: every node its own component, every edge crossing.
    void reset();

    // The birth of edge e. onInternal(edge) is called for every other edge that the birth makes
    // internal (never for e itself); after Joined the process must be reset before further births.
    template <class OnInternal>
    Birth birth(int e, OnInternal&& onInternal);
    Birth birth(int e) {
        return birth(e, [](int) {});
    }

    // The stage rate of the current state: the total rate of the edges still crossing.
    double currentRate() const {
        if (net->mergeKernel == MergeKernel::IncidenceLists) return static_cast<double>(fixedCurrent) * net->unit;
        return runningCurrent;
    }
    // True once edge e no longer joins two components: made internal by a merge, or born.
    bool isInternal(int e) const { return internal[static_cast<std::size_t>(e)] != 0; }
    const UnionFind& components() const { return sets; }
    const MergeNetwork& network() const { return *net; }
    const std::shared_ptr<const MergeNetwork>& sharedNetwork() const { return net; }

private:
    template <class OnInternal>
    void scanShorterList(int born, int rootA, int rootB, int newRoot, OnInternal& onInternal);
    template <class OnInternal>
    void scanAllEdges(int born, OnInternal& onInternal);

    std::shared_ptr<const MergeNetwork> net;
    UnionFind sets;
    // Per node id, valid at roots: entries of the terminal list in the component.
    std::vector<int> terminalCount;
    std::vector<char> internal;
    // Incidence lists: per edge end, the next end of the same component's list; per root, its list.
    std::vector<int> next, head, tail, length;
    std::int64_t fixedCurrent = 0;
    // The full-scan kernel's running total: carried down by subtraction, never recomputed, so that its
    // rounding is a fixed function of the birth order (and a process that uses up every edge ends at a
    // residue near 0, not exactly at 0).
    double runningCurrent = 0.0;
    bool started = false;
};

template <class OnInternal>
Birth MergeProcess::birth(int e, OnInternal&& onInternal) {
    const std::size_t ue = static_cast<std::size_t>(e);
    if (internal[ue]) return Birth::Skipped;
    const int rootA = sets.find(net->first[ue]);
    const int rootB = sets.find(net->second[ue]);
    int newRoot = rootA;
    if (rootA != rootB) {
        newRoot = sets.uniteRoots(rootA, rootB);
        const int count =
            terminalCount[static_cast<std::size_t>(rootA)] + terminalCount[static_cast<std::size_t>(rootB)];
        terminalCount[static_cast<std::size_t>(newRoot)] = count;
        // The joining birth ends the last stage and adds none, so nothing else is updated.
        if (count == net->terminalTotal) return Birth::Joined;
    }
    if (net->mergeKernel == MergeKernel::IncidenceLists)
        scanShorterList(e, rootA, rootB, newRoot, onInternal);
    else
        scanAllEdges(e, onInternal);
    return Birth::Merged;
}

// Every component keeps the list of its edge ends (two per non-loop edge). When two components merge
// only the shorter list is scanned: an end whose edge is not yet internal and whose other endpoint now
// lies in the merged component belongs to an edge that this merge made internal; any such edge has an
// end in either list, so the shorter one suffices. Ends of internal edges are dropped lazily when their
// list is scanned, so each end is scanned O(log m) times over a whole process (small-to-large).
// At the first birth every self-loop leaves the total: none can ever merge two components.
template <class OnInternal>
void MergeProcess::scanShorterList(int born, int rootA, int rootB, int newRoot, OnInternal& onInternal) {
    const MergeNetwork& g = *net;
    if (!started) {
        started = true;
        for (int loop : g.selfLoops) {
            internal[static_cast<std::size_t>(loop)] = 1;
            if (loop != born) onInternal(loop);
        }
        fixedCurrent -= g.selfLoopTotal;
    }
    const std::size_t ub = static_cast<std::size_t>(born);
    if (!internal[ub]) {
        // No longer crossing (its other end is still listed in the other component), but not reported:
        // the born edge is never visited again by the caller.
        internal[ub] = 1;
        fixedCurrent -= g.fixedRate[ub];
    }
    if (rootA == rootB) return;

    const std::size_t ia = static_cast<std::size_t>(rootA);
    const std::size_t ib = static_cast<std::size_t>(rootB);
    const std::size_t scanned = length[ia] <= length[ib] ? ia : ib;
    const std::size_t other = scanned == ia ? ib : ia;
    int keptHead = -1, keptTail = -1, kept = 0;
    for (int slot = head[scanned]; slot != -1;) {
        const std::size_t us = static_cast<std::size_t>(slot);
        const int following = next[us];
        const std::size_t e = us >> 1;
        bool keep = false;
        if (!internal[e]) {
            const int far = (slot & 1) ? g.first[e] : g.second[e];
            if (sets.find(far) == newRoot) {
                internal[e] = 1;
                fixedCurrent -= g.fixedRate[e];
                onInternal(static_cast<int>(e));
            } else {
                keep = true;
            }
        }
        if (keep) {
            next[us] = -1;
            if (keptTail == -1)
                keptHead = slot;
            else
                next[static_cast<std::size_t>(keptTail)] = slot;
            keptTail = slot;
            ++kept;
        }
        slot = following;
    }
    // The merged list: the kept ends, then the other component's list as it stands.
    int mergedHead = head[other];
    int mergedTail = tail[other];
    const int mergedLength = length[other] + kept;
    if (keptHead != -1) {
        next[static_cast<std::size_t>(keptTail)] = mergedHead;
        mergedHead = keptHead;
        if (mergedTail == -1) mergedTail = keptTail;
    }
    head[scanned] = tail[scanned] = -1;
    length[scanned] = 0;
    head[other] = tail[other] = -1;
    length[other] = 0;
    const std::size_t ir = static_cast<std::size_t>(newRoot);
    head[ir] = mergedHead;
    tail[ir] = mergedTail;
    length[ir] = mergedLength;
}

// The merge step in its plainest form, the yardstick of the incidence lists: after every birth, every
// edge still crossing is tested against the new partition (O(m) finds per birth), and
//   rate_(k+1) = rate_k - rate(born) - sum of the rates of the edges this birth made internal.
template <class OnInternal>
void MergeProcess::scanAllEdges(int born, OnInternal& onInternal) {
    const MergeNetwork& g = *net;
    internal[static_cast<std::size_t>(born)] = 1;
    double removed = g.rates[static_cast<std::size_t>(born)];
    for (std::size_t e = 0; e < g.first.size(); ++e) {
        if (internal[e] || sets.find(g.first[e]) != sets.find(g.second[e])) continue;
        internal[e] = 1;
        removed += g.rates[e];
        onInternal(static_cast<int>(e));
    }
    runningCurrent -= removed;
}

}  // namespace tarnwick
