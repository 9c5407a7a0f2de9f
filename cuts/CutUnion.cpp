/*
 * Computes the exact probability that at least one cut of a family has every edge failed, by
 * recursive conditioning. exactCutUnion renumbers the edges of the first count cuts to dense local
 * indices, each with its q and p from the graph, and passes the resulting events to a UnionSolver.
 * The solver's recursion normalises each subproblem, looks it up in a memo, and then either splits
 * it into independent groups or conditions on one edge. A shared call count, a work tally and the
 * stop token end the recursion early. cutUnionWithinBudget retries with half as many cuts until
 * one attempt fits.
 */
#include "cuts/CutUnion.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

namespace tarnwick {

namespace {

using Event = std::vector<int>;  // ascending local edge indices

// The memo, counters and overBudget flag live for the whole recursion and are never reset, so an
// instance is built for one solve.
class UnionSolver {
public:
    UnionSolver(std::vector<double> fail, std::vector<double> works, std::size_t allowed, std::size_t allowedWork,
                const StopToken* stopToken)
        : q(std::move(fail)), p(std::move(works)), budget(allowed), workBudget(allowedWork), stop(stopToken) {}

    // False once the budget is spent (the value is then meaningless).
    bool solve(std::vector<Event> events, double& value) {
        value = probability(std::move(events));
        return !overBudget;
    }
    std::size_t calls() const { return count; }
    std::size_t workDone() const { return work; }

private:
    double probability(std::vector<Event> events) {
        if (overBudget) return 0.0;
        // Memo hits also count as calls. The stop token is polled only on every 1024th call, which
        // keeps its cost off most subproblems.
        if (++count > budget || (stop && (count & 1023u) == 0 && stop->stopRequested())) {
            overBudget = true;
            return 0.0;
        }
        if (events.empty()) return 0.0;
        // A subproblem's work is linear in its events' edges (the sorts, key and maps below, up to
        // logarithms); counted before it is done, so no budget is passed by more than one subproblem.
        for (const Event& ev : events) work += ev.size() + 1;
        // Once overBudget is set, every pending and later call returns 0, so the value that
        // reaches solve is discarded through its false result.
        if (workBudget > 0 && work > workBudget) {
            overBudget = true;
            return 0.0;
        }
        for (const Event& ev : events)
            if (ev.empty()) return 1.0;
        // Sorting by size, then lexicographically, puts equal events next to each other for unique
        // and puts any subset before its supersets for dropImplied. For example, {1,2},{1},{1,2}
        // sorts to {1},{1,2},{1,2}; unique leaves {1},{1,2}, and dropping implied events leaves
        // {1}.
        std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.size() < b.size() || (a.size() == b.size() && a < b);
        });
        events.erase(std::unique(events.begin(), events.end()), events.end());
        dropImplied(events);

        // The key is taken after normalisation, so the same events given in another order share
        // one memo entry.
        const std::string key = keyOf(events);
        const auto memo = known.find(key);
        if (memo != known.end()) return memo->second;

        double result = 0.0;
        std::vector<std::vector<Event>> groups = independentGroups(events);
        if (groups.size() > 1) {
            // P(first group to occur is i), summed: every term positive.
            double noneYet = 1.0;
            // Two groups with probabilities 0.1 and 0.2 give 0.1 + 0.2 × 0.9 = 0.28, which equals
            // 1 − 0.9 × 0.8 but is built from positive terms only.
            for (std::vector<Event>& g : groups) {
                const double pg = probability(std::move(g));
                result += pg * noneYet;
                noneYet *= 1.0 - pg;
            }
        } else {
            events = std::move(groups.front());  // the grouping moved the events into their group
            const int e = mostFrequentEdge(events);
            std::vector<Event> failed, worked;
            // With e failed, an event that holds e needs only its other edges. With e working,
            // that event cannot occur and is left out of worked. For events {0,1},{1,2}, e is 1,
            // so failed is {0},{2}, worked is empty, and P = q_1 · P({0} or {2}).
            for (const Event& ev : events) {
                if (std::binary_search(ev.begin(), ev.end(), e)) {
                    Event rest;
                    for (int x : ev)
                        if (x != e) rest.push_back(x);
                    failed.push_back(std::move(rest));
                } else {
                    failed.push_back(ev);
                    worked.push_back(ev);
                }
            }
            const std::size_t ue = static_cast<std::size_t>(e);
            result = q[ue] * probability(std::move(failed)) + p[ue] * probability(std::move(worked));
        }
        // Results computed after the budget ran out are placeholder zeros, so they are kept out of
        // the memo.
        if (!overBudget) known.emplace(key, result);
        return result;
    }

    // Events sorted by size: one that contains an earlier (smaller or equal) one is implied by it.
    static void dropImplied(std::vector<Event>& events) {
        // Skipping this pass above 400 events leaves the union unchanged, because implied events
        // add nothing to it; only the work grows.
        if (events.size() > 400) return;  // quadratic; large families shrink by conditioning first
        std::vector<Event> kept;
        for (Event& ev : events) {
            bool implied = false;
            for (const Event& k : kept) {
                // std::includes needs both ranges sorted ascending, which every event is.
                if (std::includes(ev.begin(), ev.end(), k.begin(), k.end())) {
                    implied = true;
                    break;
                }
            }
            if (!implied) kept.push_back(std::move(ev));
        }
        events = std::move(kept);
    }

    // Each event's raw index bytes are followed by a −1 terminator, so {1,2},{3} and {1},{2,3} get
    // different keys.
    static std::string keyOf(const std::vector<Event>& events) {
        std::string key;
        for (const Event& ev : events) {
            for (int x : ev) {
                key.append(reinterpret_cast<const char*>(&x), sizeof x);
            }
            const int end = -1;
            key.append(reinterpret_cast<const char*>(&end), sizeof end);
        }
        return key;
    }

    // owner keeps the first event seen for each edge, and every later event holding that edge is
    // united with it. Groups then follow the order of their first event.
    std::vector<std::vector<Event>> independentGroups(std::vector<Event>& events) {
        // Union-find over the events through their edges.
        std::vector<int> parent(events.size());
        std::iota(parent.begin(), parent.end(), 0);
        // The find lambda uses path halving: each step points a node at its grandparent.
        auto find = [&parent](int x) {
            while (parent[static_cast<std::size_t>(x)] != x) {
                parent[static_cast<std::size_t>(x)] =
                    parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
                x = parent[static_cast<std::size_t>(x)];
            }
            return x;
        };
        std::unordered_map<int, int> owner;
        for (std::size_t i = 0; i < events.size(); ++i) {
            for (int x : events[i]) {
                const auto it = owner.emplace(x, static_cast<int>(i)).first;
                const int a = find(it->second), b = find(static_cast<int>(i));
                if (a != b) parent[static_cast<std::size_t>(a)] = b;
            }
        }
        std::unordered_map<int, std::size_t> index;
        std::vector<std::vector<Event>> groups;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const int r = find(static_cast<int>(i));
            auto it = index.find(r);
            if (it == index.end()) {
                it = index.emplace(r, groups.size()).first;
                groups.emplace_back();
            }
            groups[it->second].push_back(std::move(events[i]));
        }
        return groups;
    }

    // Ties go to the lowest edge index, which keeps the choice deterministic. The earlier returns
    // guarantee at least one event and no empty event, so front() is valid here.
    static int mostFrequentEdge(const std::vector<Event>& events) {
        std::unordered_map<int, int> frequency;
        int bestEdge = events.front().front(), bestCount = 0;
        for (const Event& ev : events) {
            for (int x : ev) {
                const int c = ++frequency[x];
                if (c > bestCount || (c == bestCount && x < bestEdge)) {
                    bestCount = c;
                    bestEdge = x;
                }
            }
        }
        return bestEdge;
    }

    std::vector<double> q, p;
    std::size_t budget, workBudget;
    const StopToken* stop;
    std::size_t count = 0, work = 0;
    bool overBudget = false;
    std::unordered_map<std::string, double> known;
};

}  // namespace

bool exactCutUnion(const Graph& graph, const std::vector<Cut>& cuts, std::size_t count, std::size_t budget,
                   double& probability, std::size_t& subproblems, std::size_t workBudget, std::size_t* work,
                   const StopToken* stop) {
    // A count larger than the family is clamped to the family's size.
    count = std::min(count, cuts.size());
    // Local edge indices, so that the solver's tables hold only the union's edges.
    std::unordered_map<int, int> local;
    std::vector<double> q, p;
    std::vector<Event> events;
    for (std::size_t i = 0; i < count; ++i) {
        Event ev;
        for (int e : cuts[i].edges) {
            auto it = local.find(e);
            if (it == local.end()) {
                it = local.emplace(e, static_cast<int>(q.size())).first;
                // q and p are read separately from the graph, never one as 1 minus the other.
                q.push_back(graph.failureProbability(static_cast<std::size_t>(e)));
                p.push_back(graph.getProbabilities()[static_cast<std::size_t>(e)]);
            }
            ev.push_back(it->second);
        }
        std::sort(ev.begin(), ev.end());
        events.push_back(std::move(ev));
    }
    UnionSolver solver(std::move(q), std::move(p), budget, workBudget, stop);
    const bool ok = solver.solve(std::move(events), probability);
    subproblems = solver.calls();
    if (work) *work = solver.workDone();
    return ok;
}

// Each attempt builds a fresh solver, so no memo carries over between attempts. Ten cuts that
// never fit are tried as 10, 5, 2 and 1 cuts; if none fits, the result stays empty, with
// probability 0 and cutsUsed 0.
CutUnion cutUnionWithinBudget(const Graph& graph, const std::vector<Cut>& cuts, std::size_t budget) {
    CutUnion result;
    std::size_t count = cuts.size();
    while (count > 0) {
        double value = 0.0;
        std::size_t calls = 0;
        if (exactCutUnion(graph, cuts, count, budget, value, calls)) {
            result.probability = value;
            result.cutsUsed = count;
            result.subproblems = calls;
            return result;
        }
        count /= 2;
    }
    return result;
}

}  // namespace tarnwick
