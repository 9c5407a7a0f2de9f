/*
 * Tests the readers of the four network formats (the own format, GraphML, GML and edge lists)
 * through readNetwork. It covers the choice of format from option or extension, terminal names
 * resolved to 1-based node ids, and edge probabilities taken from files, attributes or --p/--q.
 * Refusals are checked by their whole message. Small inputs are written by hand into temporary
 * files, while fixtures under the test-data folder hold the bridge, the dodecahedron and the
 * Topology Zoo networks. Later tests check that failure probabilities too small to have a
 * complement stay exact, that the own-format writer reads back unchanged, and that igraph's
 * process-wide handlers and attribute table are put back after every read.
 */
#include "tarnwick/NetworkFormats.h"

#include "network/GraphFileReaders.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <igraph/igraph.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

using Edges = std::vector<std::pair<int, int>>;
using Strings = std::vector<std::string>;

// Builds paths under the test-data folder, whose location the build passes in as a macro; each
// fixture is named relative to it, such as "formats/bridge.txt".
std::string dataPath(const std::string& relative) { return std::string(TARNWICK_TEST_DATA_DIR) + "/" + relative; }

// Sets only the terminal names; every other option keeps its default, so a case adds just the
// fields it tests.
InputOptions withTerminals(Strings terminals) {
    InputOptions options;
    options.terminals = std::move(terminals);
    return options;
}

// The edges as unordered pairs in sorted order: the multigraph without its edge order and orientation.
Edges edgeMultiset(const Edges& edges) {
    Edges sorted;
    // Putting the smaller end first makes (3, 1) and (1, 3) equal, and sorting then drops the file
    // order: {(4, 2), (1, 3)} becomes {(1, 3), (2, 4)}.
    for (auto [u, v] : edges) sorted.emplace_back(std::min(u, v), std::max(u, v));
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The message of the refusal (ProblemFileError or InputOptionError), or "" when the file is accepted.
std::string refusalOf(const std::string& fileName, const InputOptions& options) {
    // Only the two refusal types are caught, so a std::invalid_argument or any other exception
    // escapes and fails the test instead of passing as a message.
    try {
        readNetwork(fileName, options);
    } catch (const ProblemFileError& error) {
        return error.message();
    } catch (const InputOptionError& error) {
        return error.message();
    }
    // Every expected message is non-empty, so an accepted read can never match a case that expects
    // a refusal.
    return "";
}

// Node names and warnings are left out, so files that name the same nodes differently still
// compare equal.
void expectSameNetwork(const NetworkInput& actual, const NetworkInput& expected) {
    EXPECT_EQ(actual.graph.getNodes(), expected.graph.getNodes());
    EXPECT_EQ(actual.graph.getEdges(), expected.graph.getEdges());
    EXPECT_EQ(actual.graph.getProbabilities(), expected.graph.getProbabilities());
    EXPECT_EQ(actual.graph.getFailureProbabilities(), expected.graph.getFailureProbabilities());
    EXPECT_EQ(actual.terminals, expected.terminals);
}

// Chooses the format from an explicit option first and from the file name otherwise, and splits
// comma lists of terminal names.
TEST(NetworkFormatsTest, FormatFromOptionOrExtension) {
    const std::vector<std::pair<std::string, InputFormat>> cases = {
        {"net.txt", InputFormat::Tarnwick},     {"net", InputFormat::Tarnwick},
        {"dir.gml/net", InputFormat::Tarnwick}, {"a/Net.GraphML", InputFormat::GraphML},
        {"net.xml", InputFormat::GraphML},      {"net.gml", InputFormat::GML},
        {"net.edges", InputFormat::EdgeList},   {"net.edgelist", InputFormat::EdgeList},
        {"net.EL", InputFormat::EdgeList},      {"net.graphml.txt", InputFormat::Tarnwick},
    };
    // Extensions match regardless of case, and only the last one counts, so net.graphml.txt is in
    // the own format. An extension on a directory, as in dir.gml/net, is ignored, and a name
    // without an extension falls back to the own format.
    for (const auto& [name, format] : cases) EXPECT_EQ(inputFormatFor(name, std::nullopt), format) << name;
    // A format given as an option wins over the extension.
    EXPECT_EQ(inputFormatFor("net.gml", InputFormat::EdgeList), InputFormat::EdgeList);
    EXPECT_EQ(parseInputFormat("GraphML"), InputFormat::GraphML);
    EXPECT_EQ(parseInputFormat("edgelist"), InputFormat::EdgeList);
    EXPECT_EQ(parseInputFormat("tarnwick"), InputFormat::Tarnwick);
    EXPECT_EQ(parseInputFormat("gml"), InputFormat::GML);
    // "xml" selects GraphML as an extension but is not accepted as a format name.
    EXPECT_FALSE(parseInputFormat("xml").has_value());
    EXPECT_EQ(splitNameList("New York,Chicago"), (Strings{"New York", "Chicago"}));
    // Every comma splits, and empty names are kept: the three commas of "a,,b," give four names,
    // two of them empty.
    EXPECT_EQ(splitNameList("a,,b,"), (Strings{"a", "", "b", ""}));
    EXPECT_EQ(splitNameList("a"), (Strings{"a"}));
    // Blanks around a name are dropped, inside quotes kept.
    EXPECT_EQ(splitNameList("New York, Los Angeles"), (Strings{"New York", "Los Angeles"}));
    EXPECT_EQ(splitNameList(" a ,\tb\t, c"), (Strings{"a", "b", "c"}));
    // Quotes are removed, and they protect the comma and the blanks inside them; blanks and tabs
    // outside the quotes are still dropped.
    EXPECT_EQ(splitNameList("\"Washington, DC\" , \" Chicago \""), (Strings{"Washington, DC", " Chicago "}));
    // A name made only of blanks becomes an empty name rather than vanishing.
    EXPECT_EQ(splitNameList("a, ,b"), (Strings{"a", "", "b"}));
}

TEST(NetworkFormatsTest, AnUnknownTerminalNameGetsTheNearestNames) {
    struct Case {
        std::string file, terminals, expectedTail;
    };
    // These paths are resolved from the project root through projectPath, unlike the dataPath
    // fixtures.
    const std::string zoo = "tests/data/topology-zoo/";
    // A misspelling and a change of case each end the message with a suggestion; a name close to
    // no label ends with the plain expectation instead.
    const std::vector<Case> cases = {
        {zoo + "Abilene.graphml", "New Yrok,Chicago", ": did you mean \"New York\"?"},
        {zoo + "Geant2011.graphml", "PT,fi", ": did you mean \"FI\"?"},
        {zoo + "Geant2011.graphml", "PT,Atlantis", "the label or id of a node of the file"},
    };
    for (const Case& c : cases) {
        InputOptions options;
        options.q = 1e-3;
        options.terminals = splitNameList(c.terminals);
        try {
            readNetwork(projectPath(c.file), options);
            ADD_FAILURE() << c.terminals;
        } catch (const ProblemFileError& error) {
            const std::string message = error.message();
            // Guards the substr below, which would throw on a message shorter than the expected
            // tail.
            ASSERT_GE(message.size(), c.expectedTail.size()) << message;
            EXPECT_EQ(message.substr(message.size() - c.expectedTail.size()), c.expectedTail) << message;
        }
    }
    // Edge lists too.
    TemporaryFile list("Lisbon Madrid 0.9\nMadrid Paris 0.9\n");
    InputOptions options;
    options.format = InputFormat::EdgeList;
    options.terminals = {"lisbon", "Paris"};
    try {
        readNetwork(list.path(), options);
        ADD_FAILURE();
    } catch (const ProblemFileError& error) {
        EXPECT_NE(error.message().find("names no node; expected the name of a node of an edge line: did you mean "
                                       "\"Lisbon\"?"),
                  std::string::npos)
            << error.message();
    }
}

// Every Topology Zoo file, with the node and edge counts of the folder's README. The GML and GraphML
// exports of a network list the same nodes in the same order and the same multiset of edges (the edge
// order differs in the multigraphs), so the two files of a network must give the same terminals.
TEST(NetworkFormatsTest, ReadsEveryTopologyZooFile) {
    struct Case {
        std::string network;
        std::size_t nodes, edges;
        Strings terminals;  // empty: --all-terminal
        // When empty, only the terminal count and the first terminal's name are checked.
        std::vector<int> terminalIds;
    };
    const std::vector<Case> cases = {
        {"Abilene", 11, 14, {"New York", "Los Angeles"}, {1, 6}},
        {"Arpanet19723", 25, 28, {"HARVARD", "UCLA"}, {}},
        {"Geant2011", 40, 61, {"NL", "GR"}, {1, 16}},
        {"Surfnet", 50, 73, {"Amsterdam", "Maastricht"}, {}},
        // "100" is no label, so it is the node with id 100, the 101st in the file.
        {"UsCarrier", 158, 189, {"Raleigh", "100"}, {11, 101}},
        {"Cogentco", 197, 245, {"Chicago", "Barcelona"}, {}},
        {"Kdl", 754, 899, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        InputOptions options = withTerminals(c.terminals);
        options.allTerminal = c.terminals.empty();
        // --q sets every failure probability, so no probability attribute is needed, and the q
        // vector must hold exactly 1e-3 on each edge.
        options.q = 1e-3;
        std::vector<NetworkInput> both;
        // Both exports are read with the same options and kept for the comparison after this loop.
        for (const char* extension : {".gml", ".graphml"}) {
            SCOPED_TRACE(extension);
            NetworkInput input = readNetwork(dataPath("topology-zoo/" + c.network + extension), options);
            EXPECT_EQ(input.graph.getNodes().size(), c.nodes);
            EXPECT_EQ(input.graph.getEdges().size(), c.edges);
            EXPECT_EQ(input.nodeNames.size(), c.nodes);
            EXPECT_EQ(input.graph.getFailureProbabilities(), std::vector<double>(c.edges, 1e-3));
            EXPECT_TRUE(input.warnings.empty()) << input.warnings.front();
            if (c.terminals.empty()) {
                EXPECT_EQ(input.terminals.size(), c.nodes);
            } else {
                // ASSERT stops the case before terminals[0] is read from a shorter vector.
                ASSERT_EQ(input.terminals.size(), 2u);
                if (!c.terminalIds.empty()) {
                    EXPECT_EQ(input.terminals, c.terminalIds);
                }
                // Node ids are 1-based, so the first terminal's name sits at
                // nodeNames[terminals[0] - 1].
                EXPECT_EQ(input.nodeNames[input.terminals[0] - 1], c.terminals[0]);
            }
            for (auto [u, v] : input.graph.getEdges()) {
                // Every endpoint must lie in 1..n, whatever ids the file itself used.
                EXPECT_TRUE(u >= 1 && u <= static_cast<int>(c.nodes) && v >= 1 && v <= static_cast<int>(c.nodes));
            }
            both.push_back(std::move(input));
        }
        EXPECT_EQ(both[0].nodeNames, both[1].nodeNames);
        EXPECT_EQ(both[0].terminals, both[1].terminals);
        // GML and GraphML may list the edges in different orders, so only the sorted multisets
        // must agree, while names and terminals must match in order.
        EXPECT_EQ(edgeMultiset(both[0].graph.getEdges()), edgeMultiset(both[1].graph.getEdges()));
    }
}

TEST(NetworkFormatsTest, ZooNodeNamesAreUniqueLabelsElseIds) {
    // Arpanet19723 has two nodes labelled "AMES" (ids 9 and 13) and two labelled "BBN" (ids 6 and 15).
    InputOptions options;
    options.allTerminal = true;
    options.p = 0.99;
    const NetworkInput input = readNetwork(dataPath("topology-zoo/Arpanet19723.graphml"), options);
    // A label held by one node is that node's name; nodes whose label is shared are all named by
    // their id instead, four of them here.
    EXPECT_EQ(input.nodeNames[0], "ILLINOIS");
    // nodeNames[9] is the node with id 9, so here the file's ids count from 0, like the indices.
    EXPECT_EQ(input.nodeNames[9], "9");
    EXPECT_EQ(input.nodeNames[13], "13");
    EXPECT_EQ(input.nodeNames[6], "6");
    EXPECT_EQ(input.nodeNames[15], "15");
    // --p without --failure-probabilities puts p on all 28 edges and leaves no q vector.
    EXPECT_EQ(input.graph.getProbabilities(), std::vector<double>(28, 0.99));
    EXPECT_TRUE(input.graph.getFailureProbabilities().empty());
}

// The bridge and the dodecahedron, each written by hand in all four formats, read into one Graph.
TEST(NetworkFormatsTest, FourFormatsGiveTheSameGraph) {
    struct Case {
        std::string file;
        InputOptions options;
    };
    InputOptions bridgeGraphML = withTerminals({"s", "t"});  // by label
    bridgeGraphML.pAttribute = "p";
    InputOptions bridgeGML = withTerminals({"1", "4"});  // no label is "1" or "4": by id
    bridgeGML.pAttribute = "p";
    InputOptions dodecahedronGraphML = withTerminals({"v1", "v6"});  // ids, the file has no labels
    dodecahedronGraphML.pAttribute = "reliability";
    InputOptions dodecahedronGML = withTerminals({"A", "F"});
    dodecahedronGML.pAttribute = "reliability";
    const std::vector<std::pair<std::string, std::vector<Case>>> networks = {
        {"bridge",
         {{"bridge.edges", withTerminals({"s", "t"})}, {"bridge.graphml", bridgeGraphML}, {"bridge.gml", bridgeGML}}},
        {"dodecahedron",
         {{"dodecahedron.edges", withTerminals({"v1", "v6"})},
          {"dodecahedron.graphml", dodecahedronGraphML},
          {"dodecahedron.gml", dodecahedronGML}}},
    };
    for (const auto& [network, cases] : networks) {
        SCOPED_TRACE(network);
        // The own-format file is the reference, with p = 0.9 on every edge; every other format
        // must read into the same nodes, edges, probabilities and terminals.
        const NetworkInput own = readNetwork(dataPath("formats/" + network + ".txt"), InputOptions());
        EXPECT_EQ(own.graph.getProbabilities(), std::vector<double>(own.graph.getEdges().size(), 0.9));
        // The fixture is the shipped example, its edges perhaps in another order.
        const NetworkInput example = readNetwork(examplePath(network + ".txt"), InputOptions());
        // The edge order may differ from the example's, so only the sorted multisets are compared;
        // terminals must match exactly.
        EXPECT_EQ(edgeMultiset(own.graph.getEdges()), edgeMultiset(example.graph.getEdges()));
        EXPECT_EQ(own.terminals, example.terminals);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file);
            // Names may differ between formats, and expectSameNetwork does not compare them.
            expectSameNetwork(readNetwork(dataPath("formats/" + c.file), c.options), own);
        }
    }
}

TEST(NetworkFormatsTest, Refusals) {
    struct Case {
        std::string name;
        std::string text;  // the file; "-" for a file that does not exist
        InputFormat format;
        InputOptions options;
        std::string message;  // the whole message, "FILE" standing for the file's name
    };
    const std::string graphmlHead =
        "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
        "<key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
        "<key id=\"p\" for=\"edge\" attr.name=\"p\" attr.type=\"double\"/>\n"
        "<key id=\"s\" for=\"edge\" attr.name=\"speed\" attr.type=\"string\"/>\n"
        "<key id=\"b\" for=\"edge\" attr.name=\"up\" attr.type=\"boolean\"/>\n"
        "<graph edgedefault=\"undirected\">\n";
    // Two nodes share the label Oslo, so messages name both by id, as "a" and "c" show. Edge 2 has
    // no p, and edge 1's speed "fast" is text that is no number.
    const std::string graphml = graphmlHead +
                                "<node id=\"a\"><data key=\"l\">Oslo</data></node>\n"
                                "<node id=\"b\"><data key=\"l\">Bergen</data></node>\n"
                                "<node id=\"c\"><data key=\"l\">Oslo</data></node>\n"
                                "<edge source=\"a\" target=\"b\"><data key=\"p\">0.5</data>"
                                "<data key=\"s\">fast</data><data key=\"b\">true</data></edge>\n"
                                "<edge source=\"b\" target=\"c\"><data key=\"s\">0.25</data></edge>\n"
                                "</graph>\n</graphml>\n";
    // Edge 1 carries a p above 1, a q of text and an empty r, so each choice of attribute fails on
    // edge 1; edge 2 holds valid values.
    const std::string gml =
        "graph [\n node [ id 0 label \"x\" ]\n node [ id 1 label \"y\" ]\n"
        " edge [ source 0 target 1 p 1.5 q \"abc\" r \"\" ]\n edge [ source 1 target 0 p 0.5 q \"0.5\" ]\n]\n";
    // Terminals 1 and 2 on three nodes, so an own-format terminal must be an id in 1..3.
    const std::string own = "T 1 2\ne 1 2 0.5\ne 2 3 0.5\n";
    // The second line has no probability, which only --p or --q can make up for.
    const std::string edges = "a b 0.5\nb c\n";

    // An empty attribute name means none was given, which the "no attribute named" case relies on.
    auto opts = [](Strings terminals, std::string pAttribute = "", std::string qAttribute = "") {
        InputOptions options = withTerminals(std::move(terminals));
        options.pAttribute = std::move(pAttribute);
        options.qAttribute = std::move(qAttribute);
        return options;
    };
    // Sets both values, so a case can give p, q or neither explicitly.
    auto withP = [](InputOptions options, std::optional<double> p, std::optional<double> q = std::nullopt) {
        options.p = p;
        options.q = q;
        return options;
    };
    // Asking for failure probabilities on a GraphML file is refused, because there q must come
    // from --q-attribute or --q.
    InputOptions failureGraphML = opts({"Bergen"}, "p");
    failureGraphML.failureProbabilities = true;
    // Naming a terminal while also asking for all terminals is a conflict.
    InputOptions allAndNamed = opts({"a"});
    allAndNamed.allTerminal = true;
    InputOptions allTerminal;
    allTerminal.allTerminal = true;

    const std::string optionError = "Error in input options: ";
    const std::string file = "Error in problem file FILE";
    // Messages are built from these pieces; FILE stands for the path until the loop replaces it.
    const std::string probability = "; expected a probability p with 0 <= p <= 1";
    const std::string edgeLine =
        "; expected \"<node> <node> [<probability>]\": two node names and an optional "
        "probability p";
    const std::string attributes = "\"p\", \"speed\", \"up\"";
    // Option errors name no file, while file errors name the file and, where the reader knows it,
    // the line. A T line naming node 9 is still checked when --all-terminal replaces it, and an
    // empty terminal name is looked up like any other name.
    const std::vector<Case> cases = {
        // Options that contradict each other, whatever the file holds.
        {"--p and --q", own, InputFormat::Tarnwick, withP({}, 0.9, 0.1),
         optionError + "--p and --q both given; expected at most one of them"},
        {"both attributes", graphml, InputFormat::GraphML, opts({"Bergen"}, "p", "q"),
         optionError + "--p-attribute and --q-attribute both given; expected at most one of them"},
        {"attribute and --q", graphml, InputFormat::GraphML, withP(opts({"Bergen"}, "p"), std::nullopt, 0.1),
         optionError +
             "--p-attribute and --q both given; expected either an edge attribute or one value for every edge"},
        {"attribute for the own format", own, InputFormat::Tarnwick, opts({}, "", "q"),
         optionError + "--q-attribute given for a Tarnwick-format file; expected edge attributes only with GraphML or "
                       "GML files"},
        {"--failure-probabilities for GraphML", graphml, InputFormat::GraphML, failureGraphML,
         optionError + "--failure-probabilities given for a GraphML file; expected --q-attribute (or --q) to give "
                       "failure probabilities in GraphML or GML files"},
        {"--p above 1", own, InputFormat::Tarnwick, withP({}, 1.5),
         optionError + "--p 1.5 is above 1; expected a probability between 0 and 1"},
        {"--q below 0", own, InputFormat::Tarnwick, withP({}, std::nullopt, -1e-3),
         optionError + "--q -0.001 is below 0; expected a probability between 0 and 1"},
        {"--q not a number", own, InputFormat::Tarnwick,
         withP({}, std::nullopt, std::numeric_limits<double>::quiet_NaN()),
         optionError + "--q nan is not a number; expected a probability between 0 and 1"},
        {"--terminals and --all-terminal", edges, InputFormat::EdgeList, allAndNamed,
         optionError + "--terminals and --all-terminal both given; expected at most one of them"},
        {"no terminals for GML", gml, InputFormat::GML, withP({}, 0.9),
         optionError + "no terminals given for a GML file; expected --terminals with node names, or --all-terminal"},
        {"no terminals for an edge list", edges, InputFormat::EdgeList, withP({}, 0.9),
         optionError + "no terminals given for an edge list; expected --terminals with node names, or --all-terminal"},

        // Files that cannot be opened, in every format.
        {"missing own file", "-", InputFormat::Tarnwick, {},
         "Error in openening file \"/nonexistent-tarnwick-dir/net\": No such file or directory"},
        {"missing GraphML file", "-", InputFormat::GraphML, opts({"a"}, "p"),
         "Error in openening file \"/nonexistent-tarnwick-dir/net\": No such file or directory"},
        {"missing edge list", "-", InputFormat::EdgeList, opts({"a"}),
         "Error in openening file \"/nonexistent-tarnwick-dir/net\": No such file or directory"},

        // Malformed XML and GML: igraph's reason, with the line where it names one.
        {"XML tags that do not match", graphmlHead + "<node id=\"a\">\n<node id=\"b\"/>\n</graph>\n</graphml>\n",
         InputFormat::GraphML, opts({"a"}, "p"),
         file + ", line 10: Opening and ending tag mismatch: node line 8 and graph; expected a well-formed GraphML "
                "file"},
        {"not XML at all", "hello", InputFormat::GraphML, opts({"a"}, "p"),
         file + ", line 1: Document is empty; expected a well-formed GraphML file"},
        {"a double attribute that is no number",
         graphmlHead + "<node id=\"a\"/>\n<edge source=\"a\" target=\"a\"><data key=\"p\">abc</data></edge>\n"
                       "</graph>\n</graphml>\n",
         InputFormat::GraphML, opts({"a"}, "p"),
         file + ": Unexpected character 'a' while parsing real number; expected a well-formed GraphML file"},
        {"GML cut short", "graph [\n node [ id 0\n", InputFormat::GML, opts({"0"}, "p"),
         file + ", line 3: Parse error in GML file, line 3 (syntax error, unexpected end of file, expecting "
                "keyword or ]); expected a well-formed GML file"},
        {"GML edge to no node", "graph [\n node [ id 0 ]\n edge [ source 0 target 7 ]\n]\n", InputFormat::GML,
         opts({"0"}, "p"),
         file + ", line 3: Unknown target node id found in an edge in GML file, line 3; expected a well-formed GML "
                "file"},

        // Edge probabilities from attributes.
        {"no attribute named", graphml, InputFormat::GraphML, opts({"Bergen"}),
         file +
             ": no edge probabilities given; expected --p, --q, or --p-attribute or --q-attribute with one of "
             "the file's edge attributes: " +
             attributes},
        {"an attribute the file does not have", graphml, InputFormat::GraphML, opts({"Bergen"}, "prob"),
         file + ": no edge attribute \"prob\"; expected one of the file's edge attributes: " + attributes},
        {"a file without edge attributes", "graph [\n node [ id 0 ]\n edge [ source 0 target 0 ]\n]\n",
         InputFormat::GML, opts({"0"}, "", "q"),
         file + ": no edge attribute \"q\"; expected one of the file's edge attributes: (the file has no edge "
                "attributes)"},
        {"a numeric value missing", graphml, InputFormat::GraphML, opts({"Bergen"}, "p"),
         file + ": edge 2 (\"Bergen\" - \"c\") has no value of \"p\"; expected a value for every edge, or --p or "
                "--q for every edge"},
        {"a text value that is no number", graphml, InputFormat::GraphML, opts({"Bergen"}, "speed"),
         file + ": edge 1 (\"a\" - \"Bergen\"): \"speed\" \"fast\" is not a number" + probability},
        {"a true/false attribute", graphml, InputFormat::GraphML, opts({"Bergen"}, "up"),
         file + ": edge attribute \"up\" holds true/false values; expected an attribute that holds probabilities"},
        {"a numeric value above 1", gml, InputFormat::GML, opts({"x"}, "p"),
         file + ": edge 1 (\"x\" - \"y\"): \"p\" 1.5 is above 1" + probability},
        {"a failure probability with text after it", gml, InputFormat::GML, opts({"x"}, "", "q"),
         file + ": edge 1 (\"x\" - \"y\"): \"q\" \"abc\" is not a number; expected a failure probability q with 0 "
                "<= q <= 1"},
        {"an empty text value", gml, InputFormat::GML, opts({"x"}, "r"),
         file + ": edge 1 (\"x\" - \"y\") has no value of \"r\"; expected a value for every edge, or --p or --q for "
                "every edge"},
        {"a graph without edges", "graph [\n node [ id 0 ]\n]\n", InputFormat::GML, withP(opts({"0"}), 0.5),
         file + ": no edge; expected at least one edge"},

        // Terminals by name.
        {"a label of two nodes", graphml, InputFormat::GraphML, withP(opts({"Oslo"}), 0.5),
         file + ": terminal \"Oslo\" matches the labels of 2 nodes (ids \"a\", \"c\"); expected a name that picks "
                "one node: the id of the node meant"},
        {"a name that is no label or id", graphml, InputFormat::GraphML, withP(opts({"Bergen", "Trondheim"}), 0.5),
         file + ": terminal \"Trondheim\" matches no node label or id; expected the label or id of a node of the "
                "file"},
        {"an empty name", graphml, InputFormat::GraphML, withP(opts({""}), 0.5),
         file + ": terminal \"\" matches no node label or id; expected the label or id of a node of the file"},
        {"an edge-list name that is no node", edges, InputFormat::EdgeList, withP(opts({"a", "d"}), 0.5),
         file + ": terminal \"d\" names no node; expected the name of a node of an edge line"},
        {"own format: a terminal that is no id", own, InputFormat::Tarnwick, opts({"1", "x"}),
         file + ": terminal \"x\" is not a node id; expected a node id in 1..3"},
        {"own format: a terminal outside 1..n", own, InputFormat::Tarnwick, opts({"4"}),
         file + ": terminal \"4\" names no node; expected a node id in 1..3"},
        {"own format: no T line and no terminal option",
         "e 1 2 0.5\n",
         InputFormat::Tarnwick,
         {},
         file + ": no terminal; expected at least one line \"T <node> ...\""},
        {"own format: its T lines are checked even when replaced", "T 9\ne 1 2 0.5\n", InputFormat::Tarnwick,
         allTerminal, file + ", line 1: terminal 9 names no node; expected a node id in 1..2"},

        // Edge lists.
        {"an edge-list line of one field", "a b 0.5\nc\n", InputFormat::EdgeList, opts({"a"}),
         file + ", line 2: edge line has 1 field" + edgeLine},
        {"an edge-list line of four fields", "a b 0.5 # fine\na b 0.5 0.5\n", InputFormat::EdgeList, opts({"a"}),
         file + ", line 2: edge line has 4 fields" + edgeLine},
        {"an edge-list probability above 1", "a b 0.5\n\na b 1.25\n", InputFormat::EdgeList, opts({"a"}),
         file + ", line 3: field 3 \"1.25\" is above 1" + probability},
        {"an edge-list probability with text after it", "a b 0.5x\n", InputFormat::EdgeList, opts({"a"}),
         file + ", line 1: field 3 \"0.5x\" has \"x\" after the number" + probability},
        {"an edge-list probability that is no number", "a b nan\n", InputFormat::EdgeList, opts({"a"}),
         file + ", line 1: field 3 \"nan\" is not a number" + probability},
        {"an edge-list line without probability", edges, InputFormat::EdgeList, opts({"a"}),
         file + ", line 2: edge line has no probability; expected a third field p, or --p or --q for every edge"},
        {"an edge list of comments only", "# nothing\n\n", InputFormat::EdgeList, opts({"a"}),
         file + ": no edge line; expected at least one line" + edgeLine.substr(std::string("; expected").size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file is made for every case, but for "-" the path that is read lies in a directory
        // that does not exist.
        TemporaryFile temporary(c.text);
        const std::string fileName = c.text == "-" ? "/nonexistent-tarnwick-dir/net" : temporary.path();
        InputOptions options = c.options;
        // The case's format overrides any choice made from the temporary file's name.
        options.format = c.format;
        std::string expected = c.message;
        // Only the first FILE is replaced, and no expected message holds more than one.
        if (expected.find("FILE") != std::string::npos) expected.replace(expected.find("FILE"), 4, fileName);
        EXPECT_EQ(refusalOf(fileName, options), expected);
    }
}

TEST(NetworkFormatsTest, RefusalsAreTypedAndOneLine) {
    TemporaryFile file("T 1 2\ne 1 2 0.5\n");
    InputOptions both;
    both.p = 0.5;
    both.q = 0.5;
    // The file is valid, so the conflicting options alone raise InputOptionError.
    EXPECT_THROW(readNetwork(file.path(), both), InputOptionError);
    // Terminal 7 names no node of this two-node file, which is a ProblemFileError.
    EXPECT_THROW(readNetwork(file.path(), withTerminals({"7"})), ProblemFileError);
    // A directory opens but cannot be read, in the igraph readers as in the own one.
    for (InputFormat format : {InputFormat::Tarnwick, InputFormat::GraphML, InputFormat::GML, InputFormat::EdgeList}) {
        InputOptions options = withTerminals({"1"});
        options.format = format;
        options.p = 0.5;
        try {
            readNetwork("/tmp", options);
            ADD_FAILURE() << "a directory was read";
        } catch (const ProblemFileError& error) {
            EXPECT_EQ(error.message(), "Error in openening file \"/tmp\": Is a directory");
            EXPECT_FALSE(error.endsLine());
        }
    }
    // igraph's libxml2 messages end in a line end of their own; ours never holds one.
    TemporaryFile broken("<graphml><graph>\n<node id=\"a\">\n</graph>\n");
    InputOptions options = withTerminals({"a"});
    options.format = InputFormat::GraphML;
    options.p = 0.5;
    const std::string message = refusalOf(broken.path(), options);
    EXPECT_NE(message, "");
    // find searches the whole message, so a line end anywhere in it fails the check, not only one
    // at its end.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

TEST(NetworkFormatsTest, AcceptedInputs) {
    struct Case {
        std::string name;
        std::string text;
        InputFormat format;
        InputOptions options;
        Edges edges;
        std::vector<double> probabilities;
        std::vector<int> terminals;
        Strings nodeNames;
        Strings warnings = {};  // "FILE" standing for the file's name
    };
    // Only the terminals, --p and the p attribute vary between the accepted cases.
    auto opts = [](Strings terminals, std::optional<double> p = std::nullopt, std::string pAttribute = "") {
        InputOptions options = withTerminals(std::move(terminals));
        options.p = p;
        options.pAttribute = std::move(pAttribute);
        return options;
    };
    InputOptions allTerminal;
    allTerminal.allTerminal = true;
    // The own format reads terminal ids as numbers, so " 2" is 2 and a repeated 3 is kept, giving
    // {3, 2, 3}. Edge lists number names by first appearance, and "1" is only a name, for node 4.
    // In the GML case "A" labels two nodes, so both fall back to their ids 10 and 20, as the
    // unlabelled 30 does.
    const std::vector<Case> cases = {
        {"own format: --terminals replace the T lines",
         "T 1 2\ne 1 2 0.5\ne 2 3 0.25\n",
         InputFormat::Tarnwick,
         opts({"3", " 2", "3"}),
         {{1, 2}, {2, 3}},
         {0.5, 0.25},
         {3, 2, 3},
         {"1", "2", "3"}},
        {"own format without T lines: --terminals",
         "e 1 2 0.5\ne 2 3 0.25\n",
         InputFormat::Tarnwick,
         opts({"1", "3"}),
         {{1, 2}, {2, 3}},
         {0.5, 0.25},
         {1, 3},
         {"1", "2", "3"}},
        {"own format without T lines: --all-terminal",
         "e 2 1 0.5\ne 3 3 0.25\n",
         InputFormat::Tarnwick,
         allTerminal,
         {{2, 1}, {3, 3}},
         {0.5, 0.25},
         {1, 2, 3},
         {"1", "2", "3"}},
        {"own format: --p for every edge",
         "T 1 2\ne 1 2 0.5\ne 2 1 0.25\n",
         InputFormat::Tarnwick,
         opts({}, 0.75),
         {{1, 2}, {2, 1}},
         {0.75, 0.75},
         {1, 2},
         {"1", "2"}},
        {"edge list: comments, blank lines, tabs, CRLF, a byte order mark, any text as names",
         "\xEF\xBB\xBF# header\r\n\r\nNew-York\tch:i 0.5 # trailing comment\r\n  \t\n  ch:i \t\tNew-York\t0.25\r\n"
         "\xC3\x85s 1 1e-1",
         InputFormat::EdgeList,
         opts({"\xC3\x85s", "New-York"}),
         {{1, 2}, {2, 1}, {3, 4}},
         {0.5, 0.25, 0.1},
         {3, 1},
         {"New-York", "ch:i", "\xC3\x85s", "1"}},
        {"edge list: no probabilities with --p; self-loops and parallel edges",
         "a b\nb b\na b\n",
         InputFormat::EdgeList,
         opts({"b", "a"}, 0.5),
         {{1, 2}, {2, 2}, {1, 2}},
         {0.5, 0.5, 0.5},
         {2, 1},
         {"a", "b"}},
        {"GraphML: directed edges read as undirected, in file order; isolated nodes, loops and parallel edges kept",
         "<graphml><key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
         "<key id=\"w\" for=\"edge\" attr.name=\"w\" attr.type=\"string\"/>\n"
         "<graph edgedefault=\"directed\"><node id=\"x\"/><node id=\"y\"><data key=\"l\">2</data></node>"
         "<node id=\"2\"/><node id=\"lonely\"/>"
         "<edge source=\"2\" target=\"x\"><data key=\"w\"> 0.5 </data></edge>"
         "<edge source=\"y\" target=\"y\"><data key=\"w\">1</data></edge>"
         "<edge source=\"2\" target=\"x\"><data key=\"w\">0</data></edge></graph></graphml>",
         // "2" is the label of y and the id of another node: the label wins.
         InputFormat::GraphML,
         opts({"2", "lonely", "x"}, std::nullopt, "w"),
         {{3, 1}, {2, 2}, {3, 1}},
         {0.5, 1.0, 0.0},
         {2, 4, 1},
         {"x", "2", "2", "lonely"},
         {"Warning for problem file FILE: the graph is directed; its 3 arcs are read as undirected edges"}},
        {"GML: labels repeated or missing; names fall back to ids",
         "graph [ directed 0\n node [ id 10 label \"A\" ]\n node [ id 20 label \"A\" ]\n node [ id 30 ]\n"
         " node [ id 40 label \"B\" ]\n edge [ source 40 target 10 ]\n edge [ source 20 target 30 ]\n]\n",
         InputFormat::GML,
         opts({"B", "20", "30"}, 0.5),
         {{1, 4}, {2, 3}},
         {0.5, 0.5},
         {4, 2, 3},
         {"10", "20", "30", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFile file(c.text);
        InputOptions options = c.options;
        options.format = c.format;
        NetworkInput input;
        try {
            // A refusal is reported with its text and the case is skipped, so the other cases
            // still run.
            input = readNetwork(file.path(), options);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "refused: " << error.what();
            continue;
        }
        std::vector<int> nodes;
        // Nodes are 1..n, with n the number of expected names, so each case lists only the names.
        for (int v = 1; v <= static_cast<int>(c.nodeNames.size()); ++v) nodes.push_back(v);
        EXPECT_EQ(input.graph.getNodes(), nodes);
        // Edges come back in file order and keep the orientation written, such as (2, 1) in the
        // own format.
        EXPECT_EQ(input.graph.getEdges(), c.edges);
        EXPECT_EQ(input.graph.getProbabilities(), c.probabilities);
        // No case gives q, so each Graph holds p alone.
        EXPECT_TRUE(input.graph.getFailureProbabilities().empty());
        // Terminals keep the option's order, not node order: {"b", "a"} gives {2, 1}.
        EXPECT_EQ(input.terminals, c.terminals);
        EXPECT_EQ(input.nodeNames, c.nodeNames);
        Strings warnings = c.warnings;
        // Each expected warning holds FILE once, and it is replaced by the temporary file's path.
        for (std::string& warning : warnings) warning.replace(warning.find("FILE"), 4, file.path());
        EXPECT_EQ(input.warnings, warnings);
    }
}

// q = 1e-17 has no complement in double precision (1 - q rounds to 1): wherever a failure probability is
// given, the Graph must hold it as given, and the edge rate must be -ln(q) = 17 ln 10.
TEST(NetworkFormatsTest, FailureProbabilitiesAreKeptExactly) {
    struct Case {
        std::string name;
        std::string file;
        InputOptions options;
    };
    auto base = [](Strings terminals, std::optional<double> q = std::nullopt) {
        InputOptions options = withTerminals(std::move(terminals));
        options.q = q;
        return options;
    };
    // The own format and edge lists take q from their value fields when failureProbabilities is
    // set; GML and GraphML take it from an edge attribute named q.
    InputOptions ownFile = base({});
    ownFile.failureProbabilities = true;
    InputOptions edgeFile = base({"s", "t"});
    edgeFile.failureProbabilities = true;
    InputOptions gmlFile = base({"s", "t"});
    gmlFile.qAttribute = "q";
    InputOptions graphmlFile = base({"s", "t"});
    graphmlFile.qAttribute = "q";
    TemporaryFile own("T 1 4\ne 1 2 1e-17\ne 1 3 1e-17\ne 2 3 1e-17\ne 2 4 1e-17\ne 3 4 1e-17\n");
    TemporaryFile edges("s a 1e-17\ns b 1e-17\na b 1e-17\na t 1e-17\nb t 1e-17\n");
    TemporaryFile gml(
        "graph [\n node [ id 1 label \"s\" ]\n node [ id 2 label \"a\" ]\n node [ id 3 label \"b\" ]\n"
        " node [ id 4 label \"t\" ]\n edge [ source 1 target 2 q 1e-17 ]\n"
        " edge [ source 1 target 3 q 1e-17 ]\n edge [ source 2 target 3 q 1e-17 ]\n"
        " edge [ source 2 target 4 q 1e-17 ]\n edge [ source 3 target 4 q 1e-17 ]\n]\n");
    // Four labelled nodes, then five edges that each hold q as the text 1e-17; every edge piece
    // closes the source quote and opens the target.
    std::string graphmlText =
        "<graphml><key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>"
        "<key id=\"q\" for=\"edge\" attr.name=\"q\" attr.type=\"string\"/><graph edgedefault=\"undirected\">";
    for (const char* v : {"s", "a", "b", "t"}) {
        graphmlText += "<node id=\"" + std::string(v) + "\"><data key=\"l\">" + v + "</data></node>";
    }
    for (const char* e : {"s\" target=\"a", "s\" target=\"b", "a\" target=\"b", "a\" target=\"t", "b\" target=\"t"}) {
        graphmlText += "<edge source=\"" + std::string(e) + "\"><data key=\"q\">1e-17</data></edge>";
    }
    TemporaryFile graphml(graphmlText + "</graph></graphml>");
    // For the temporary files, the reader is chosen by the format option rather than by the file's
    // name.
    InputOptions ownGraphML = graphmlFile;
    ownGraphML.format = InputFormat::GraphML;
    InputOptions ownGML = gmlFile;
    ownGML.format = InputFormat::GML;
    InputOptions ownEdges = edgeFile;
    ownEdges.format = InputFormat::EdgeList;
    // The first three cases set --q on fixtures that hold p values, so q replaces every p.
    const std::vector<Case> cases = {
        {"--q on the own format", dataPath("formats/bridge.txt"), base({}, 1e-17)},
        {"--q on GraphML", dataPath("formats/bridge.graphml"), base({"s", "t"}, 1e-17)},
        {"--q on an edge list", dataPath("formats/bridge.edges"), base({"s", "t"}, 1e-17)},
        {"own format with --failure-probabilities", own.path(), ownFile},
        {"edge list with --failure-probabilities", edges.path(), ownEdges},
        {"GML --q-attribute", gml.path(), ownGML},
        {"GraphML --q-attribute of text values", graphml.path(), ownGraphML},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkInput input = readNetwork(c.file, c.options);
        const Graph& graph = input.graph;
        ASSERT_EQ(graph.getEdges().size(), 5u);
        // Every source names s and t, which are nodes 1 and 4 in each file.
        EXPECT_EQ(input.terminals, (std::vector<int>{1, 4}));
        for (std::size_t e = 0; e < 5; ++e) {
            // Through p, 1 - 1e-17 rounds to 1, which would make the edge always work; these
            // checks pass only when q is held as read.
            EXPECT_EQ(graph.failureProbability(e), 1e-17);
            EXPECT_FALSE(graph.alwaysWorks(e));
            EXPECT_DOUBLE_EQ(graph.rate(e), 17.0 * std::log(10.0));  // to 4 units in the last place
        }
        // A q read as given draws no near-1 warning.
        EXPECT_TRUE(input.warnings.empty());
    }
}

TEST(NetworkFormatsTest, PNearOneIsWarnedOncePerFile) {
    struct Case {
        std::string name;
        std::string text;
        InputFormat format;
        std::optional<double> p;
        std::string warning;  // "" for none
    };
    const std::string consequence =
        ", where p in double precision keeps at most two significant digits of the "
        "failure probability 1 - p; ";
    // Three of the four own-format values count as near 1, 0.999999999999999 among them, and the
    // one warning names only the first. The edge-list value 0.99999999999999989 is printed as
    // 0.9999999999999999, the same double. p = 1 exactly and 1 - 2e-15 draw no warning.
    const std::vector<Case> cases = {
        {"three edges in the own format",
         "T 1 2\ne 1 2 0.9999999999999999\ne 2 1 0.5\ne 1 2 0.999999999999999\n"
         "e 1 1 0.9999999999999999\n",
         InputFormat::Tarnwick, std::nullopt,
         "3 edges have p within 1e-15 of 1 (the first: edge 1 (\"1\" - \"2\"), p = 0.9999999999999999)" + consequence +
             "give q instead (--failure-probabilities)"},
        {"one edge in an edge list", "a b 0.5\nb c 0.99999999999999989\n", InputFormat::EdgeList, std::nullopt,
         "edge 2 (\"b\" - \"c\"), p = 0.9999999999999999, lies within 1e-15 of 1" + consequence +
             "give q instead (--failure-probabilities)"},
        {"--p", "T 1 2\ne 1 2 0.5\n", InputFormat::Tarnwick, 1.0 - 0x1p-52,
         "--p 0.9999999999999998 lies within 1e-15 of 1" + consequence + "--q gives it exactly"},
        {"p = 1 loses nothing", "T 1 2\ne 1 2 1\n", InputFormat::Tarnwick, std::nullopt, ""},
        {"p = 1 - 2e-15 keeps its digits", "T 1 2\ne 1 2 0.999999999999998\n", InputFormat::Tarnwick, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFile file(c.text);
        // Edge lists need their terminals as an option; the own-format texts hold T lines.
        InputOptions options = withTerminals(c.format == InputFormat::EdgeList ? Strings{"a", "c"} : Strings{});
        options.format = c.format;
        // Only the --p case sets p; the others read their values from the file.
        options.p = c.p;
        const NetworkInput input = readNetwork(file.path(), options);
        if (c.warning.empty()) {
            EXPECT_TRUE(input.warnings.empty());
        } else {
            // One warning per file, however many edges it covers.
            EXPECT_EQ(input.warnings, Strings{"Warning for problem file " + file.path() + ": " + c.warning});
        }
        // Read as q, the same values carry no warning.
        if (c.format == InputFormat::Tarnwick && !c.p) {
            options.failureProbabilities = true;
            EXPECT_TRUE(readNetwork(file.path(), options).warnings.empty());
        }
    }
}

TEST(NetworkFormatsTest, ExactDecimalIsShortestAndReadsBack) {
    // 1/3 prints 16 digits and 0.1 + 0.2 needs 17, while whole numbers such as 42 and 1 print
    // without a point or exponent.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.9, "0.9"},
        {1e-17, "1e-17"},
        {0.0, "0"},
        {1.0, "1"},
        {1e-3, "0.001"},
        {42.0, "42"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1.0 - 0x1p-53, "0.9999999999999999"},
        {2.0 / 3.0, "0.6666666666666666"},
        {5e-324, "4.94065645841247e-324"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 + 0x1p-52, "1.0000000000000002"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(exactDecimal(value), text);
        // strtod must return the same double bit for bit, so any printed value that rounds to a
        // neighbouring double fails here.
        EXPECT_EQ(std::strtod(exactDecimal(value).c_str(), nullptr), value);
    }
}

// Write, then read back with the own reader: the same nodes, edges, values and terminals.
TEST(NetworkFormatsTest, WrittenOwnFormatReadsBackTheSameNetwork) {
    struct Case {
        std::string name;
        std::string file;
        InputOptions options;
    };
    InputOptions abilene = withTerminals({"New York", "Los Angeles"});
    // 1/3 has no finite decimal, so it comes back unchanged only if the writer prints every digit
    // it needs.
    abilene.p = 1.0 / 3.0;
    InputOptions abileneQ = abilene;
    // p is cleared because --p and --q together are refused.
    abileneQ.p.reset();
    abileneQ.q = 1e-17;
    InputOptions dodecahedron = withTerminals({"v1", "v6"});
    dodecahedron.pAttribute = "reliability";
    // The cases cover p from an own file, p from a GraphML attribute, an inexact 1/3, and a q of
    // 1e-17 that p could not carry.
    const std::vector<Case> cases = {
        {"bridge", dataPath("formats/bridge.txt"), InputOptions()},
        {"dodecahedron from GraphML", dataPath("formats/dodecahedron.graphml"), dodecahedron},
        {"Abilene with p = 1/3", dataPath("topology-zoo/Abilene.gml"), abilene},
        {"Abilene with q = 1e-17", dataPath("topology-zoo/Abilene.graphml"), abileneQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkInput input = readNetwork(c.file, c.options);
        std::ostringstream written;
        writeTarnwickFormat(written, input);
        const bool failure = !input.graph.getFailureProbabilities().empty();
        // The "probabilities q" line appears exactly when the Graph holds q.
        EXPECT_EQ(written.str().find("\nprobabilities q\n") != std::string::npos, failure);

        std::istringstream in(written.str());
        // The text is read from a stream with default options, so the text alone must carry the
        // terminals and say whether its values are q.
        const NetworkInput back = readNetwork(in, "written", InputOptions());
        EXPECT_EQ(back.graph.getNodes(), input.graph.getNodes());
        EXPECT_EQ(back.graph.getEdges(), input.graph.getEdges());
        EXPECT_EQ(back.terminals, input.terminals);
        // The file says what its fourth fields are: q comes back bit for bit, without any option, and
        // with --failure-probabilities, which says the same.
        EXPECT_EQ(back.graph.getFailureProbabilities(), input.graph.getFailureProbabilities());
        // p comes back exactly too, 1/3 included.
        EXPECT_EQ(back.graph.getProbabilities(), input.graph.getProbabilities());
        TemporaryFile file(written.str());
        // The same text is read again from a file on disk, by path.
        expectSameNetwork(readNetwork(file.path(), InputOptions()), input);
        if (failure) {
            InputOptions options;
            options.failureProbabilities = true;
            // failureProbabilities agrees with the file's own line, so it changes nothing.
            expectSameNetwork(readNetwork(file.path(), options), input);
        }
    }
}

TEST(NetworkFormatsTest, WrittenOwnFormatKeepsNodesWithoutEdgesAndQuotesNames) {
    // Geant2011 has a node without any edge; the own format lists nodes only as endpoints.
    InputOptions options;
    options.allTerminal = true;
    options.q = 0.25;
    const NetworkInput geant = readNetwork(dataPath("topology-zoo/Geant2011.gml"), options);
    std::ostringstream written;
    writeTarnwickFormat(written, geant);
    TemporaryFile file(written.str());
    InputOptions readBack;
    // Asking for q matches the written file's own line.
    readBack.failureProbabilities = true;
    const NetworkInput back = readNetwork(file.path(), readBack);
    // Nodes and terminals survive, even though one node has no edge in the source.
    EXPECT_EQ(back.graph.getNodes(), geant.graph.getNodes());
    EXPECT_EQ(back.terminals, geant.terminals);
    const std::size_t m = geant.graph.getEdges().size();
    // The node without edges is written as one extra self-loop at the end and is read back as an
    // edge that never works; the first m edges are the original ones, in order.
    ASSERT_EQ(back.graph.getEdges().size(), m + 1);
    EXPECT_EQ(Edges(back.graph.getEdges().begin(), back.graph.getEdges().begin() + static_cast<long>(m)),
              geant.graph.getEdges());
    const auto [u, v] = back.graph.getEdges().back();
    EXPECT_EQ(u, v);
    EXPECT_TRUE(back.graph.neverWorks(m));

    // A label holding a line end stays inside its comment line instead of starting an edge line.
    TemporaryFile graphml(
        "<graphml><key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>"
        "<graph edgedefault=\"undirected\"><node id=\"a\"><data key=\"l\">x&#10;e 9 9 0.5</data>"
        "</node><node id=\"b\"/><edge source=\"a\" target=\"b\"/></graph></graphml>");
    InputOptions labelled = withTerminals({"a", "b"});
    labelled.format = InputFormat::GraphML;
    // --p supplies the probability the edge lacks.
    labelled.p = 0.5;
    const NetworkInput input = readNetwork(graphml.path(), labelled);
    // &#10; is an XML character reference for a line end, so the label holds two lines.
    EXPECT_EQ(input.nodeNames[0], "x\ne 9 9 0.5");
    std::ostringstream named;
    writeTarnwickFormat(named, input);
    // The name is written in quotes, with the line end escaped as \n, inside a line that starts
    // with "c node 1".
    EXPECT_NE(named.str().find("c node 1 \"x\\ne 9 9 0.5\"\n"), std::string::npos) << named.str();
    std::istringstream in(named.str());
    // Only the real edge (1, 2) comes back, so "e 9 9 0.5" was not read as an edge line.
    EXPECT_EQ(readNetwork(in, "written", InputOptions()).graph.getEdges(), (Edges{{1, 2}}));
}

// Handlers that do nothing; only their addresses matter, to tell whether they are still installed
// after the reads.
void sentinelError(const char*, const char*, int, igraph_error_t) {}
void sentinelWarning(const char*, const char*, int) {}

// igraph's handlers are process-wide: a read installs its own only for its duration and puts back
// whatever was there, after a refusal as after a success.
TEST(NetworkFormatsTest, IgraphHandlersAreRestoredAfterEveryRead) {
    // The previous handlers are kept so that they can be put back at the end of the test.
    igraph_error_handler_t* const previousError = igraph_set_error_handler(sentinelError);
    igraph_warning_handler_t* const previousWarning = igraph_set_warning_handler(sentinelWarning);
    InputOptions options = withTerminals({"s", "t"});
    options.pAttribute = "p";
    const NetworkInput first = readNetwork(dataPath("formats/bridge.graphml"), options);
    // No attribute table is left installed after a read.
    EXPECT_FALSE(igraph_has_attribute_table());
    TemporaryFile broken("<graphml><graph><node id=\"a\"></graph>");
    InputOptions brokenOptions = options;
    brokenOptions.format = InputFormat::GraphML;
    // The refused read must put the handlers and the table back just as the successful one did.
    EXPECT_THROW(readNetwork(broken.path(), brokenOptions), ProblemFileError);
    EXPECT_FALSE(igraph_has_attribute_table());
    // Setting a handler returns the one it replaces, which must still be the sentinel after both a
    // successful and a refused read.
    EXPECT_EQ(igraph_set_error_handler(previousError), &sentinelError);
    EXPECT_EQ(igraph_set_warning_handler(previousWarning), &sentinelWarning);
    // A refusal leaves nothing behind that changes the next read.
    expectSameNetwork(readNetwork(dataPath("formats/bridge.graphml"), options), first);
    // The labels s, a, b and t name the bridge fixture's GraphML nodes.
    EXPECT_EQ(first.nodeNames, (Strings{"s", "a", "b", "t"}));
}

}  // namespace
