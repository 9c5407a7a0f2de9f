// Generalized splitting on the evolution process.
//
// The estimate. With fixed levels g_1 < ... < g_T = 1 and pi_t the law of Y conditioned on S > g_t,
//   P(S > 1) = prod_t P(S > g_t | S > g_(t-1)),
// and the population carries out a particle approximation of this product: B trajectories drawn from the
// unconditioned law, and at each level the fraction p_t of the population above g_t, the survivors
// resampled to B and moved by a kernel that leaves pi_t invariant. The estimate prod_t p_t is unbiased
// for any B >= 1 as long as every survivor's expected number of copies is B / s (s survivors): it is the
// normalising-constant estimate of a Feynman-Kac particle system with potentials 1{S > g_t}. Here each
// survivor gets floor(B/s) copies and a uniformly drawn subset of B mod s survivors one more.
//
// The levels come from a pilot population before the estimates, with a stream of its own: each level is
// the score that about rho B of the pilot's population exceed. They are then fixed, so every estimate is
// an unbiased estimate given the levels, and the N estimates are independent given the levels: their
// mean and relative error are those of N independent values, and the pilot does not enter the relative
// error. Its CPU time is part of the run's CPU time (and so of the WNRV).
//
// The Gibbs move at level g. Y_e given the other birth times, under pi: the constraint S > g only asks
// whether the graph of edges born by g, H (without e) plus e if Y_e <= g, joins the terminals. H alone
// never does (the state has S > g). So if H + e does not join them, Y_e ~ Exp(lambda_e) freely; if it
// does, Y_e must exceed g, and by memorylessness Y_e ~ g + Exp(lambda_e). Two observations make each
// step cost a find or two instead of a union-find of H:
//   - An edge born by g: H + e is the current graph of edges born by g, which does not join the
//     terminals, so the edge is always drawn freely, without looking at the union-find.
//   - An edge not born by g: H is the current graph. The union-find U in hand was built from the graph
//     at some earlier step and then only gained edges; edges born by g that were redrawn above g since
//     were not taken out. So U's components contain the current ones (U is "stale" but a supersets of
//     the current graph), and U itself never joins the terminals (each edge added to it was added only
//     when U plus the edge did not join them). Joining the terminals is monotone in the edge set: if U +
//     e does not join them, neither does H + e, and the free draw is exact. Only when U + e joins them
//     is the answer in doubt; then U is rebuilt from the current birth times (exact again) and asked
//     once more.
// A rebuild happens only for edges that could close the gap between the terminals' components (a few per
// sweep on a network whose terminals are apart by a small cut), not once per edge.
//
// Born edges keep no time. Under pi_t only the set of edges born by g_t matters for the event, and the
// later levels g > g_t only ask whether an edge is born by g: an edge born by g_t is born by every later
// level whatever its time. So a draw below the level stores the level itself; only a draw above it is
// computed, as -ln(U) / lambda from the same uniform (given U <= exp(-lambda g), that is Exp(lambda)
// conditioned above g). This keeps the law of everything the estimate reads, and saves the logarithm
// of most draws when most edges work. The score S > g_t is unchanged too: every structure joining the
// terminals has an edge born after g_t, so its latest birth is a computed time.
//
// Sweeps. Each sweep redraws every birth time once in edge order, so the copies of one survivor part
// after the first sweep; more sweeps decorrelate them further at a proportional cost. One sweep had the
// smallest WNRV on the networks measured (bench/SplittingBench.cpp).

#include "splitting/GeneralizedSplitting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <stdexcept>
#include <string>

namespace tarnwick {

namespace {

double exponential(SimTools& random, double rate) { return -std::log(random.uniform()) / rate; }

}  // namespace

std::shared_ptr<const GeneralizedSplitting::Network> GeneralizedSplitting::networkOf(const PreparedNetwork& network) {
    auto net = std::make_shared<Network>();
    const Graph& g = network.graph;
    net->nodes = static_cast<int>(g.getNodes().size());
    const auto& edges = g.getEdges();
    net->first.reserve(edges.size());
    net->second.reserve(edges.size());
    net->rates.reserve(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const int a = edges[e].first, b = edges[e].second;
        if (a < 1 || a > net->nodes || b < 1 || b > net->nodes) {
            throw std::invalid_argument("Edge " + std::to_string(e + 1) + " has an endpoint outside the node ids 1.." +
                                        std::to_string(net->nodes));
        }
        const double rate = g.rate(e);
        if (!(rate >= 0.0 && rate < std::numeric_limits<double>::infinity())) {
            throw std::invalid_argument("Edge " + std::to_string(e + 1) + " must have 0 <= p < 1");
        }
        net->first.push_back(a - 1);
        net->second.push_back(b - 1);
        net->rates.push_back(rate);
    }
    net->isTerminal.assign(static_cast<std::size_t>(net->nodes), 0);
    for (int t : network.terminals) {
        if (t < 1 || t > net->nodes) {
            throw std::invalid_argument("Terminal " + std::to_string(t) + " is outside the node ids 1.." +
                                        std::to_string(net->nodes));
        }
        char& mark = net->isTerminal[static_cast<std::size_t>(t - 1)];
        if (!mark) ++net->terminals;
        mark = 1;
    }
    return net;
}

GeneralizedSplitting::Population::Population(std::shared_ptr<const Network> network, int budget, int sweepCount,
                                             StopToken stopToken)
    : net(std::move(network)),
      B(budget),
      sweeps(sweepCount),
      E(static_cast<std::size_t>(net->edgeCount())),
      stop(std::move(stopToken)) {
    components.init(net->nodes);
    terminalCount.resize(static_cast<std::size_t>(net->nodes));
    order.reserve(E);
}

void GeneralizedSplitting::Population::draw(SimTools& random, double floor) {
    // Allocated on first use: the prototype a run copies into each thread never samples.
    times.resize(static_cast<std::size_t>(B) * E);
    if (floor <= 0.0) {
        for (std::size_t j = 0; j < times.size(); ++j) times[j] = exponential(random, net->rates[j % E]);
        return;
    }
    const std::vector<double>& above = survivalAt(floor);
    for (std::size_t j = 0; j < times.size(); ++j) {
        const std::size_t e = j % E;
        const double u = random.uniform();
        times[j] = u > above[e] ? floor : -std::log(u) / net->rates[e];
    }
}

const std::vector<double>& GeneralizedSplitting::Population::survivalAt(double gamma) {
    if (gamma != survivalLevel) {
        survival.resize(E);
        for (std::size_t e = 0; e < E; ++e) survival[e] = std::exp(-net->rates[e] * gamma);
        survivalLevel = gamma;
    }
    return survival;
}

bool GeneralizedSplitting::Population::build(const double* y, double gamma) {
    components.reset();
    for (int v = 0; v < net->nodes; ++v) terminalCount[static_cast<std::size_t>(v)] = net->isTerminal[static_cast<std::size_t>(v)];
    bool joined = false;
    for (std::size_t e = 0; e < E; ++e) {
        if (y[e] <= gamma) joined = unite(net->first[e], net->second[e]) || joined;
    }
    return joined;
}

bool GeneralizedSplitting::Population::wouldJoin(int a, int b) {
    const int ra = components.find(a), rb = components.find(b);
    return ra != rb && terminalCount[static_cast<std::size_t>(ra)] + terminalCount[static_cast<std::size_t>(rb)] ==
                           net->terminals;
}

bool GeneralizedSplitting::Population::unite(int a, int b) {
    const int ra = components.find(a), rb = components.find(b);
    if (ra == rb) return false;
    const int total = terminalCount[static_cast<std::size_t>(ra)] + terminalCount[static_cast<std::size_t>(rb)];
    terminalCount[static_cast<std::size_t>(components.uniteRoots(ra, rb))] = total;
    return total == net->terminals;
}

// The bottleneck value: edges in birth order join components until one holds every terminal; the birth
// time of the edge that completes it is S. Infinite when all edges together leave the terminals apart.
// With S > base the edges born by base cannot complete it: they are merged first, in any order, and only
// the later ones are sorted.
double GeneralizedSplitting::Population::score(const double* y, double base) {
    build(y, base);
    order.clear();
    for (std::size_t e = 0; e < E; ++e) {
        if (y[e] > base) order.emplace_back(y[e], static_cast<int>(e));
    }
    std::sort(order.begin(), order.end());
    for (const auto& birth : order) {
        const std::size_t j = static_cast<std::size_t>(birth.second);
        if (unite(net->first[j], net->second[j])) return birth.first;
    }
    return std::numeric_limits<double>::infinity();
}

void GeneralizedSplitting::Population::scores(std::vector<double>& out, double base) {
    out.resize(static_cast<std::size_t>(B));
    for (int i = 0; i < B; ++i) out[static_cast<std::size_t>(i)] = score(&times[static_cast<std::size_t>(i) * E], base);
}

void GeneralizedSplitting::Population::survivorsAbove(double gamma, std::vector<int>& out) {
    out.clear();
    for (int i = 0; i < B; ++i) {
        if (!build(&times[static_cast<std::size_t>(i) * E], gamma)) out.push_back(i);
    }
}

void GeneralizedSplitting::Population::gibbsSweep(double* y, double gamma, SimTools& random) {
    const std::vector<double>& above = survivalAt(gamma);
    build(y, gamma);
    bool stale = false;
    for (std::size_t e = 0; e < E; ++e) {
        const double rate = net->rates[e];
        if (y[e] <= gamma) {
            const double u = random.uniform();
            y[e] = u > above[e] ? gamma : -std::log(u) / rate;
            // Taken out of the graph: U keeps it, and so is a superset from now on.
            if (y[e] > gamma) stale = true;
            continue;
        }
        const int a = net->first[e], b = net->second[e];
        if (wouldJoin(a, b)) {
            if (stale) {
                build(y, gamma);
                stale = false;
                ++rebuilds;
            }
            if (wouldJoin(a, b)) {
                y[e] = gamma + exponential(random, rate);
                continue;
            }
        }
        const double u = random.uniform();
        y[e] = u > above[e] ? gamma : -std::log(u) / rate;
        if (y[e] <= gamma) unite(a, b);
    }
}

void GeneralizedSplitting::Population::splitAndMove(const std::vector<int>& survivors, double gamma,
                                                     SimTools& random) {
    rebuilds = 0;
    const std::size_t s = survivors.size();
    const std::size_t base = static_cast<std::size_t>(B) / s;
    const std::size_t extra = static_cast<std::size_t>(B) % s;
    // The first `extra` survivors of a uniform permutation get the ceiling: each survivor is among them
    // with probability extra / s, so its expected number of copies is base + extra / s = B / s.
    shuffled.assign(survivors.begin(), survivors.end());
    for (std::size_t i = s; i > 1; --i) std::swap(shuffled[i - 1], shuffled[random.uniformBelow(i)]);
    // In place: each survivor stays where it is as its first copy, and its other copies go to the slots
    // of the trajectories that did not survive (there are B - s of them, exactly the copies wanted
    // beyond the first). Where a copy sits does not matter: every trajectory is moved and counted alike.
    free.clear();
    std::size_t next = 0;
    for (int i = 0; i < B; ++i) {
        if (next < s && survivors[next] == i)
            ++next;
        else
            free.push_back(i);
    }
    std::size_t slot = 0;
    for (std::size_t k = 0; k < s; ++k) {
        const double* source = &times[static_cast<std::size_t>(shuffled[k]) * E];
        const std::size_t copies = base + (k < extra ? 1 : 0);
        for (std::size_t c = 1; c < copies; ++c, ++slot) {
            std::copy(source, source + E, &times[static_cast<std::size_t>(free[slot]) * E]);
        }
    }
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int i = 0; i < B; ++i) {
            if (stop.stopRequested()) return;
            gibbsSweep(&times[static_cast<std::size_t>(i) * E], gamma, random);
        }
    }
}

GeneralizedSplitting::Levels GeneralizedSplitting::chooseLevels(const PreparedNetwork& network, int B, double rho,
                                                                SimTools& random, int sweeps, StopToken stop,
                                                                const LevelCallback& onLevel) {
    if (B < 2) throw std::invalid_argument("Budget B must be at least 2 trajectories, got " + std::to_string(B));
    if (!(rho > 0.0 && rho < 1.0)) throw std::invalid_argument("Rarity parameter rho must lie in (0, 1)");
    if (sweeps < 1) throw std::invalid_argument("Gibbs sweeps must be at least 1");
    Levels result;
    if (network.status != TerminalStatus::Separable) return result;
    const std::shared_ptr<const Network> net = networkOf(network);
    if (net->terminals < 2) return result;
    if (onLevel) onLevel(0, 0.0);
    Population population(net, B, sweeps, stop);
    population.draw(random);
    // The number that should pass each level: at least one, and at most B - 1 so that a level lies
    // strictly below the best score.
    const int m = std::min(B - 1, std::max(1, static_cast<int>(std::lround(rho * B))));
    std::vector<double> scores, sorted;
    std::vector<int> survivors;
    double base = 0.0;
    for (;;) {
        if (stop.stopRequested()) {
            result = Levels();
            result.stopped = true;
            return result;
        }
        population.scores(scores, base);
        sorted = scores;
        std::sort(sorted.begin(), sorted.end());
        double gamma = sorted[static_cast<std::size_t>(B - m - 1)];
        // Equal scores at the top (a population that does not move) would leave no one above gamma.
        if (gamma == sorted.back()) {
            const auto below = std::lower_bound(sorted.begin(), sorted.end(), sorted.back());
            if (below == sorted.begin()) throw std::runtime_error("Generalized splitting: the pilot's scores do not move");
            gamma = *(below - 1);
        }
        const bool last = gamma >= 1.0;
        if (last) gamma = 1.0;
        survivors.clear();
        for (int i = 0; i < B; ++i) {
            if (scores[static_cast<std::size_t>(i)] > gamma) survivors.push_back(i);
        }
        result.levels.push_back(gamma);
        result.passageFractions.push_back(static_cast<double>(survivors.size()) / B);
        if (onLevel) onLevel(static_cast<int>(result.levels.size()), gamma);
        if (last || survivors.empty()) break;
        population.splitAndMove(survivors, gamma, random);
        base = gamma;
    }
    // The pilot may end on a level below 1 with no survivor only if the scores tie; the estimates still
    // need the event S > 1 as their last level.
    if (result.levels.back() < 1.0) {
        result.levels.push_back(1.0);
        result.passageFractions.push_back(0.0);
    }
    return result;
}

GeneralizedSplitting::Sampler::Sampler(const PreparedNetwork& network, int B, std::vector<double> levelList,
                                       int sweeps, StopToken stopToken)
    : stop(std::move(stopToken)), status(network.status), levels(std::move(levelList)) {
    if (status != TerminalStatus::Separable) return;
    const std::shared_ptr<const Network> net = networkOf(network);
    trivial = net->terminals < 2;
    if (trivial || B < 2 || levels.empty()) return;
    population = Population(net, B, sweeps, stop);
    survivors.reserve(static_cast<std::size_t>(B));
}

double GeneralizedSplitting::Sampler::sample(SimTools& random) {
    switch (status) {
        case TerminalStatus::AlwaysJoined:
            return 0.0;
        case TerminalStatus::NeverJoined:
            return 1.0;
        case TerminalStatus::Separable:
            break;
    }
    if (trivial) return 0.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (population.size() < 2 || levels.empty()) return nan;
    population.draw(random, levels.front());
    double estimate = 1.0;
    const double B = population.size();
    for (std::size_t t = 0; t < levels.size(); ++t) {
        if (stop.stopRequested()) return nan;
        population.survivorsAbove(levels[t], survivors);
        estimate *= static_cast<double>(survivors.size()) / B;
        if (survivors.empty() || t + 1 == levels.size()) break;
        population.splitAndMove(survivors, levels[t], random);
    }
    if (stop.stopRequested()) return nan;
    return estimate;
}

}  // namespace tarnwick
