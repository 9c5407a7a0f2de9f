// --list-nodes and --list-edges on every input format: the names to give --terminals and the edge
// numbers to give --fail and --work.

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Runs the tarnwick command on a bundled example, topology-zoo data files and temporary files, and
// checks its node, edge and dominant-cut listings line by line. lines splits captured output on
// newlines so each check compares whole rows; the final newline adds no empty element, and empty
// text gives an empty vector. The first test walks a table of argument strings with the expected
// line count and leading lines. The second checks the same records as JSON and as CSV with a comma
// in a name. The third checks ranked cuts in text, JSON and CSV. Each run must exit with status 0
// before its output is read.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace

// Each case fixes the whole output length and a prefix of it; lineCount is the header plus one
// line per node or edge, so the bridge's 4 nodes give 5 and its 5 edges give 6.
TEST(Listing, NodesAndEdgesOfEveryFormatInFileOrder) {
    const std::string zoo = "tests/data/topology-zoo/";
    // An edge list with a comment line, a tab separator and a self-loop. The expected q on each
    // row is one minus the file's number, so 0.25 gives 0.75. Paris has degree 3 because its loop
    // adds 2 to its one edge to Madrid. Nodes come before edges although --list-edges is given
    // first, making 1 + 3 + 1 + 3 = 8 lines.
    TemporaryFile edgeList("# a comment\nLisbon Madrid 0.25\nMadrid Paris\t0.5\nParis Paris 0.75\n");
    struct Case {
        std::string arguments;
        std::vector<std::string> expectedHead;  // the first lines of the output
        std::size_t lineCount;
    };
    const std::vector<Case> cases = {
        {"--problem " + shellQuote(examplePath("bridge.txt")) + " --list-nodes",
         {"Node | Name | Degree | Terminal", "1 1 2 yes", "2 2 3 no", "3 3 3 no", "4 4 2 yes"}, 5},
        {"--problem " + shellQuote(examplePath("bridge.txt")) + " --list-edges --failure-probabilities",
         {"Edge | From | From name | To | To name | q", "1 1 1 2 2 0.9", "5 3 3 4 4 0.9"}, 6},
        // Names with blanks in quotes; no terminals given, so no terminal column; no q in the file.
        {"--problem " + shellQuote(projectPath(zoo + "Abilene.graphml")) + " --list-nodes",
         {"Node | Name | Degree", "1 \"New York\" 2", "2 Chicago 2", "3 \"Washington DC\" 2"}, 12},
        {"--problem " + shellQuote(projectPath(zoo + "Geant2011.graphml")) + " --list-edges --q 1e-3",
         {"Edge | From | From name | To | To name | q | File id", "1 1 NL 2 BE 0.001 e60", "2 1 NL 3 DK 0.001 e5"}, 62},
        {"--problem " + shellQuote(projectPath(zoo + "Geant2011.gml")) + " --list-edges",
         {"Edge | From | From name | To | To name | q | File id", "1 1 NL 2 BE - e60"}, 62},
        {"--problem " + shellQuote(projectPath(zoo + "Abilene.gml")) + " --list-nodes --terminals 'New York, Chicago'",
         {"Node | Name | Degree | Terminal", "1 \"New York\" 2 yes", "2 Chicago 2 yes", "3 \"Washington DC\" 2 no"}, 12},
        {"--problem " + shellQuote(edgeList.path()) + " --input-format edgelist --list-edges --list-nodes",
         {"Node | Name | Degree", "1 Lisbon 1", "2 Madrid 2", "3 Paris 3", "Edge | From | From name | To | To name | q",
          "1 1 Lisbon 2 Madrid 0.75", "2 2 Madrid 3 Paris 0.5", "3 3 Paris 3 Paris 0.25"},
         8},
    };
    // SCOPED_TRACE tags every failure inside the loop with the arguments that caused it. A nonzero
    // status ends the whole test and prints the captured output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult r = runTarnwick(c.arguments);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> got = lines(r.out);
        EXPECT_EQ(got.size(), c.lineCount);
        // Comparison stops at the shorter of the expected prefix and the output, so a short output
        // fails the size check without reading past its end.
        for (std::size_t k = 0; k < c.expectedHead.size() && k < got.size(); ++k) {
            // This expected row is the bridge's fifth edge, the last of six output lines, so it is
            // checked against the final line rather than the third.
            if (c.expectedHead[k] == "5 3 3 4 4 0.9")
                EXPECT_EQ(got.back(), c.expectedHead[k]);
            else
                EXPECT_EQ(got[k], c.expectedHead[k]);
        }
    }
}

// Checks the first Geant edge as a JSON object per line, carrying its endpoints and the file's own
// edge id. It then checks that a GML label holding a comma comes out as one quoted CSV field.
TEST(Listing, RecordsCarryEndpointsAndTheFileIdAndQuoteCsvNames) {
    const std::string geant = shellQuote(projectPath("tests/data/topology-zoo/Geant2011.graphml"));
    const CommandResult json = runTarnwick("--problem " + geant + " --list-edges --q 1e-3 --output json");
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(lines(json.out).front(),
              R"({"edge":1,"from":1,"from_name":"NL","to":2,"to_name":"BE","q":0.001,"file_id":"e60"})");
    // Two nodes joined by one edge give each node degree 1. No terminals are given, so the
    // trailing terminal field of each CSV row is empty.
    TemporaryFile withComma("graph [\n node [ id 0 label \"Washington, DC\" ]\n node [ id 1 label \"Lyon\" ]\n"
                            " edge [ source 0 target 1 ]\n]\n");
    const CommandResult csv =
        runTarnwick("--problem " + shellQuote(withComma.path()) + " --input-format gml --list-nodes --output csv");
    ASSERT_EQ(csv.status, 0) << csv.out;
    EXPECT_EQ(lines(csv.out)[0], "node,name,degree,terminal");
    EXPECT_EQ(lines(csv.out)[1], "1,\"Washington, DC\",1,");
}

// In the text output the ranked cuts start at the sixth line; the five lines before them are not
// checked.
TEST(Listing, DominantCutsInTextJsonAndCsv) {
    const std::string bridge = "--problem " + shellQuote(examplePath("bridge.txt")) + " --failure-probabilities";
    // q = 0.9 on every edge of the bridge (read as failure probabilities): the two pairs at the terminals
    // fail with 0.81, the two triples through the middle edge with 0.729; U = 0.97848.
    const CommandResult text = runTarnwick(bridge + " --dominant-cuts");
    ASSERT_EQ(text.status, 0) << text.out;
    const std::vector<std::string> got = lines(text.out);
    // Share of U is the cut probability over U, so 0.81 / 0.97848 = 0.827815. The last row adds
    // all four cuts: 2 x 0.81 + 2 x 0.729 = 3.078. This exceeds U because the cut events overlap,
    // giving a share of 3.078 / 0.97848 = 3.1457.
    const std::vector<std::string> expected = {"Exact unreliability | 0.97848000000000002",
                                               "Rank | Probability | Share of U | Edges: number (endpoints)",
                                               "1 0.81 0.827815 1 (1, 2) 2 (1, 3)",
                                               "2 0.81 0.827815 4 (2, 4) 5 (3, 4)",
                                               "3 0.729 0.745033 1 (1, 2) 3 (2, 3) 5 (3, 4)",
                                               "4 0.729 0.745033 2 (1, 3) 3 (2, 3) 4 (2, 4)",
                                               "Sum of the cut probabilities | 3.0780000000000003 | share of U 3.1457"};
    // Guarantees the indexed reads below, which start at offset 5, stay inside the output.
    ASSERT_GE(got.size(), 5 + expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(got[5 + k], expected[k]);

    // Uses PT and FI as terminals with q = 0.001 on every edge and asks for the three top cuts, so
    // JSON gives three lines.
    const std::string geant = "--problem " + shellQuote(projectPath("tests/data/topology-zoo/Geant2011.graphml")) +
                              " --q 1e-3 --terminals 'PT, FI' --dominant-cuts 3";
    const CommandResult json = runTarnwick(geant + " --output json");
    ASSERT_EQ(json.status, 0) << json.out;
    EXPECT_EQ(lines(json.out).size(), 3u);
    // A two-edge cut has probability 0.001 squared, which is 1e-06. Its share is 1e-06 over the
    // total unreliability of about 3.999e-06, about 0.25. For rank 1 the cumulative share equals
    // the share.
    EXPECT_NE(json.out.find(R"("probability":1e-06,"share_of_unreliability":0.2500627649413,"cumulative_share":0.2500627649413,)"
                            R"("size":2,"edges":[8,11],"from":[3,3],"from_names":["DK","DK"],"to":[36,37],)"
                            R"("to_names":["NO","SE"],"file_ids":["e4","e3"],"unreliability":3.998996012999941e-06,)"),
              std::string::npos)
        << json.out;
    const CommandResult csv = runTarnwick(geant + " --output csv");
    ASSERT_EQ(csv.status, 0);
    EXPECT_EQ(lines(csv.out)[0],
              "rank,probability,share_of_unreliability,cumulative_share,size,edges,from,from_names,to,to_names,file_ids,"
              "unreliability,cpu_seconds");
    // The edge without an id of its own in the file has a null one.
    EXPECT_NE(lines(json.out)[1].find(R"("file_ids":["e3",null])"), std::string::npos) << json.out;
    // A list is one field, its elements separated by ';'.
    const std::string row = "1,1e-06,0.2500627649413,0.2500627649413,2,8;11,3;3,DK;DK,36;37,NO;SE,e4;e3,";
    // Only the prefix is compared. It stops before the unreliability and cpu_seconds fields, and
    // the CPU time can differ between runs.
    EXPECT_EQ(lines(csv.out)[1].substr(0, row.size()), row);
}
