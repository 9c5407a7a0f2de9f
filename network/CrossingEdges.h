#pragma once
// The edges that still join two different components while a merge process grows a partition of the
// nodes, and the exact total of their rates.
//
// The merge process (shared by both estimators) needs, after every merge, the rates of the edges that
// the merge made internal. Scanning every later edge costs O(m) per merge. Here every component keeps
// the list of its edge ends (two per non-loop edge); when two components merge only the shorter list is
// scanned: an end whose edge is not yet internal and whose other endpoint now lies in the merged
// component belongs to an edge that this merge made internal. Ends of internal edges are dropped lazily
// when their list is scanned, so each end is scanned O(log m) times over a whole process.
//
// Rates are held in fixed point, r_e ~ round(lambda_e 2^s) as 64-bit integers with one scale s for all
// edges (Lambda 2^s < 2^60), so the running total is the exact sum of the fixed-point rates of the
// edges still crossing: it never drifts and the last stage rate is never a negative residue.
//
// What depends only on the network (endpoints, fixed-point rates, the initial lists) is built once and
// shared, read-only, by every copy; each copy owns only the state of its own process. Assigning one to
// another of the same network copies that state into the storage the target already holds.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CrossingEdges {
public:
    // Endpoint ids lie in 1..nodeCount; rates are finite and >= 0.
    void build(const std::vector<std::pair<int, int>>& edges, const std::vector<double>& rates, int nodeCount);

    // Back to the start of a process: every node its own component, no edge internal.
    void reset();

    // Total rate of the edges not yet internal (the current stage rate), as a double.
    double currentRate() const { return static_cast<double>(current) * layout->unit; }
    std::int64_t currentFixed() const { return current; }
    // True once the edge no longer joins two components: made internal by a merge, or born.
    bool isInternal(int edge) const { return internal[static_cast<std::size_t>(edge)] != 0; }

    // Records the birth of edge `born`, not internal. Its endpoints lay in the components with roots
    // rootA and rootB before the birth; newRoot is the root of their union (rootA == rootB == newRoot
    // for a self-loop). find(x) must already answer newRoot for every node of both components.
    // Takes out of the running total the rate of `born` and of every edge that this birth makes
    // internal (also, at the first birth of a process, every self-loop: no self-loop can ever merge
    // two components), flags those edges internal (but not `born` itself) and calls onInternal(edge)
    // for each of them.
    template <class Find, class OnInternal>
    void recordBirth(int born, int rootA, int rootB, int newRoot, Find&& find, OnInternal&& onInternal);

    int edgeCount() const { return layout ? static_cast<int>(layout->first.size()) : 0; }

private:
    // The network's part, fixed once built.
    struct Layout {
        // Per edge.
        std::vector<int> first, second;
        std::vector<std::int64_t> fixedRate;
        std::vector<int> selfLoops;
        std::int64_t selfLoopTotal = 0;
        std::int64_t total = 0;
        double unit = 1.0;  // 2^-s
        // The lists at the start of a process, each node holding the ends at it, so that reset() needs
        // no allocation.
        std::vector<int> initialNext, initialHead, initialTail, initialLength;
    };

    void removeSelfLoops();

    std::shared_ptr<const Layout> layout;

    // The process's part. Per edge: no longer crossing.
    std::vector<char> internal;
    // Per edge end (slot 2e is edge e's first end, 2e + 1 its second): next slot in the component's list.
    std::vector<int> next;
    // Per node id (index 0 unused): list of the component rooted there.
    std::vector<int> head, tail, length;
    std::int64_t current = 0;
    bool started = false;
};

template <class Find, class OnInternal>
void CrossingEdges::recordBirth(int born, int rootA, int rootB, int newRoot, Find&& find, OnInternal&& onInternal) {
    const std::vector<int>& first = layout->first;
    const std::vector<int>& second = layout->second;
    const std::vector<std::int64_t>& fixedRate = layout->fixedRate;
    if (!started) {
        started = true;
        removeSelfLoops();
        for (int loop : layout->selfLoops) {
            if (loop != born) onInternal(loop);
        }
    }
    if (!internal[static_cast<std::size_t>(born)]) {
        // Marked here as no longer crossing (its other end is still listed in the other component), but
        // not reported: the born edge is never visited again by the caller.
        internal[static_cast<std::size_t>(born)] = 1;
        current -= fixedRate[static_cast<std::size_t>(born)];
    }
    if (rootA == rootB) return;

    // Scan the shorter list; keep the ends whose edge still crosses, drop the others.
    int scanned = length[static_cast<std::size_t>(rootA)] <= length[static_cast<std::size_t>(rootB)] ? rootA : rootB;
    int other = scanned == rootA ? rootB : rootA;
    int keptHead = -1, keptTail = -1, kept = 0;
    for (int slot = head[static_cast<std::size_t>(scanned)]; slot != -1;) {
        int following = next[static_cast<std::size_t>(slot)];
        int e = slot >> 1;
        bool keep = false;
        if (!internal[static_cast<std::size_t>(e)]) {
            int far = (slot & 1) ? first[static_cast<std::size_t>(e)] : second[static_cast<std::size_t>(e)];
            if (find(far) == newRoot) {
                internal[static_cast<std::size_t>(e)] = 1;
                current -= fixedRate[static_cast<std::size_t>(e)];
                onInternal(e);
            } else {
                keep = true;
            }
        }
        if (keep) {
            next[static_cast<std::size_t>(slot)] = -1;
            if (keptTail == -1) keptHead = slot; else next[static_cast<std::size_t>(keptTail)] = slot;
            keptTail = slot;
            ++kept;
        }
        slot = following;
    }
    // The merged list: the kept ends, then the other component's list as it stands.
    int mergedHead = head[static_cast<std::size_t>(other)];
    int mergedTail = tail[static_cast<std::size_t>(other)];
    int mergedLength = length[static_cast<std::size_t>(other)] + kept;
    if (keptHead != -1) {
        next[static_cast<std::size_t>(keptTail)] = mergedHead;
        mergedHead = keptHead;
        if (mergedTail == -1) mergedTail = keptTail;
    }
    head[static_cast<std::size_t>(scanned)] = tail[static_cast<std::size_t>(scanned)] = -1;
    length[static_cast<std::size_t>(scanned)] = 0;
    head[static_cast<std::size_t>(other)] = tail[static_cast<std::size_t>(other)] = -1;
    length[static_cast<std::size_t>(other)] = 0;
    head[static_cast<std::size_t>(newRoot)] = mergedHead;
    tail[static_cast<std::size_t>(newRoot)] = mergedTail;
    length[static_cast<std::size_t>(newRoot)] = mergedLength;
}
