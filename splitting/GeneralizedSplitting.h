#pragma once
// Generalized splitting (algorithm 3): adaptive multilevel splitting on the evolution process. Every edge
// e is born at Y_e ~ Exp(lambda_e), lambda_e = -ln q_e; the score S(Y) is the time at which the born
// edges first join the terminals, and the unreliability is P(S > 1). Levels 0 < g_1 < ... < g_T = 1,
// chosen once by a pilot population, cut this rare event into T events P(S > g_t | S > g_(t-1)) of about
// rho each; a population of B trajectories passes them one after the other, the survivors of each level
// split to refill the population and moved by a Gibbs sampler that keeps their law conditioned on the
// level.

#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Stop.h"
#include "merge/UnionFind.h"
#include "tools/SimTools.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tarnwick {

class GeneralizedSplitting {
public:
    // Gibbs sweeps over all edges after each split (why one: GeneralizedSplitting.cpp).
    static constexpr int kDefaultSweeps = 1;
    // Estimates per block of a run's stream (parallel/SampleRun.h): one estimate costs a population.
    static constexpr std::int64_t kMaxBlock = 4;

    // The levels a pilot chose, and the fraction of its population that passed each (the last one is
    // the fraction above 1, so that the product of the fractions is the pilot's own estimate).
    struct Levels {
        std::vector<double> levels;
        std::vector<double> passageFractions;
        // The pilot was cut short by the stop token: no levels.
        bool stopped = false;
    };

    // The read-only network of the process: 0-based ends, rates, terminal marks; shared by every copy.
    struct Network {
        int nodes = 0;
        int terminals = 0;  // distinct terminal nodes
        std::vector<int> first, second;
        std::vector<double> rates;
        std::vector<char> isTerminal;
        int edgeCount() const { return static_cast<int>(first.size()); }
    };

    // The working state of a population of B trajectories on one network: birth times (B x m doubles)
    // and a scratch union-find. Copyable (each thread takes one).
    class Population {
    public:
        Population() = default;
        Population(std::shared_ptr<const Network> network, int B, int sweeps, StopToken stop);

        // B fresh trajectories drawn from the unconditioned law. With a floor, a birth time at or below it
        // is stored as the floor itself (see GeneralizedSplitting.cpp: only the times above the next level
        // matter); without one (the pilot, which orders the scores), every time is exact.
        void draw(SimTools& random, double floor = 0.0);
        // The scores S of every trajectory, all of which exceed base (the pilot needs their order).
        void scores(std::vector<double>& out, double base = 0.0);
        // The indices of the trajectories with S > gamma, in ascending order (as splitAndMove needs them).
        void survivorsAbove(double gamma, std::vector<int>& out);
        // Refills the population with copies of the survivors (each gets floor or ceil of B/s copies, the
        // ceilings given to a uniformly drawn subset) and moves every copy by the Gibbs sweeps at gamma.
        void splitAndMove(const std::vector<int>& survivors, double gamma, SimTools& random);

        int size() const { return B; }
        const double* trajectory(int i) const { return &times[static_cast<std::size_t>(i) * E]; }
        // Gibbs moves at gamma on one trajectory that has S > gamma; it keeps S > gamma.
        void gibbsSweep(double* y, double gamma, SimTools& random);
        // The union-find rebuilds that the last splitAndMove needed.
        std::int64_t rebuildCount() const { return rebuilds; }

    private:
        // The union-find of the edges of y born by gamma, with the terminal count per root; returns
        // whether they join the terminals.
        bool build(const double* y, double gamma);
        // Merging the components of nodes a and b joins the terminals.
        bool wouldJoin(int a, int b);
        // Merges them; returns whether that joined the terminals.
        bool unite(int a, int b);
        // S of a trajectory whose S exceeds `base` (0: any trajectory).
        double score(const double* y, double base);
        // P(Y_e > gamma) = exp(-lambda_e gamma) per edge, kept for the last gamma asked for.
        const std::vector<double>& survivalAt(double gamma);

        std::shared_ptr<const Network> net;
        int B = 0;
        int sweeps = kDefaultSweeps;
        std::size_t E = 0;
        StopToken stop;
        std::vector<double> times;
        UnionFind components;
        std::vector<int> terminalCount;
        std::vector<std::pair<double, int>> order;
        std::vector<int> shuffled, free;
        std::vector<double> survival;
        double survivalLevel = -1.0;
        std::int64_t rebuilds = 0;
    };

    // One stream of estimates with fixed levels: copyable, one estimate per call (parallel/SampleRun.h).
    class Sampler {
    public:
        Sampler(const PreparedNetwork& network, int B, std::vector<double> levels, int sweeps = kDefaultSweeps,
                StopToken stop = StopToken());
        // 0 or 1 without sampling when the preparation knows the answer; not-a-number without levels, for
        // B < 2 or when the stop token cut the estimate short; otherwise the product of the fractions of
        // the population that passed each level.
        double sample(SimTools& random);

    private:
        StopToken stop;
        TerminalStatus status;
        std::vector<double> levels;
        Population population;
        std::vector<int> survivors;
        bool trivial = false;
    };

    // The pilot: B trajectories pushed up level after level, each level the score that a fraction rho of
    // the population exceeds, until that score reaches 1 (then the last level is 1). Needs B >= 2 and
    // 0 < rho < 1 (std::invalid_argument otherwise). A network with a known answer gets no levels.
    // onLevel, when given, is called with the levels set so far and the last of them: once with none
    // before the first, then after each.
    using LevelCallback = std::function<void(int levels, double level)>;
    static Levels chooseLevels(const PreparedNetwork& network, int B, double rho, SimTools& random,
                               int sweeps = kDefaultSweeps, StopToken stop = StopToken(),
                               const LevelCallback& onLevel = {});

    // The process network of a prepared network (node ids 1..n become 0..n-1).
    static std::shared_ptr<const Network> networkOf(const PreparedNetwork& network);
};

}  // namespace tarnwick
