// Heuristic edge orders for the frontier evaluator. Three kinds of node order are tried:
//  - the identity (nodes by id): generated networks are often numbered along a good sweep already,
//    a grid row by row for instance, which is optimal for it;
//  - Cuthill-McKee: breadth-first search, unvisited neighbours taken by increasing degree. Each BFS level
//    separates the earlier levels from the later ones, so the frontier stays within about two levels;
//  - greedy growth: repeatedly introduce the outside node adjacent to the introduced set that leaves
//    the smallest frontier behind it (it may close frontier nodes whose last edge goes to it).
// Each is started from a pseudo-peripheral node (a sweep from one end is what keeps levels small) and
// then from the other nodes in id order while an allowance of elementary steps lasts, so that small
// networks get many candidates and large ones a few, with the same result on every run.

#include "exact/EdgeOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace tarnwick {

namespace {

// Elementary steps (adjacency entries visited, edges sorted) all candidates together may spend. About a
// tenth of a second; enough for every start node of a network of a few hundred edges.
constexpr std::int64_t kOrderWork = 30'000'000;

struct Neighbour {
    int node;
    int multiplicity;
};

// The network as the heuristics see it: adjacency with parallel edges folded into a multiplicity.
class OrderGraph {
public:
    OrderGraph(int nodeCount, const std::vector<std::pair<int, int>>& edges)
        : adjacency(static_cast<std::size_t>(nodeCount) + 1), degree(static_cast<std::size_t>(nodeCount) + 1, 0) {
        std::vector<std::pair<int, int>> arcs;
        arcs.reserve(2 * edges.size());
        for (const std::pair<int, int>& edge : edges) {
            arcs.emplace_back(edge.first, edge.second);
            arcs.emplace_back(edge.second, edge.first);
        }
        std::sort(arcs.begin(), arcs.end());
        for (const std::pair<int, int>& arc : arcs) {
            std::vector<Neighbour>& list = adjacency[static_cast<std::size_t>(arc.first)];
            if (!list.empty() && list.back().node == arc.second)
                ++list.back().multiplicity;
            else
                list.push_back({arc.second, 1});
            ++degree[static_cast<std::size_t>(arc.first)];
        }
        for (int v = 1; v <= nodeCount; ++v) {
            if (degree[static_cast<std::size_t>(v)] > 0) active.push_back(v);
        }
    }

    int nodeCount() const { return static_cast<int>(adjacency.size()) - 1; }
    const std::vector<Neighbour>& neighbours(int v) const { return adjacency[static_cast<std::size_t>(v)]; }
    int degreeOf(int v) const { return degree[static_cast<std::size_t>(v)]; }
    // The nodes with at least one edge, by id; only they are placed in a node order.
    const std::vector<int>& activeNodes() const { return active; }

private:
    std::vector<std::vector<Neighbour>> adjacency;
    std::vector<int> degree;
    std::vector<int> active;
};

// Breadth-first distances from start (-1 where unreachable) and the nodes in visiting order.
std::vector<int> bfsLevels(const OrderGraph& graph, int start, std::vector<int>& visitOrder) {
    std::vector<int> level(static_cast<std::size_t>(graph.nodeCount()) + 1, -1);
    visitOrder.clear();
    level[static_cast<std::size_t>(start)] = 0;
    visitOrder.push_back(start);
    for (std::size_t head = 0; head < visitOrder.size(); ++head) {
        const int v = visitOrder[head];
        for (const Neighbour& n : graph.neighbours(v)) {
            if (level[static_cast<std::size_t>(n.node)] < 0) {
                level[static_cast<std::size_t>(n.node)] = level[static_cast<std::size_t>(v)] + 1;
                visitOrder.push_back(n.node);
            }
        }
    }
    return level;
}

// George and Liu's pseudo-peripheral node: from a node of least degree, move to a node of least degree
// in the last BFS level while that increases the eccentricity.
int peripheralNode(const OrderGraph& graph, std::int64_t& work) {
    const std::vector<int>& active = graph.activeNodes();
    int r = *std::min_element(active.begin(), active.end(),
                              [&](int a, int b) { return graph.degreeOf(a) < graph.degreeOf(b); });
    std::vector<int> visitOrder;
    int eccentricity = -1;
    for (int sweep = 0; sweep < 8; ++sweep) {
        std::vector<int> level = bfsLevels(graph, r, visitOrder);
        work += static_cast<std::int64_t>(visitOrder.size()) + 2 * static_cast<std::int64_t>(active.size());
        const int depth = level[static_cast<std::size_t>(visitOrder.back())];
        if (depth <= eccentricity) break;
        eccentricity = depth;
        int next = visitOrder.back();
        for (int v : visitOrder) {
            if (level[static_cast<std::size_t>(v)] == depth && graph.degreeOf(v) < graph.degreeOf(next)) next = v;
        }
        r = next;
    }
    return r;
}

std::vector<int> cuthillMcKee(const OrderGraph& graph, int start, std::int64_t& work) {
    std::vector<char> seen(static_cast<std::size_t>(graph.nodeCount()) + 1, 0);
    std::vector<int> order;
    std::vector<int> fresh;
    std::size_t nextRoot = 0;
    const std::vector<int>& active = graph.activeNodes();
    int root = start;
    while (true) {
        seen[static_cast<std::size_t>(root)] = 1;
        order.push_back(root);
        for (std::size_t head = order.size() - 1; head < order.size(); ++head) {
            fresh.clear();
            for (const Neighbour& n : graph.neighbours(order[head])) {
                if (!seen[static_cast<std::size_t>(n.node)]) {
                    seen[static_cast<std::size_t>(n.node)] = 1;
                    fresh.push_back(n.node);
                }
            }
            work += static_cast<std::int64_t>(graph.neighbours(order[head]).size());
            std::sort(fresh.begin(), fresh.end(), [&](int a, int b) {
                return graph.degreeOf(a) != graph.degreeOf(b) ? graph.degreeOf(a) < graph.degreeOf(b) : a < b;
            });
            order.insert(order.end(), fresh.begin(), fresh.end());
        }
        // A second component (the evaluator never passes one, but the order must be a permutation).
        while (nextRoot < active.size() && seen[static_cast<std::size_t>(active[nextRoot])]) ++nextRoot;
        if (nextRoot == active.size()) break;
        root = active[nextRoot];
    }
    return order;
}

// Greedy least-width growth. With S the introduced nodes and F the frontier (nodes of S with an edge
// leaving S), introducing v takes the edges between v and S; afterwards a node u of F stays on the
// frontier unless all its remaining edges went to v, and v joins it unless all its edges went into S:
//     |F'| = |F| + [v keeps an edge outside S + v] - #{u in F : remaining(u) = mult(u, v)}.
// The candidate of least |F'| wins; ties go to the one that decides more edges now, then to the one with
// fewer edges left outside, then to the smaller id. Returns an empty order when the allowance runs out.
std::vector<int> greedyGrowth(const OrderGraph& graph, int start, std::int64_t& work) {
    const std::size_t size = static_cast<std::size_t>(graph.nodeCount()) + 1;
    std::vector<char> placed(size, 0);
    std::vector<int> remaining(size, 0);
    std::vector<std::size_t> boundaryIndex(size, std::numeric_limits<std::size_t>::max());
    std::vector<int> boundary;
    std::vector<int> order;
    const std::vector<int>& active = graph.activeNodes();
    for (int v : active) remaining[static_cast<std::size_t>(v)] = graph.degreeOf(v);
    std::size_t nextRoot = 0;
    int frontier = 0;

    auto introduce = [&](int v) {
        const std::size_t vi = static_cast<std::size_t>(v);
        placed[vi] = 1;
        order.push_back(v);
        if (boundaryIndex[vi] != std::numeric_limits<std::size_t>::max() && !boundary.empty()) {
            const int last = boundary.back();
            boundary[boundaryIndex[vi]] = last;
            boundaryIndex[static_cast<std::size_t>(last)] = boundaryIndex[vi];
            boundary.pop_back();
            boundaryIndex[vi] = std::numeric_limits<std::size_t>::max();
        }
        for (const Neighbour& n : graph.neighbours(v)) {
            const std::size_t ui = static_cast<std::size_t>(n.node);
            if (placed[ui]) {
                remaining[ui] -= n.multiplicity;
                remaining[vi] -= n.multiplicity;
                if (remaining[ui] == 0) --frontier;
            } else if (boundaryIndex[ui] == std::numeric_limits<std::size_t>::max()) {
                boundaryIndex[ui] = boundary.size();
                boundary.push_back(n.node);
            }
        }
        if (remaining[vi] > 0) ++frontier;
        work += static_cast<std::int64_t>(graph.neighbours(v).size());
    };

    introduce(start);
    while (order.size() < active.size()) {
        if (work > kOrderWork) return {};
        if (boundary.empty()) {
            while (placed[static_cast<std::size_t>(active[nextRoot])]) ++nextRoot;
            introduce(active[nextRoot]);
            continue;
        }
        int best = 0, bestWidth = 0, bestInto = 0, bestOutside = 0;
        for (int v : boundary) {
            int into = 0, closes = 0;
            for (const Neighbour& n : graph.neighbours(v)) {
                const std::size_t ui = static_cast<std::size_t>(n.node);
                if (placed[ui]) {
                    into += n.multiplicity;
                    if (remaining[ui] == n.multiplicity) ++closes;
                }
            }
            work += static_cast<std::int64_t>(graph.neighbours(v).size());
            const int outside = graph.degreeOf(v) - into;
            const int width = frontier + (outside > 0 ? 1 : 0) - closes;
            const bool better =
                best == 0 || width < bestWidth ||
                (width == bestWidth &&
                 (into > bestInto ||
                  (into == bestInto && (outside < bestOutside || (outside == bestOutside && v < best)))));
            if (better) {
                best = v;
                bestWidth = width;
                bestInto = into;
                bestOutside = outside;
            }
        }
        introduce(best);
    }
    return order;
}

std::vector<std::size_t> edgesFromNodeOrder(int nodeCount, const std::vector<std::pair<int, int>>& edges,
                                            const std::vector<int>& nodeOrder, std::int64_t& work) {
    std::vector<int> position(static_cast<std::size_t>(nodeCount) + 1, 0);
    for (std::size_t i = 0; i < nodeOrder.size(); ++i) {
        position[static_cast<std::size_t>(nodeOrder[i])] = static_cast<int>(i);
    }
    std::vector<std::size_t> order(edges.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto key = [&](std::size_t e) {
        const int a = position[static_cast<std::size_t>(edges[e].first)];
        const int b = position[static_cast<std::size_t>(edges[e].second)];
        return std::make_pair(std::max(a, b), std::min(a, b));
    };
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const auto kx = key(x), ky = key(y);
        return kx != ky ? kx < ky : x < y;
    });
    const double m = static_cast<double>(edges.size()) + 1.0;
    work += static_cast<std::int64_t>(m * std::log2(m + 1.0)) + static_cast<std::int64_t>(nodeCount);
    return order;
}

bool lessProfile(const FrontierProfile& a, const FrontierProfile& b) {
    return a.maxWidth != b.maxWidth ? a.maxWidth < b.maxWidth : a.cost < b.cost;
}

}  // namespace

FrontierProfile frontierProfile(int nodeCount, const std::vector<std::pair<int, int>>& edges,
                                const std::vector<std::size_t>& order) {
    std::vector<std::size_t> last(static_cast<std::size_t>(nodeCount) + 1, 0);
    std::vector<char> entered(static_cast<std::size_t>(nodeCount) + 1, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        last[static_cast<std::size_t>(edges[order[k]].first)] = k;
        last[static_cast<std::size_t>(edges[order[k]].second)] = k;
    }
    FrontierProfile profile;
    int width = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::pair<int, int>& edge = edges[order[k]];
        for (int v : {edge.first, edge.second}) {
            if (!entered[static_cast<std::size_t>(v)]) {
                entered[static_cast<std::size_t>(v)] = 1;
                ++width;
            }
        }
        profile.maxWidth = std::max(profile.maxWidth, width);
        profile.cost += std::pow(4.0, std::min(width, 500));
        for (int v : {edge.first, edge.second}) {
            if (last[static_cast<std::size_t>(v)] == k && entered[static_cast<std::size_t>(v)] == 1) {
                entered[static_cast<std::size_t>(v)] = 2;
                --width;
            }
        }
    }
    return profile;
}

std::vector<std::size_t> frontierEdgeOrder(int nodeCount, const std::vector<std::pair<int, int>>& edges) {
    if (edges.empty()) return {};
    const OrderGraph graph(nodeCount, edges);
    std::int64_t work = 0;

    std::vector<std::size_t> best = edgesFromNodeOrder(nodeCount, edges, graph.activeNodes(), work);
    FrontierProfile bestProfile = frontierProfile(nodeCount, edges, best);
    auto consider = [&](const std::vector<int>& nodeOrder) {
        if (nodeOrder.empty()) return;
        std::vector<std::size_t> order = edgesFromNodeOrder(nodeCount, edges, nodeOrder, work);
        const FrontierProfile profile = frontierProfile(nodeCount, edges, order);
        work += static_cast<std::int64_t>(order.size());
        if (lessProfile(profile, bestProfile)) {
            best = std::move(order);
            bestProfile = profile;
        }
    };

    const int peripheral = peripheralNode(graph, work);
    std::vector<int> starts{peripheral};
    for (int v : graph.activeNodes()) {
        if (v != peripheral) starts.push_back(v);
    }
    for (int start : starts) {
        if (work > kOrderWork) break;
        consider(cuthillMcKee(graph, start, work));
        if (work > kOrderWork) break;
        consider(greedyGrowth(graph, start, work));
    }
    return best;
}

}  // namespace tarnwick
