// The fast tail on stage rates recorded from real merge processes, against the dense reference: the
// lists the estimators actually produce, with their near-equal late rates and their rounding, rather
// than synthetic ones.

#include "tarnwick/NetworkFormats.h"
#include "TurnipTestSupport.h"
#include "support/TestNetworks.h"
#include "tarnwick/NetworkPreparation.h"
#include "support/TestFiles.h"
#include "tools/HypoexponentialTail.h"
#include "turnip/Turnip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Builds the text of a side x side grid network: node v = r side + c + 1 sits in row r, column c,
// and links to its right and lower neighbours with probability p. The T line names the corners 1
// and side squared. For example, side 5 gives 25 nodes and 2 * 5 * 4 = 40 edges.
std::string gridText(int side, double p) {
    std::ostringstream out;
    out << "T 1 " << side * side << "\n";
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            int v = r * side + c + 1;
            if (c + 1 < side) out << "e " << v << ' ' << v + 1 << ' ' << p << "\n";
            if (r + 1 < side) out << "e " << v << ' ' << v + side << ' ' << p << "\n";
        }
    }
    return out.str();
}

TEST(RecordedStageRates, FastTailAgreesWithTheReferenceOnRealRuns) {
    struct Case {
        std::string name, text;
        int samples;
    };
    // An empty text means the network is read from an example file; the four cases draw 4000 birth
    // orders in all.
    const std::vector<Case> cases = {
        {"dodecahedron p = 0.9", "", 1500},
        {"dodecahedron q = 1e-3", "", 1500},
        {"5 x 5 grid p = 0.99", gridText(5, 0.99), 500},
        {"4 x 4 grid p = 0.5", gridText(4, 0.5), 500},
    };
    double worst = 0.0;
    std::size_t compared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkInput input;
        if (c.text.empty()) {
            // Only the name tells the two dodecahedron cases apart: a name containing "0.9" reads
            // the plain file, the other reads the q = 1e-3 file.
            const std::string file = c.name.find("0.9") != std::string::npos
                                         ? examplePath("dodecahedron.txt")
                                         : examplePath("../bench/networks/dodecahedron-q1e-3.txt");
            input = readNetwork(file, InputOptions());
        } else {
            std::istringstream in(c.text);
            input = readNetwork(in, "grid.txt", InputOptions());
        }
        PreparedNetwork network = prepareNetwork(input.graph, input.terminals);
        ReferenceTurnip turnip;
        std::vector<ReferenceTurnip::HelperStr> helper;
        double L = 0.0;
        turnip.buildEdgeRecords(network.graph, helper, L);
        // One process serves every sample of a case; stageRates resets it before each birth order.
        MergeProcess process(mergeNetworkOf(network.graph, network.terminals));
        std::vector<double> nu;
        // The same seed in every case makes the recorded lists repeat from run to run.
        SimTools utils(RandomStream{true, 99, 0});
        for (int i = 0; i < c.samples; ++i) {
            turnip.drawBirthTimes(helper, utils);
            turnip.stageRates(helper, process, nu);
            const double reference = hypoexponentialTailReference(nu);
            const double fast = hypoexponentialTailFast(nu);
            ASSERT_TRUE(fast >= 0.0 && fast <= 1.0) << fast;
            // The dense exponential is itself accurate to about 1e-13 here, down to small values.
            if (reference < 1e-200) continue;
            const double relative = std::fabs(fast - reference) / reference;
            worst = std::max(worst, relative);
            ++compared;
            ASSERT_LE(relative, 1e-12) << "sample " << i << ", " << nu.size() << " stages";
        }
    }
    // Of the 4000 orders drawn, more than 3000 must have been compared, so few tails may fall
    // below 1e-200.
    EXPECT_GT(compared, 3000u);
    std::cout << "worst relative difference over " << compared << " recorded lists: " << worst << "\n";
}

}  // namespace
