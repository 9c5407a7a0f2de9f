// Why edges with p = 1 and p = 0 are taken out before sampling: the estimators give every edge the rate
// -ln(1 - p), which is infinite at p = 1 and zero at p = 0. An edge that always works is equivalent to
// merging its endpoints (every cut that separates the terminals must avoid it, so contracting it changes
// no event "terminals separated"); an edge that never works is equivalent to no edge at all. Both
// operations keep the unreliability exactly.
//
// After them every remaining edge has 0 < p < 1, so every subset of the remaining edges is the working
// set with positive probability. Hence the terminals (now at least two distinct nodes) are separated with
// probability 1 if no path of remaining edges joins them, and otherwise both joined (all edges up) and
// separated (all edges down) have positive probability: the three statuses are exactly the cases
// unreliability 0, unreliability 1 and 0 < unreliability < 1.
//
// Why the reductions keep the unreliability U exactly: each of them keeps the joint law of the relation
// "terminal s and terminal t lie in one component of the working edges", because every path between two
// terminals can be taken simple, and
// - a component without a terminal carries no such path, and its edges are independent of the others;
// - a self-loop lies on no simple path;
// - a simple path never enters a non-terminal node of degree 1 (it could only leave by the same edge);
// - a bundle of parallel edges joins its endpoints iff one of them works: it fails with q1 q2;
// - a simple path through a non-terminal node of degree 2 with neighbours a != b uses both its edges, so
//   the pair acts as one edge a-b that works iff both do: p = p1 p2, independent of every other edge;
// - a simple path that enters a cycle hanging at one node (through non-terminal nodes of degree 2) must
//   leave it through the same node, so it does not.
// None of them merges two nodes or separates a component, so the status found before them still holds.
//
// Why the reduced edges carry both q and p: for a reliable network U is a polynomial in the small q, and a
// q of 1e-12 known only through p = 1 - q has kept about four significant digits; the other way round, a
// series chain of two edges with p = 3e-18 works with p = 9e-36, whose q = 1 - p rounds to 1, an edge that
// never works (and U = 1, R = 0 where R = 1 - U is 9e-36). So both are formed with positive terms only,
//   parallel   q = q1 q2,             p = p1 + p2 q1   (= 1 - q1 q2),
//   series     q = q1 + q2 p1,        p = p1 p2        (= 1 - q),
// each of full relative accuracy however small its operands. Perturbing one edge's q by a relative e
// changes U by at most a relative e (U = q U0 + p U1 with 0 <= U1 <= U0), and perturbing its p by a
// relative e changes R = 1 - U by at most a relative e (R = p R1 + q R0 with 0 <= R0 <= R1).

#include "tarnwick/NetworkPreparation.h"

#include "merge/UnionFind.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick {

namespace {

// Fills result.graph, result.terminals and result.status from graph and terminals (which must not be
// members of result) and adds to the counts of contracted and removed edges.
void contractCertainEdges(const Graph& graph, const std::vector<int>& terminals, PreparedNetwork& result) {
    const int n = static_cast<int>(graph.getNodes().size());
    const std::vector<std::pair<int, int>>& edges = graph.getEdges();
    const std::vector<double>& probabilities = graph.getProbabilities();
    const bool byFailure = !graph.getFailureProbabilities().empty();

    UnionFind contracted;
    contracted.init(n + 1);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (graph.alwaysWorks(e)) {
            contracted.unite(edges[e].first, edges[e].second);
            ++result.contractedEdges;
        }
    }

    // Scanning the old ids upwards, the first member of a class met is its smallest id, so numbering
    // classes at first meeting orders the new ids by smallest original id.
    std::vector<int> newId(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> classId(static_cast<std::size_t>(n) + 1, 0);
    int newCount = 0;
    for (int v = 1; v <= n; ++v) {
        int root = contracted.find(v);
        if (classId[static_cast<std::size_t>(root)] == 0) classId[static_cast<std::size_t>(root)] = ++newCount;
        newId[static_cast<std::size_t>(v)] = classId[static_cast<std::size_t>(root)];
    }

    std::vector<int> nodes(static_cast<std::size_t>(newCount));
    std::iota(nodes.begin(), nodes.end(), 1);
    std::vector<std::pair<int, int>> keptEdges;
    std::vector<double> keptProbabilities;
    std::vector<double> keptFailures;  // with keptProbabilities, both as given
    keptEdges.reserve(edges.size());
    keptProbabilities.reserve(edges.size());
    if (byFailure) keptFailures.reserve(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (graph.alwaysWorks(e)) continue;
        if (graph.neverWorks(e)) {
            ++result.removedEdges;
            continue;
        }
        keptEdges.emplace_back(newId[static_cast<std::size_t>(edges[e].first)],
                               newId[static_cast<std::size_t>(edges[e].second)]);
        keptProbabilities.push_back(probabilities[e]);
        if (byFailure) keptFailures.push_back(graph.getFailureProbabilities()[e]);
    }

    result.terminals.clear();
    for (int t : terminals) result.terminals.push_back(newId[static_cast<std::size_t>(t)]);

    bool oneNode = true;
    for (int t : result.terminals) oneNode = oneNode && t == result.terminals.front();
    if (oneNode) {
        result.status = TerminalStatus::AlwaysJoined;
    } else {
        UnionFind joined;
    joined.init(newCount + 1);
        for (const std::pair<int, int>& edge : keptEdges) joined.unite(edge.first, edge.second);
        int root = joined.find(result.terminals.front());
        bool reachable = true;
        for (int t : result.terminals) reachable = reachable && joined.find(t) == root;
        result.status = reachable ? TerminalStatus::Separable : TerminalStatus::NeverJoined;
    }

    result.graph = Graph(std::move(nodes), std::move(keptEdges), std::move(keptProbabilities));
    if (byFailure) result.graph.setComplementaryProbabilities(result.graph.getProbabilities(), std::move(keptFailures));
}

using EdgeId = std::uint32_t;

// The live edge between two nodes, by the pair of its ends, for the series steps whose ends have long
// incidence lists: open addressing with linear probing, keys packed as (min << 32) | max (never 0,
// since node ids start at 1). Nothing is erased: an edge dies only with one of its ends (or into a
// parallel edge, which keeps the entry), so a later search never asks for the key of a dead edge; its
// entry only takes room. When used slots pass 3/4 of the capacity, the owner rebuilds the table from
// its entries that still name a live edge, at capacity 3/2 of their number: a rebuild then follows at
// least capacity/12 insertions and costs O(capacity), and every probe sequence stays short.
class EdgeTable {
public:
    EdgeTable() = default;
    explicit EdgeTable(std::size_t entries) : keys(entries + entries / 2 + 16, vacant), values(keys.size(), 0) {}

    static std::uint64_t key(int a, int b) {
        if (a > b) std::swap(a, b);
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    }

    bool empty() const { return keys.empty(); }
    bool crowded() const { return used > keys.size() / 4 * 3; }

    // The slot that holds k, or the vacant slot where k belongs.
    std::size_t slotOf(std::uint64_t k) const {
        // The top 32 bits of k * 2^64/phi (Fibonacci hashing) scaled to the capacity, which stays below
        // 2^32 as the edges are fewer than 2^31.
        const std::uint64_t hash = (k * 0x9E3779B97F4A7C15ull) >> 32;
        std::size_t i = static_cast<std::size_t>((hash * keys.size()) >> 32);
        while (keys[i] != vacant && keys[i] != k) i = i + 1 == keys.size() ? 0 : i + 1;
        return i;
    }
    bool holds(std::size_t slot) const { return keys[slot] != vacant; }
    EdgeId edgeAt(std::size_t slot) const { return values[slot]; }
    void set(std::size_t slot, std::uint64_t k, EdgeId e) {
        if (keys[slot] == vacant) ++used;
        keys[slot] = k;
        values[slot] = e;
    }

    // Calls f(key, edge) for every entry.
    template <class F>
    void forEach(F f) const {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != vacant) f(keys[i], values[i]);
        }
    }

private:
    static constexpr std::uint64_t vacant = 0;

    std::vector<std::uint64_t> keys;
    std::vector<EdgeId> values;
    std::size_t used = 0;
};

// An edge of the network under reduction; its id is its index in the input while it is one of the
// input's edges (a combined edge reuses the id of one of those it stands for). q and p are both kept,
// each of full relative accuracy, as shown at the top.
struct WorkEdge {
    int a;
    int b;
    double q;
    double p;
    std::uint32_t slotA;     // where the edge is listed among the incidences of a
    std::uint32_t slotB;     // ... and of b
    std::uint32_t position;  // the smallest input index among the edges it stands for
    bool alive;
    bool combined;  // q was formed from two or more input edges
};

// Reduction to a fixed point in time linear in n + m. Incidences are one array in node order (CSR);
// dead edges stay listed and are skipped. The graph is kept simple (no self-loop, one live edge per
// node pair), so a node of degree 2 has two distinct neighbours. A series step takes a whole chain of
// non-terminal degree-2 nodes x - v1 - ... - vk - y at once; the edge x-y it forms reuses the id and
// the incidence entry at x of the chain's first edge, and takes over the entry at y of its last, so
// no list ever grows. Every node is scanned once when it is removed; the ends of a chain are scanned
// only when one of their lists is short, otherwise the pair is looked up in an EdgeTable.
class Reducer {
public:
    Reducer(const Graph& graph, const std::vector<int>& terminals)
        : nodeCount(graph.getNodes().size()),
          isTerminal(nodeCount + 1, 0),
          present(nodeCount + 1, 1),
          degree(nodeCount + 1, 0),
          byFailure(!graph.getFailureProbabilities().empty()) {
        for (int t : terminals) isTerminal[static_cast<std::size_t>(t)] = 1;
        const std::vector<std::pair<int, int>>& ends = graph.getEdges();
        edges.reserve(ends.size());
        for (std::size_t e = 0; e < ends.size(); ++e) {
            edges.push_back({ends[e].first, ends[e].second, graph.failureProbability(e), graph.getProbabilities()[e],
                             0, 0, static_cast<std::uint32_t>(e), true, false});
        }
    }

    // Edge ids, incidence entries and positions are 32 bits wide: a network of 2^31 edges or more (a
    // Graph of some 50 GB) is left unreduced.
    static bool fits(const Graph& graph) { return graph.getEdges().size() < (std::size_t{1} << 31); }

    void reduce(PreparedNetwork& counts) {
        listIncidences();
        dropComponentsWithoutTerminals(counts);
        for (const WorkEdge& edge : edges) {
            if (edge.a == edge.b && present[static_cast<std::size_t>(edge.a)]) ++counts.removedSelfLoops;
        }
        mergeParallelEdges(counts);
        // Leaves first: then every dangling tree is gone before any series step, and the series steps
        // (and their count) concern only the part of the network that lies between terminals. The nodes
        // of degree 2 from the start are visited in order rather than queued.
        for (std::size_t v = 1; v <= nodeCount; ++v) {
            if (present[v] && !isTerminal[v] && degree[v] <= 1) leaves.push_back(static_cast<int>(v));
        }
        settleQueued(counts);
        for (std::size_t v = 1; v <= nodeCount; ++v) {
            if (present[v] && !isTerminal[v] && degree[v] == 2) {
                settle(static_cast<int>(v), counts);
                settleQueued(counts);
            }
        }
    }

    // Replaces result.graph (the network reduced) and renumbers result.terminals: nodes keep their
    // order, edges are ordered by position.
    void write(PreparedNetwork& result) const {
        std::vector<int> newId(nodeCount + 1, 0);
        int newCount = 0;
        for (std::size_t v = 1; v <= nodeCount; ++v) {
            if (present[v]) newId[v] = ++newCount;
        }
        std::vector<EdgeId> atPosition(edges.size(), noEdge);
        bool combined = false;
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (!edges[e].alive) continue;
            atPosition[edges[e].position] = static_cast<EdgeId>(e);
            combined = combined || edges[e].combined;
        }

        std::vector<int> nodes(static_cast<std::size_t>(newCount));
        std::iota(nodes.begin(), nodes.end(), 1);
        std::vector<std::pair<int, int>> ends;
        std::vector<double> p;
        std::vector<double> q;
        for (EdgeId e : atPosition) {
            if (e == noEdge) continue;
            const WorkEdge& edge = edges[e];
            ends.emplace_back(newId[static_cast<std::size_t>(edge.a)], newId[static_cast<std::size_t>(edge.b)]);
            // The smaller of the two carries the edge's information; the larger, in [1/2, 1], is taken as
            // 1 - smaller, within one rounding of its value. This also undoes the drift of the two apart
            // over a long chain (each step adds a rounding to each) and a parallel p = p1 + p2 q1 rounded
            // above 1.
            const bool byQ = edge.q <= edge.p;
            q.push_back(!edge.combined || byQ ? edge.q : 1.0 - edge.p);
            p.push_back(!edge.combined || !byQ ? edge.p : 1.0 - edge.q);
        }
        for (int& t : result.terminals) t = newId[static_cast<std::size_t>(t)];
        result.graph = Graph(std::move(nodes), std::move(ends), std::move(p));
        // Rates from p (-log1p(-p)) and from q (-log(q)) may differ in the last bit. Where every edge left
        // is one of the input's, the input's own form is kept, so that seeded runs on networks that need
        // no merging are unchanged.
        if (combined || byFailure) result.graph.setComplementaryProbabilities(result.graph.getProbabilities(), std::move(q));
    }

private:
    static constexpr EdgeId noEdge = std::numeric_limits<EdgeId>::max();
    // Scanning a list this short costs no more than a table lookup.
    static constexpr std::size_t shortList = 32;

    // A search from the terminals marks what is kept; every further search started from a node it did
    // not reach is one component dropped.
    void dropComponentsWithoutTerminals(PreparedNetwork& counts) {
        std::fill(present.begin(), present.end(), 0);
        for (std::size_t v = 1; v <= nodeCount; ++v) {
            if (isTerminal[v] && !present[v]) mark(static_cast<int>(v), 1);
        }
        for (std::size_t v = 1; v <= nodeCount; ++v) {
            if (present[v]) continue;
            mark(static_cast<int>(v), 2);
            ++counts.droppedComponents;
        }
        for (char& kept : present) kept = kept == 1;
        for (WorkEdge& edge : edges) edge.alive = edge.alive && present[static_cast<std::size_t>(edge.a)];
    }

    // Sets present to label on everything reachable from v (v's label still 0). The queue of leaves is
    // still empty and serves as the stack.
    void mark(int v, char label) {
        std::vector<int>& stack = leaves;
        present[static_cast<std::size_t>(v)] = label;
        stack.push_back(v);
        while (!stack.empty()) {
            const std::size_t u = static_cast<std::size_t>(stack.back());
            stack.pop_back();
            for (std::uint32_t k = firstSlot[u]; k < firstSlot[u + 1]; ++k) {
                const std::size_t w = static_cast<std::size_t>(slots[k].other);
                if (present[w]) continue;
                present[w] = label;
                stack.push_back(static_cast<int>(w));
            }
        }
    }

    // Self-loops are left out (and dead) from the start.
    void listIncidences() {
        for (WorkEdge& edge : edges) {
            if (edge.a == edge.b) {
                edge.alive = false;
                continue;
            }
            ++degree[static_cast<std::size_t>(edge.a)];
            ++degree[static_cast<std::size_t>(edge.b)];
        }
        firstSlot.assign(nodeCount + 2, 0);
        for (std::size_t v = 1; v <= nodeCount; ++v) {
            firstSlot[v + 1] = firstSlot[v] + static_cast<std::uint32_t>(degree[v]);
        }
        slots.resize(firstSlot[nodeCount + 1]);
        // The degrees are counted again while the lists fill.
        std::fill(degree.begin(), degree.end(), 0);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            WorkEdge& edge = edges[e];
            if (!edge.alive) continue;
            const std::size_t a = static_cast<std::size_t>(edge.a);
            const std::size_t b = static_cast<std::size_t>(edge.b);
            edge.slotA = firstSlot[a] + static_cast<std::uint32_t>(degree[a]++);
            edge.slotB = firstSlot[b] + static_cast<std::uint32_t>(degree[b]++);
            slots[edge.slotA] = {static_cast<EdgeId>(e), edge.b};
            slots[edge.slotB] = {static_cast<EdgeId>(e), edge.a};
        }
    }

    // Each pair x < w is looked at from x only: going through the list of x, w is marked with the first
    // edge x-w met; a later one is parallel to it. Only self-loops and the edges of dropped components
    // are dead yet, and neither is met from a present x.
    void mergeParallelEdges(PreparedNetwork& counts) {
        std::vector<int> markedFrom(nodeCount + 1, 0);
        std::vector<EdgeId> markedEdge(nodeCount + 1, 0);
        for (std::size_t x = 1; x <= nodeCount; ++x) {
            if (!present[x]) continue;
            for (std::uint32_t k = firstSlot[x]; k < firstSlot[x + 1]; ++k) {
                const std::size_t w = static_cast<std::size_t>(slots[k].other);
                if (w < x) continue;
                if (markedFrom[w] == static_cast<int>(x)) {
                    absorb(markedEdge[w], slots[k].edge, counts);
                } else {
                    markedFrom[w] = static_cast<int>(x);
                    markedEdge[w] = slots[k].edge;
                }
            }
        }
    }

    // Two edges between the same nodes join them unless both fail: q = q1 q2, and p = p1 + p2 q1 (the first
    // works, or else the second does).
    void absorb(EdgeId kept, EdgeId gone, PreparedNetwork& counts) {
        WorkEdge& k = edges[kept];
        WorkEdge& g = edges[gone];
        k.p += g.p * k.q;
        k.q *= g.q;
        k.position = std::min(k.position, g.position);
        k.combined = true;
        g.alive = false;
        --degree[static_cast<std::size_t>(g.a)];
        --degree[static_cast<std::size_t>(g.b)];
        ++counts.parallelMerges;
    }

    void consider(int v) {
        const std::size_t i = static_cast<std::size_t>(v);
        if (!present[i] || isTerminal[i]) return;
        if (degree[i] <= 1)
            leaves.push_back(v);
        else if (degree[i] == 2)
            chainNodes.push_back(v);
    }

    void settleQueued(PreparedNetwork& counts) {
        while (!leaves.empty() || !chainNodes.empty()) {
            std::vector<int>& from = leaves.empty() ? chainNodes : leaves;
            const int v = from.back();
            from.pop_back();
            settle(v, counts);
        }
    }

    // A queued node may have been removed since; degrees only fall, so it still has degree <= 2.
    void settle(int v, PreparedNetwork& counts) {
        const std::size_t i = static_cast<std::size_t>(v);
        if (!present[i]) return;
        if (degree[i] == 0) {
            present[i] = 0;
            ++counts.prunedNodes;
        } else if (degree[i] == 1) {
            const EdgeId e = nextLiveEdge(v, noEdge);
            const int w = otherEnd(e, v);
            edges[e].alive = false;
            --degree[i];
            --degree[static_cast<std::size_t>(w)];
            present[i] = 0;
            ++counts.prunedNodes;
            consider(w);
        } else if (degree[i] == 2) {
            collapseChain(v, counts);
        }
    }

    void collapseChain(int v, PreparedNetwork& counts) {
        const EdgeId towardsX = nextLiveEdge(v, noEdge);
        const EdgeId towardsY = nextLiveEdge(v, towardsX);
        present[static_cast<std::size_t>(v)] = 0;
        // The chain so far, an empty one to begin with: it fails with q = 0 and works with p = 1.
        Chain chain{0.0, 1.0, std::numeric_limits<std::uint32_t>::max(), 1};
        const ChainEnd x = walk(v, towardsX, chain);
        const ChainEnd y = x.node == v ? x : walk(v, towardsY, chain);

        if (x.node == y.node) {
            // A cycle hanging at x (or, were x == v, one with no other node): a simple path between
            // terminals cannot enter it, as it would have to leave through x again.
            counts.prunedNodes += chain.passed;
            if (x.node == v) return;
            degree[static_cast<std::size_t>(x.node)] -= 2;
            consider(x.node);
            return;
        }

        // The edge x-y reuses the id and the entry at x of the chain's edge at x, and takes over the entry
        // at y of the edge at y, so the degrees of x and y stay as they were.
        const EdgeId r = x.edge;
        const std::uint32_t slotAtX = edges[r].a == x.node ? edges[r].slotA : edges[r].slotB;
        const WorkEdge& last = edges[y.edge];
        const std::uint32_t slotAtY = last.a == y.node ? last.slotA : last.slotB;
        edges[r] = {x.node, y.node, chain.q, chain.p, slotAtX, slotAtY, chain.position, true, true};
        slots[slotAtX].other = y.node;
        slots[slotAtY] = {r, x.node};
        counts.seriesReductions += chain.passed;

        const EdgeId parallel = findParallel(r);
        if (parallel != r) {
            absorb(parallel, r, counts);
            consider(x.node);
            consider(y.node);
        }
    }

    struct Chain {
        double q;
        double p;
        std::uint32_t position;
        std::size_t passed;  // nodes of degree 2 removed
    };
    struct ChainEnd {
        int node;
        EdgeId edge;  // the chain's edge at node
    };

    // Follows the chain from v along e through present non-terminal nodes of degree 2, removing them and
    // their edges and adding each edge to the chain in series: q = q1 + q2 p1 and p = p1 p2, all terms
    // positive, so each keeps its relative accuracy however small. Stops at the first other node, which is
    // v itself if the chain closes on it.
    ChainEnd walk(int v, EdgeId e, Chain& chain) {
        int at = v;
        for (;;) {
            WorkEdge& edge = edges[e];
            edge.alive = false;
            chain.q += edge.q * chain.p;
            chain.p *= edge.p;
            chain.position = std::min(chain.position, edge.position);
            const int w = edge.a == at ? edge.b : edge.a;
            const std::size_t i = static_cast<std::size_t>(w);
            if (!present[i] || isTerminal[i] || degree[i] != 2) return {w, e};
            present[i] = 0;
            ++chain.passed;
            e = nextLiveEdge(w, e);
            at = w;
        }
    }

    // The live edge of v other than `except`: v has degree 1 or 2 when asked.
    EdgeId nextLiveEdge(int v, EdgeId except) const {
        const std::size_t i = static_cast<std::size_t>(v);
        for (std::uint32_t s = firstSlot[i]; s < firstSlot[i + 1]; ++s) {
            const EdgeId e = slots[s].edge;
            if (e != except && edges[e].alive) return e;
        }
        return except;
    }

    // Another live edge between the ends of r, or r itself if there is none (r is then entered in the
    // table, if there is one). Once built, the table must see every new edge, so it serves all lookups.
    EdgeId findParallel(EdgeId r) {
        const int x = edges[r].a;
        const int y = edges[r].b;
        if (table.empty()) {
            const int s = listLength(x) <= listLength(y) ? x : y;
            if (listLength(s) <= shortList) {
                const int t = s == x ? y : x;
                const std::size_t i = static_cast<std::size_t>(s);
                for (std::uint32_t k = firstSlot[i]; k < firstSlot[i + 1]; ++k) {
                    const EdgeId f = slots[k].edge;
                    if (slots[k].other == t && f != r && edges[f].alive) return f;
                }
                return r;
            }
            buildTable(r);
        }
        const std::uint64_t k = EdgeTable::key(x, y);
        const std::size_t slot = table.slotOf(k);
        // The guard costs nothing and keeps a dead edge from being revived should the argument above
        // EdgeTable ever stop holding.
        if (table.holds(slot) && names(table.edgeAt(slot), k)) return table.edgeAt(slot);
        table.set(slot, k, r);
        if (table.crowded()) rebuildTable();
        return r;
    }

    // All live edges but r, which are pairwise non-parallel.
    void buildTable(EdgeId r) {
        std::size_t live = 0;
        for (const WorkEdge& edge : edges) live += edge.alive;
        table = EdgeTable(live);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const WorkEdge& edge = edges[e];
            if (!edge.alive || e == r) continue;
            const std::uint64_t k = EdgeTable::key(edge.a, edge.b);
            table.set(table.slotOf(k), k, static_cast<EdgeId>(e));
        }
    }

    void rebuildTable() {
        std::size_t valid = 0;
        table.forEach([&](std::uint64_t k, EdgeId e) { valid += names(e, k); });
        EdgeTable fresh(valid);
        table.forEach([&](std::uint64_t k, EdgeId e) {
            if (names(e, k)) fresh.set(fresh.slotOf(k), k, e);
        });
        table = std::move(fresh);
    }

    // Whether edge e is alive and joins the pair of key k (its id may have been reused for another pair).
    bool names(EdgeId e, std::uint64_t k) const {
        return edges[e].alive && EdgeTable::key(edges[e].a, edges[e].b) == k;
    }

    std::size_t listLength(int v) const {
        return firstSlot[static_cast<std::size_t>(v) + 1] - firstSlot[static_cast<std::size_t>(v)];
    }
    int otherEnd(EdgeId e, int v) const { return edges[e].a == v ? edges[e].b : edges[e].a; }

    std::size_t nodeCount;
    std::vector<char> isTerminal;
    std::vector<char> present;
    std::vector<int> degree;
    std::vector<WorkEdge> edges;
    // The incidences of v are slots[firstSlot[v] .. firstSlot[v + 1]), each with the other end, so that
    // a search needs no look at the edges themselves.
    struct Incidence {
        EdgeId edge;
        int other;
    };
    std::vector<std::uint32_t> firstSlot;
    std::vector<Incidence> slots;
    EdgeTable table;  // built only when a chain ends at two nodes with long lists
    std::vector<int> leaves;
    std::vector<int> chainNodes;
    bool byFailure;
};

// An edge whose combined p or q underflowed to 0 (below 2^-1074) is one the estimators must not see.
// Treating it as never working (or always working) changes R by at most p R1 (or U by at most q U0), below
// the smallest double, which neither the double R nor the double U can show.
bool hasCertainEdge(const Graph& graph) {
    for (std::size_t e = 0; e < graph.getEdges().size(); ++e) {
        if (graph.alwaysWorks(e) || graph.neverWorks(e)) return true;
    }
    return false;
}

void reduceInPlace(PreparedNetwork& prepared) {
    if (!Reducer::fits(prepared.graph)) return;
    Reducer reducer(prepared.graph, prepared.terminals);
    reducer.reduce(prepared);
    reducer.write(prepared);
}

}  // namespace

PreparedNetwork prepareNetwork(const Graph& graph, const std::vector<int>& terminals, bool reduce) {
    PreparedNetwork prepared;
    contractCertainEdges(graph, terminals, prepared);
    if (reduce) {
        reduceInPlace(prepared);
        // Every pass removes or contracts at least one edge, so this ends; it runs only for edges whose
        // p or q left the range of a double.
        while (hasCertainEdge(prepared.graph)) {
            const Graph reduced = std::move(prepared.graph);
            const std::vector<int> reducedTerminals = std::move(prepared.terminals);
            contractCertainEdges(reduced, reducedTerminals, prepared);
            reduceInPlace(prepared);
        }
    }
    prepared.nodeCount = prepared.graph.getNodes().size();
    prepared.edgeCount = prepared.graph.getEdges().size();
    std::vector<int> distinct = prepared.terminals;
    std::sort(distinct.begin(), distinct.end());
    prepared.terminalCount = static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    return prepared;
}

Graph conditionedGraph(const Graph& graph, const std::vector<std::size_t>& failed,
                       const std::vector<std::size_t>& working) {
    const std::size_t m = graph.getEdges().size();
    // Both complements as the graph holds them: q = 1 - p of an edge with p = 1e-30 is 1, and
    // setFailureProbabilities would make it an edge that never works.
    std::vector<double> q(m);
    for (std::size_t e = 0; e < m; ++e) q[e] = graph.failureProbability(e);
    std::vector<double> p = graph.getProbabilities();
    std::vector<char> fixed(m, 0);
    for (const auto* list : {&failed, &working}) {
        for (std::size_t e : *list) {
            if (e >= m) throw std::invalid_argument("edge " + std::to_string(e + 1) + " of " + std::to_string(m));
            if (list == &working && fixed[e] == 1)
                throw std::invalid_argument("edge " + std::to_string(e + 1) + " both failed and working");
            fixed[e] = list == &failed ? 1 : 2;
            q[e] = list == &failed ? 1.0 : 0.0;
            p[e] = 1.0 - q[e];
        }
    }
    Graph conditioned = graph;
    conditioned.setComplementaryProbabilities(std::move(p), std::move(q));
    return conditioned;
}

}  // namespace tarnwick
