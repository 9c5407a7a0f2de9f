// --fail and --work: a run conditioned on edges being down or up answers for the network with those
// edges removed or contracted, in every mode. The truth is the enumeration of all edge states of that
// network, built here by hand.

#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Copies the network and erases edge e (0-based) from edges and probabilities together, so the two
// vectors stay index-aligned; every later edge moves down one place, which is the network
// conditioned on e being down.
TestNetwork removed(const TestNetwork& net, std::size_t e) {
    TestNetwork g = net;
    g.edges.erase(g.edges.begin() + static_cast<std::ptrdiff_t>(e));
    g.probabilities.erase(g.probabilities.begin() + static_cast<std::ptrdiff_t>(e));
    return g;
}

// The endpoints of e become one node (the second is renamed to the first and left without edges); e
// itself, now a self-loop, connects nothing.
TestNetwork contracted(const TestNetwork& net, std::size_t e) {
    TestNetwork g = removed(net, e);
    // The endpoints are read from net, not g, because in g index e already names the edge that
    // followed e.
    const int keep = net.edges[e].first, gone = net.edges[e].second;
    for (auto& [a, b] : g.edges) {
        if (a == gone) a = keep;
        if (b == gone) b = keep;
    }
    // Terminals are renamed too, so a terminal at the vanished end stays one; if both ends of e
    // were terminals they now share one id.
    for (int& t : g.terminals)
        if (t == gone) t = keep;
    return g;
}

// Captures everything after "name": up to the next comma or closing brace, so "estimate":0.02,...
// gives 0.02. A missing field fails the test and returns NaN, which also fails any EXPECT_NEAR on
// it; a null value makes std::stod throw.
double field(const std::string& json, const std::string& name) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(json, m, std::regex("\"" + name + "\":([^,}]+)"))) << json;
    return m.empty() ? NAN : std::stod(m[1]);
}

// Returns the value with its quotes, or the bare word null, so callers compare against "\"3\"" or
// "null"; any other value type, or no such field, gives an empty string.
std::string textField(const std::string& json, const std::string& name) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"" + name + "\":(\"[^\"]*\"|null)")) ? std::string(m[1]) : "";
}

// One oracle network by name and the 0-based index of the edge to condition on.
struct Case {
    std::string name;    // of the oracle network
    std::size_t edge;    // 0-based
};

// Lookup by exact name; an unknown name throws, failing the test that asked.
const TestNetwork& oracle(const std::string& name) {
    for (const TestNetwork& net : oracleNetworks())
        if (net.name == name) return net;
    throw std::runtime_error("no oracle network " + name);
}

}  // namespace

TEST(Conditioning, ExactAndSampledRunsAnswerForTheEdgeRemovedOrContracted) {
    const std::vector<Case> cases = {
        {"bridge", 2},
        {"K4 all terminals, heterogeneous", 0},
        {"3x3 grid, corners", 5},
        {"wheel W5, rim and hub terminals", 3},
        {"repeated terminal and self-loop only node", 3},
    };
    for (const Case& c : cases) {
        const TestNetwork& net = oracle(c.name);
        TemporaryFile file(net.problemText());
        // The command line numbers edges from 1, so index 2 is passed as "3".
        const std::string edge = std::to_string(c.edge + 1);
        for (const char* option : {"--fail", "--work"}) {
            SCOPED_TRACE(c.name + " " + option + " " + edge);
            // Down means the edge is gone (removed); up means its endpoints always connect
            // (contracted); exact() enumerates the remaining network's edge states.
            const double truth = std::string(option) == "--fail" ? removed(net, c.edge).exact()
                                                                 : contracted(net, c.edge).exact();
            const std::string base = "--problem " + shellQuote(file.path()) + " " + option + " " + edge;
            const CommandResult exact = runTarnwick(base + " --exact --output json");
            ASSERT_EQ(exact.status, 0) << exact.out;
            // The tolerance is relative, so a truth of 0 would demand exact equality.
            EXPECT_NEAR(field(exact.out, "estimate"), truth, 1e-13 * truth);
            // The option's own list holds the edge as a quoted string and the other list is null.
            EXPECT_EQ(textField(exact.out, std::string(option) == "--fail" ? "failed_edges" : "working_edges"),
                      "\"" + edge + "\"");
            EXPECT_EQ(textField(exact.out, std::string(option) == "--fail" ? "working_edges" : "failed_edges"), "null");

            // Both samplers use the fixed seed 5, so a run and its verdict are the same every
            // time.
            for (const char* algorithm : {"--algorithm 1 --N 20000", "--algorithm 2 --B 20 --N 400"}) {
                const CommandResult sampled = runTarnwick(base + " " + algorithm + " --seed 5 --output json");
                ASSERT_EQ(sampled.status, 0) << sampled.out;
                const double estimate = field(sampled.out, "estimate"), error = field(sampled.out, "standard_error");
                // A zero standard error leaves no spread to test against, so the estimate must
                // match to 1e-12 relative; otherwise it must lie within four standard errors.
                if (error == 0.0)
                    EXPECT_NEAR(estimate, truth, 1e-12 * truth) << algorithm;
                else
                    EXPECT_LE(std::fabs(estimate - truth), 4.0 * error) << algorithm << " " << estimate;
            }
        }
    }
}

TEST(Conditioning, CurvesAndImportancesAreConditionedToo) {
    // Every edge of the bridge fails with one q, so the curve at q = 0.1 is the network's U.
    const TestNetwork net = bridgeNetwork();
    TemporaryFile file(net.problemText());
    const std::string base = "--problem " + shellQuote(file.path()) + " --fail 3 --work 1";
    // Index 2 is removed before index 0 is contracted: erasing index 2 leaves index 0 in place,
    // whereas the other order would shift edge 3 to index 1.
    TestNetwork truthNet = contracted(removed(net, 2), 0);
    const double truth = truthNet.exact();
    const CommandResult curve = runTarnwick(base + " --exact --q-range 0.1:0.1:1 --output json");
    ASSERT_EQ(curve.status, 0) << curve.out;
    EXPECT_NEAR(field(curve.out, "estimate"), truth, 1e-13 * truth);
    EXPECT_EQ(textField(curve.out, "failed_edges"), "\"3\"");
    EXPECT_EQ(textField(curve.out, "working_edges"), "\"1\"");
    // The importance run reports the conditioned network's U under unreliability rather than
    // estimate.
    const CommandResult importance = runTarnwick(base + " --exact --importance --output json");
    ASSERT_EQ(importance.status, 0) << importance.out;
    EXPECT_NEAR(field(importance.out, "unreliability"), truth, 1e-13 * truth);
}

// A conditioned generalized-splitting run's records have both the conditioning's fields and, after them,
// the splitting's own; the CSV header and rows agree.
TEST(Conditioning, GeneralizedSplittingRecordsKeepBothSetsOfFields) {
    const std::string base = "--problem " + shellQuote(examplePath("bridge.txt")) +
                             " --algorithm 3 --B 20 --rho 0.2 --N 20 --seed 1 --fail 1 --output csv";
    const CommandResult csv = runTarnwick(base);
    ASSERT_EQ(csv.status, 0) << csv.out;
    std::vector<std::string> rows;
    std::istringstream in(csv.out);
    // Every line is kept; a header and a single record row are expected.
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 2u) << csv.out;
    const std::string tail = ",failed_edges,working_edges,rarity,levels,passage_fractions,pilot_cpu_seconds";
    // Checked first, because with a shorter header the subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(rows[0].size(), tail.size());
    EXPECT_EQ(rows[0].substr(rows[0].size() - tail.size()), tail);
    const auto commas = [](const std::string& text) { return std::count(text.begin(), text.end(), ','); };
    // Equal comma counts mean the row has a slot for each header column, provided no value holds a
    // comma.
    EXPECT_EQ(commas(rows[1]), commas(rows[0]));
    // In header order: failed edge 1, an empty working_edges, then 0.2, the --rho given, as
    // rarity.
    EXPECT_NE(rows[1].find(",1,,0.2,"), std::string::npos) << rows[1];
}

// Importance rows name their edge's endpoints by id and name, conditioned or not.
TEST(Conditioning, ImportanceRowsNameTheEdgesEndpoints) {
    const CommandResult r = runTarnwick("--problem " + shellQuote(examplePath("bridge.txt")) +
                                        " --work 2 --exact --importance 1 --output json");
    ASSERT_EQ(r.status, 0) << r.out;
    // A substring search, so the fields must appear in exactly this order and spelling.
    EXPECT_NE(r.out.find(R"("edge_index":5,"from":3,"from_name":"3","to":4,"to_name":"4","file_id":null,)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("exact":true,"failed_edges":null,"working_edges":"2"})"), std::string::npos) << r.out;
}

TEST(Conditioning, EdgeListsThatNameNoEdgeAreRefused) {
    const std::string bridge = shellQuote(examplePath("bridge.txt"));
    // The bridge has five edges, so 6 and 0 are out of range; every message ends with this suffix.
    const std::string expected = "; expected edge numbers 1..5 separated by commas, as --list-edges prints them\n";
    struct Refusal {
        std::string options, output;
    };
    const std::vector<Refusal> cases = {
        {"--fail 6", "Error in input options: --fail \"6\" names no edge \"6\"" + expected},
        {"--work 0", "Error in input options: --work \"0\" names no edge \"0\"" + expected},
        {"--fail 1,x", "Error in input options: --fail \"1,x\" names no edge \"x\"" + expected},
        {"--fail 2 --work 4,2",
         "Error in input options: edge 2 is in both --fail and --work; expected each edge in at most one of them\n"},
    };
    for (const Refusal& c : cases) {
        const CommandResult r = runTarnwick("--problem " + bridge + " --exact --output json " + c.options);
        // The whole of standard output must be the message, with exit status 1.
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_EQ(r.out, c.output) << c.options;
    }
}

TEST(ThreadsLine, RunsGivenThreadsSayHowManyOnStandardError) {
    const std::string bridge = "--problem " + shellQuote(examplePath("bridge.txt")) + " --algorithm 1 --N 2000 --seed 4";
    struct Case {
        std::string options, err;
    };
    const std::vector<Case> cases = {
        {"", ""},  // without --threads nothing is added
        {" --threads 3", "Threads: 3 per process, 1 process\n"},
        {" --threads 1 --output json", "Threads: 1 per process, 1 process\n"},
    };
    for (const Case& c : cases) {
        const CommandResult r = runTarnwick(bridge + c.options);
        EXPECT_EQ(r.status, 0) << c.options;
        EXPECT_EQ(r.err, c.err) << c.options;
    }
    // --threads 0: the cores this process may use, which the JSON record counts too.
    const CommandResult all = runTarnwick(bridge + " --threads 0 --output json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(all.out, m, std::regex("\"threads\":([0-9]+)"))) << all.out;
    EXPECT_EQ(all.err, "Threads: " + std::string(m[1]) +
                           " per process (--threads 0: the cores each process may use), 1 process\n");
}

// Where the file names its edges, --fail and --work take those names too; the record writes the edges'
// numbers. A triangle a-b (q 0.1, id "2"), b-c (q 0.2, id "x"), a-c (q 0.3, id "3") with terminals a
// and c: U = 0.3 (1 - 0.9 x 0.8) = 0.084; a-b down 0.3, b-c down 0.3, a-c down 0.28, b-c up 0.1 x 0.3.
TEST(Conditioning, EdgesByTheFilesOwnIds) {
    const TemporaryFile triangle(R"(<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="q" for="edge" attr.name="q" attr.type="double"/>
  <graph edgedefault="undirected">
    <node id="a"/><node id="b"/><node id="c"/>
    <edge id="2" source="a" target="b"><data key="q">0.1</data></edge>
    <edge id="x" source="b" target="c"><data key="q">0.2</data></edge>
    <edge id="3" source="a" target="c"><data key="q">0.3</data></edge>
  </graph>
</graphml>
)");
    // Terminals are given by the file's node ids.
    const std::string base = "--problem " + shellQuote(triangle.path()) + " --input-format graphml --q-attribute q --terminals a,c --exact --output json ";
    struct Case {
        std::string options;
        double truth;
        std::string failed, working;
    };
    const std::vector<Case> cases = {
        {"--fail x", 0.3, "\"2\"", "null"},
        {"--fail ' x '", 0.3, "\"2\"", "null"},
        {"--fail 1", 0.3, "\"1\"", "null"},
        {"--fail 3", 0.28, "\"3\"", "null"},  // number 3 and id "3" are one edge
        {"--work x", 0.03, "null", "\"2\""},
        {"--fail 1 --work x", 0.3, "\"1\"", "\"2\""},
    };
    for (const Case& c : cases) {
        const CommandResult r = runTarnwick(base + c.options);
        ASSERT_EQ(r.status, 0) << c.options << r.out;
        // An absolute bound, since each truth is a hand-computed product of the triangle's q
        // values.
        EXPECT_NEAR(field(r.out, "estimate"), c.truth, 1e-15) << c.options;
        EXPECT_EQ(textField(r.out, "failed_edges"), c.failed) << c.options;
        EXPECT_EQ(textField(r.out, "working_edges"), c.working) << c.options;
    }
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"--fail 2", "Error in input options: --fail \"2\" is ambiguous at \"2\": edge number 2 or the edge whose file "
                     "id it is (number 1); expected one edge per item\n"},
        {"--work 1,xx", "Error in input options: --work \"1,xx\" names no edge \"xx\"; expected edge numbers 1..3 or the "
                       "file's edge ids separated by commas, as --list-edges prints them; did you mean x?\n"},
        {"--fail x --work 3,x",
         "Error in input options: edge 2 is in both --fail and --work; expected each edge in at most one of them\n"},
    };
    for (const auto& [options, message] : refusals) {
        // Each refusal must exit with status 1 and print exactly its message.
        const CommandResult r = runTarnwick(base + options);
        EXPECT_EQ(r.status, 1) << options;
        EXPECT_EQ(r.out, message) << options;
    }
}
