// Split-Turnip estimates against the truth: closed forms and the enumeration oracle, for small and
// large populations and both merge kernels; the inputs the estimate refuses or answers without
// sampling; and the two runs.

#include "splitturnip/SplitTurnip.h"
#include "SplitTurnipTestSupport.h"
#include "tarnwick/NetworkPreparation.h"
#include "tarnwick/Tally.h"

#include "support/EstimatorRuns.h"
#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

using Kernel = MergeKernel;

const std::array<Kernel, 2> kKernels{Kernel::FullScan, Kernel::IncidenceLists};

std::string kernelName(Kernel kernel) { return kernel == Kernel::IncidenceLists ? "incidence lists" : "full scan"; }

// Captures std::cout for the lifetime of the object.
class CapturedOutput {
public:
    CapturedOutput() : saved(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(saved); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* saved;
};

// Every estimate of a network with a single stage is exactly the tail of that stage, e^-(sum of
// rates) = prod (1 - p), whatever B: all trajectories join at level 0 and nothing is split.
TEST(SplitTurnipEstimate, SingleStageNetworksAreExactForAnyB) {
    struct Case {
        std::vector<std::pair<int, int>> edges;
        std::vector<double> p;
        double exact;
    };
    const std::vector<Case> cases{
        {{{1, 2}}, {0.7}, 0.3},
        {{{1, 2}}, {1e-9}, 1.0 - 1e-9},
        {{{1, 2}, {2, 1}}, {0.6, 0.5}, 0.4 * 0.5},
    };
    for (const Case& c : cases) {
        Graph graph({1, 2}, c.edges, c.p);
        std::vector<int> terminals{1, 2};
        for (Kernel kernel : kKernels) {
            for (int B : {1, 4, 50}) {
                SimTools tools(RandomStream{true, 7, 0});
                EXPECT_NEAR(splitTurnipEstimate(B, graph, terminals, tools, Kernels{kernel, defaultKernels().tail}), c.exact, 1e-14)
                    << kernelName(kernel) << " B=" << B << " p0=" << c.p[0];
            }
        }
    }
}

// The mean of N estimates lies within 4 standard errors of the exact unreliability, the standard error
// taken from the estimates themselves; with a floor of 1e-12 for the networks whose every estimate is
// the same closed form. The budgets keep N * B roughly constant.
TEST(SplitTurnipEstimate, MeanMatchesExactUnreliability) {
    struct Budget {
        int B;
        int N;
    };
    const std::array<Budget, 3> budgets{{{1, 1500}, {5, 300}, {100, 20}}};
    std::uint64_t seed = 1;
    for (const TestNetwork& net : oracleNetworks()) {
        const double exact = net.exact();
        PreparedNetwork network = prepareNetwork(net.graph(), net.terminals);
        for (Kernel kernel : kKernels) {
            for (const Budget& budget : budgets) {
                SCOPED_TRACE(net.name + ", " + kernelName(kernel) + ", B=" + std::to_string(budget.B));
                SimTools tools(RandomStream{true, seed++, 0});
                EstimateTally tally;
                for (int i = 0; i < budget.N; ++i) tally.add(splitTurnipEstimate(budget.B, network, tools, Kernels{kernel, defaultKernels().tail}));
                const double mean = tally.mean();
                if (exact == 0.0 || exact == 1.0) {
                    EXPECT_EQ(mean, exact);
                    continue;
                }
                const double standardError = tally.relativeError() * mean;
                EXPECT_NEAR(mean, exact, std::max(4.0 * standardError, 1e-12)) << "standard error " << standardError;
            }
        }
    }
}

// Inputs that are not prepared: the level loop stops after the last record, terminals that all edges
// cannot join give 1, terminals without two distinct ids give 0, and nothing is read out of range.
TEST(SplitTurnipEstimate, UnpreparedInputs) {
    struct Case {
        std::string name;
        Graph graph;
        std::vector<int> terminals;
        double expected;
    };
    std::vector<Case> cases{
        {"terminals apart", Graph({1, 2, 3}, {{1, 2}, {3, 3}, {2, 1}}, {0.5, 0.9, 0.3}), {1, 3}, 1.0},
        {"no edges", Graph({1, 2}, {}, {}), {1, 2}, 1.0},
        {"one terminal", Graph({1, 2}, {{1, 2}}, {0.5}), {2}, 0.0},
        {"repeated terminal", Graph({1, 2}, {{1, 2}}, {0.5}), {2, 2, 2}, 0.0},
        {"no terminal", Graph({1, 2}, {{1, 2}}, {0.5}), {}, 0.0},
    };
    for (Case& c : cases) {
        for (Kernel kernel : kKernels) {
            for (int B : {1, 7}) {
                SimTools tools(RandomStream{true, 3, 0});
                EXPECT_NEAR(splitTurnipEstimate(B, c.graph, c.terminals, tools, Kernels{kernel, defaultKernels().tail}), c.expected, 1e-12)
                    << c.name << ", " << kernelName(kernel) << ", B=" << B;
            }
        }
    }

    Graph bridge = bridgeNetwork().graph();
    std::vector<int> terminals{1, 4};
    SimTools tools(RandomStream{true, 3, 0});
    EXPECT_TRUE(std::isnan(splitTurnipEstimate(0, bridge, terminals, tools)));
    std::vector<int> outside{1, 5};
    EXPECT_THROW(splitTurnipEstimate(3, bridge, outside, tools), std::invalid_argument);
    // An edge to a node that does not exist is refused where the graph is built.
    EXPECT_THROW(Graph({1, 2}, {{1, 3}}, {0.5}), std::invalid_argument);
    std::vector<int> two{1, 2};
    Graph certain({1, 2}, {{1, 2}}, {1.0});
    EXPECT_THROW(splitTurnipEstimate(3, certain, two, tools), std::invalid_argument);
    EXPECT_THROW(Graph({1, 2}, {{1, 2}}, {std::nan("")}), std::invalid_argument);
}

// An edge with p = 0 has rate 0 and is born at time +infinity, after every other edge; the estimate on
// the unprepared graph still matches the truth.
TEST(SplitTurnipEstimate, EdgesThatNeverWorkAreBornLast) {
    Graph graph({1, 2, 3}, {{1, 2}, {2, 3}, {1, 3}}, {0.8, 0.5, 0.0});
    std::vector<int> terminals{1, 3};
    for (Kernel kernel : kKernels) {
        SimTools tools(RandomStream{true, 5, 0});
        EstimateTally tally;
        for (int i = 0; i < 400; ++i) tally.add(splitTurnipEstimate(5, graph, terminals, tools, Kernels{kernel, defaultKernels().tail}));
        const double exact = 1.0 - 0.8 * 0.5;
        EXPECT_NEAR(tally.mean(), exact, 4.0 * tally.relativeError() * tally.mean()) << kernelName(kernel);
    }
}

TEST(SplitTurnipRuns, SampleSizeRunPrintsTheResultLine) {
    TemporaryFile file(bridgeNetwork().problemText());
    CapturedOutput output;
    splitTurnipSampleSizeRun(file.path(), 10, 400, RandomStream{true, 11, 0});
    const std::string prefix = "Estimated unreliability | Relative Error |  CPU time (sec) | ";
    const std::string text = output.text();
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    std::istringstream numbers(text.substr(prefix.size()));
    double mean = 0, percent = 0, seconds = -1;
    numbers >> mean >> percent >> seconds;
    EXPECT_NEAR(mean, 0.02152, 4.0 * percent / 100.0 * mean);
    EXPECT_GE(seconds, 0.0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// The time-limited run prints the edge count of the file as read (8 here; the preparation contracts two
// edges and drops two), then a line with no estimate for a negative limit.
TEST(SplitTurnipRuns, TimeLimitRunPrintsEdgeCountFirst) {
    TestNetwork net;
    for (const TestNetwork& candidate : oracleNetworks()) {
        if (candidate.name == "p = 1 and p = 0 edges") net = candidate;
    }
    ASSERT_EQ(net.edges.size(), 8u);
    TemporaryFile file(net.problemText());
    CapturedOutput output;
    splitTurnipTimeLimitRun(file.path(), 5, -0.5, RandomStream{true, 11, 0});
    const std::string text = output.text();
    ASSERT_EQ(text.rfind("8\n", 0), 0u) << text;
    EXPECT_NE(text.find(" -0.5 (0)\n"), std::string::npos) << text;
}

TEST(SplitTurnipRuns, AnswersKnownWithoutSamplingAreExact) {
    struct Case {
        std::string text;
        const char* mean;
    };
    // An edge that always works joins the terminals (0); no working edge can (1).
    const std::vector<Case> cases{{"T 1 2\ne 1 2 1\ne 2 3 0.5\n", "0"}, {"T 1 3\ne 1 2 0.5\ne 2 3 0\n", "1"}};
    for (const Case& c : cases) {
        TemporaryFile file(c.text);
        CapturedOutput output;
        splitTurnipSampleSizeRun(file.path(), 4, 3, RandomStream{true, 1, 0});
        const std::string prefix = "Estimated unreliability | Relative Error |  CPU time (sec) | ";
        EXPECT_EQ(output.text().substr(prefix.size(), 2), std::string(c.mean) + " ") << output.text();
    }
}

}  // namespace

// A stop requested before or while the initial population is drawn ends the estimate without drawing
// the rest of it: with a budget of a million trajectories, a sampler whose token has fired returns no
// value and leaves its random stream untouched (drawing the population first and looking at the token
// afterwards takes seconds to minutes for a large --B, during which Ctrl-C does nothing).
TEST(SplitTurnipEstimate, AStopEndsTheDrawingOfTheInitialPopulation) {
    const TestNetwork bridge = bridgeNetwork();
    const PreparedNetwork network = prepareNetwork(bridge.graph(), bridge.terminals);
    StopToken stop;
    stop.requestStop();
    SplitTurnip::Sampler sampler(network, 1000000, defaultKernels(), stop);
    SimTools used(RandomStream{true, 9, 0});
    EXPECT_TRUE(std::isnan(sampler.sample(used)));
    SimTools fresh(RandomStream{true, 9, 0});
    EXPECT_EQ(used.uniform(), fresh.uniform());
}
