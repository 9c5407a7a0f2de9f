#include "cuts/CutFamily.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace tarnwick {

namespace {

// The enumeration state. Nodes are ranked terminals first, so that every connected set holding a
// terminal has a terminal of least rank, its seed; ESU (Wernicke) then yields each such set once: the
// candidates of a set are only nodes of higher rank than the seed that are neither in the set nor next
// to it before the node that brings them in.
class Enumerator {
public:
    Enumerator(const Graph& graph, const std::vector<int>& terminals, const CutFamilySettings& given)
        : settings(given) {
        n = static_cast<int>(graph.getNodes().size());
        const auto& edges = graph.getEdges();
        rate.resize(edges.size());
        std::vector<int> degree(static_cast<std::size_t>(n) + 2, 0);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            rate[e] = graph.rate(e);
            if (edges[e].first == edges[e].second) continue;  // a self-loop is in no cut
            ++degree[static_cast<std::size_t>(edges[e].first)];
            ++degree[static_cast<std::size_t>(edges[e].second)];
        }
        start.assign(static_cast<std::size_t>(n) + 2, 0);
        for (int v = 1; v <= n + 1; ++v)
            start[static_cast<std::size_t>(v)] =
                start[static_cast<std::size_t>(v - 1)] + degree[static_cast<std::size_t>(v - 1)];
        neighbour.resize(static_cast<std::size_t>(start[static_cast<std::size_t>(n) + 1]));
        viaEdge.resize(neighbour.size());
        std::vector<int> fill(start.begin(), start.end());
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const int a = edges[e].first, b = edges[e].second;
            if (a == b) continue;
            neighbour[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)])] = b;
            viaEdge[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = static_cast<int>(e);
            neighbour[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)])] = a;
            viaEdge[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = static_cast<int>(e);
        }
        isTerminal.assign(static_cast<std::size_t>(n) + 1, 0);
        for (int t : terminals) isTerminal[static_cast<std::size_t>(t)] = 1;
        for (int v = 1; v <= n; ++v)
            if (isTerminal[static_cast<std::size_t>(v)]) seeds.push_back(v);
        terminalTotal = static_cast<int>(seeds.size());
        rank.assign(static_cast<std::size_t>(n) + 1, 0);
        int r = 0;
        for (int v : seeds) rank[static_cast<std::size_t>(v)] = r++;
        for (int v = 1; v <= n; ++v)
            if (!isTerminal[static_cast<std::size_t>(v)]) rank[static_cast<std::size_t>(v)] = r++;
        inSet.assign(static_cast<std::size_t>(n) + 1, 0);
        touched.assign(static_cast<std::size_t>(n) + 1, 0);
        stamp.assign(static_cast<std::size_t>(n) + 1, 0);
        margin = settings.margin < 0.0 ? automaticCutMargin() : settings.margin;
    }

    CutFamily run() {
        CutFamily family;
        family.margin = margin;
        if (terminalTotal < 2) return family;
        int quiet = 0;
        // Sizes in a row after which the family held no new cut: a cut is often reached again from a
        // larger set, which the stopping rule counts as found (and goes on) but convergence does not.
        int settled = 0;
        std::size_t distinctBefore = 0;
        double massBefore = 0.0;
        for (int side = 1; side <= settings.maxSide && side < n; ++side) {
            maxSide = side;
            const std::size_t before = found.size();
            const double bestBefore = best;
            aborted = false;
            for (int seed : seeds) {
                grow(seed);
                if (aborted) break;
            }
            if (aborted) break;
            family.largestSide = side;
            const bool added = found.size() > before || best < bestBefore;
            quiet = added ? 0 : quiet + 1;
            const Distinct distinct = distinctCuts(found);
            settled = distinct.count > distinctBefore || best < bestBefore ? 0 : settled + 1;
            distinctBefore = distinct.count;
            family.converged = settled >= 2 || side + 1 >= n;
            family.lastSizeShare = distinct.mass > 0.0 ? (distinct.mass - massBefore) / distinct.mass : 1.0;
            massBefore = distinct.mass;
            if (quiet >= 2) break;
        }
        family.visits = visits;
        family.work = work;
        prune();
        std::sort(found.begin(), found.end(), [](const Cut& a, const Cut& b) {
            return a.weight < b.weight || (a.weight == b.weight && a.edges < b.edges);
        });
        if (!found.empty()) family.minimumWeight = found.front().weight;
        const double limit = threshold();
        std::size_t keep = 0;
        while (keep < found.size() && found[keep].weight <= limit) ++keep;
        if (keep > settings.maxCuts) {
            keep = settings.maxCuts;
            family.capped = true;
        }
        // What the family leaves out: the cuts past the caps and the next layer of weights.
        for (std::size_t c = keep; c < found.size(); ++c) family.beyondProbability += std::exp(-found[c].weight);
        for (const Cut& c : beyond)
            if (c.weight > limit && c.weight <= outerThreshold()) family.beyondProbability += std::exp(-c.weight);
        found.resize(keep);
        family.cuts = std::move(found);
        return family;
    }

private:
    // Cuts within a hair of the bound count as within it: a weight summed in another order must not
    // fall out.
    double threshold() const { return best + margin + 1e-9 * std::max(1.0, std::fabs(best + margin)); }
    // The next layer, as wide again (at least the automatic margin, so that a family of the lightest
    // cuts alone still sees the ones after them), kept apart for the family's remainder scale only.
    double outerThreshold() const { return threshold() + std::max(margin, automaticCutMargin()); }

    void grow(int seed) {
        seedRank = rank[static_cast<std::size_t>(seed)];
        members.clear();
        std::vector<int> extension;
        addNode(seed);
        ++stampNow;
        for (int i = start[static_cast<std::size_t>(seed)]; i < start[static_cast<std::size_t>(seed) + 1]; ++i) {
            const int u = neighbour[static_cast<std::size_t>(i)];
            if (rank[static_cast<std::size_t>(u)] > seedRank && stamp[static_cast<std::size_t>(u)] != stampNow) {
                stamp[static_cast<std::size_t>(u)] = stampNow;
                extension.push_back(u);
            }
        }
        extend(extension);
        removeNode(seed);
    }

    void extend(std::vector<int> extension) {
        if (++visits > settings.maxVisits || (settings.maxWork > 0 && work > settings.maxWork) ||
            ((visits & 1023u) == 0 && settings.stop.stopRequested())) {
            aborted = true;
            return;
        }
        if (terminalsIn < terminalTotal) record();
        if (static_cast<int>(members.size()) >= maxSide) return;
        while (!extension.empty() && !aborted) {
            const int w = extension.back();
            extension.pop_back();
            // The exclusive neighbours of w: beyond the set and not next to it yet.
            std::vector<int> next = extension;
            ++stampNow;
            for (int x : next) stamp[static_cast<std::size_t>(x)] = stampNow;
            for (int i = start[static_cast<std::size_t>(w)]; i < start[static_cast<std::size_t>(w) + 1]; ++i) {
                const std::size_t u = static_cast<std::size_t>(neighbour[static_cast<std::size_t>(i)]);
                if (rank[u] <= seedRank || inSet[u] || touched[u] || stamp[u] == stampNow) continue;
                stamp[u] = stampNow;
                next.push_back(static_cast<int>(u));
            }
            addNode(w);
            extend(std::move(next));
            removeNode(w);
        }
    }

    void addNode(int v) {
        const std::size_t uv = static_cast<std::size_t>(v);
        inSet[uv] = 1;
        members.push_back(v);
        terminalsIn += isTerminal[uv];
        work += static_cast<std::size_t>(start[uv + 1] - start[uv]);
        for (int i = start[uv]; i < start[uv + 1]; ++i) {
            const std::size_t u = static_cast<std::size_t>(neighbour[static_cast<std::size_t>(i)]);
            ++touched[u];
            boundary += inSet[u] ? -rate[static_cast<std::size_t>(viaEdge[static_cast<std::size_t>(i)])]
                                 : rate[static_cast<std::size_t>(viaEdge[static_cast<std::size_t>(i)])];
        }
    }

    void removeNode(int v) {
        const std::size_t uv = static_cast<std::size_t>(v);
        for (int i = start[uv]; i < start[uv + 1]; ++i) {
            const std::size_t u = static_cast<std::size_t>(neighbour[static_cast<std::size_t>(i)]);
            --touched[u];
            boundary -= inSet[u] ? -rate[static_cast<std::size_t>(viaEdge[static_cast<std::size_t>(i)])]
                                 : rate[static_cast<std::size_t>(viaEdge[static_cast<std::size_t>(i)])];
        }
        inSet[uv] = 0;
        members.pop_back();
        terminalsIn -= isTerminal[uv];
        if (members.empty()) boundary = 0.0;  // no drift carried from one seed to the next
    }

    void record() {
        if (boundary > outerThreshold() + 1e-6 * boundary) return;
        Cut cut;
        for (int v : members) {
            work += static_cast<std::size_t>(start[static_cast<std::size_t>(v) + 1] - start[static_cast<std::size_t>(v)]);
            for (int i = start[static_cast<std::size_t>(v)]; i < start[static_cast<std::size_t>(v) + 1]; ++i) {
                if (!inSet[static_cast<std::size_t>(neighbour[static_cast<std::size_t>(i)])])
                    cut.edges.push_back(viaEdge[static_cast<std::size_t>(i)]);
            }
        }
        std::sort(cut.edges.begin(), cut.edges.end());
        // The weight summed afresh in edge order: the same for the same cut however it was reached.
        for (int e : cut.edges) cut.weight += rate[static_cast<std::size_t>(e)];
        if (cut.weight > outerThreshold()) return;
        if (cut.weight > threshold()) {
            beyond.push_back(std::move(cut));
            if (beyond.size() > 8 * settings.maxCuts + 1024) prune();
            return;
        }
        best = std::min(best, cut.weight);
        found.push_back(std::move(cut));
        if (found.size() > 8 * settings.maxCuts + 1024) prune();
    }

    // Drops what the current bound excludes and, beyond 4 maxCuts, the heaviest: the family keeps at
    // most maxCuts in the end, and the bound only falls.
    // The cuts that leave the family go to the next layer, which is held to the same cap.
    void prune() {
        dropRepeats(found);
        const double limit = threshold();
        const auto out =
            std::partition(found.begin(), found.end(), [limit](const Cut& c) { return c.weight <= limit; });
        for (auto it = out; it != found.end(); ++it) beyond.push_back(std::move(*it));
        found.erase(out, found.end());
        const std::size_t cap = 4 * settings.maxCuts + 16;
        keepLightest(found, cap);
        dropRepeats(beyond);
        const double outer = outerThreshold();
        beyond.erase(
            std::remove_if(beyond.begin(), beyond.end(), [outer](const Cut& c) { return c.weight > outer; }),
            beyond.end());
        keepLightest(beyond, cap);
    }

    static void keepLightest(std::vector<Cut>& cuts, std::size_t cap) {
        if (cuts.size() <= cap) return;
        std::nth_element(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(cap), cuts.end(),
                         [](const Cut& a, const Cut& b) { return a.weight < b.weight; });
        cuts.resize(cap);
    }

    // Each connected set is visited once, but a cut delta(S) can also arise as delta(S') for another
    // set (the complement, when both sides are small and hold terminals): equal edge lists go.
    // How many different edge sets the cuts hold, without reordering or copying them, and the sum of
    // their failure probabilities exp(-w) (Boole's bound on their union).
    struct Distinct {
        std::size_t count = 0;
        double mass = 0.0;
    };
    static Distinct distinctCuts(const std::vector<Cut>& cuts) {
        std::vector<const Cut*> sorted;
        sorted.reserve(cuts.size());
        for (const Cut& c : cuts) sorted.push_back(&c);
        std::sort(sorted.begin(), sorted.end(), [](const Cut* a, const Cut* b) { return a->edges < b->edges; });
        Distinct out;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && sorted[i]->edges == sorted[i - 1]->edges) continue;
            ++out.count;
            out.mass += std::exp(-sorted[i]->weight);
        }
        return out;
    }

    static void dropRepeats(std::vector<Cut>& cuts) {
        std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.edges < b.edges; });
        cuts.erase(
            std::unique(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.edges == b.edges; }),
            cuts.end());
    }

    const CutFamilySettings& settings;
    int n = 0;
    std::vector<double> rate;
    std::vector<int> start, neighbour, viaEdge;
    std::vector<char> isTerminal, inSet;
    std::vector<int> touched;  // per node, how many ends of edges from the set reach it
    std::vector<std::uint32_t> stamp;
    std::uint32_t stampNow = 0;
    std::vector<int> seeds, rank, members;
    int terminalTotal = 0, terminalsIn = 0, seedRank = 0, maxSide = 1;
    double boundary = 0.0, margin = 0.0, best = std::numeric_limits<double>::infinity();
    std::size_t visits = 0, work = 0;
    bool aborted = false;
    std::vector<Cut> found;
    std::vector<Cut> beyond;  // weights in (threshold, outerThreshold]
};

}  // namespace

double automaticCutMargin() { return std::log(1e6); }

CutFamily smallTerminalCuts(const Graph& graph, const std::vector<int>& terminals, const CutFamilySettings& settings) {
    return Enumerator(graph, terminals, settings).run();
}

}  // namespace tarnwick
