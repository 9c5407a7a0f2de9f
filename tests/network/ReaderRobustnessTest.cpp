// What hostile or unusual files do to the readers of the other formats: nothing may be dropped, merged,
// invented or rounded away without a refusal or a warning, no input may cost more than its size
// warrants, and every message must say what is wrong in the user's terms.

#include "tarnwick/NetworkFormats.h"
#include "network/GraphFileScan.h"
#include "network/ProbabilityText.h"
#include "network/TextLines.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

using Edges = std::vector<std::pair<int, int>>;
using Strings = std::vector<std::string>;

InputOptions optionsFor(InputFormat format, Strings terminals) {
    InputOptions options;
    options.format = format;
    options.terminals = std::move(terminals);
    return options;
}

// The message of the refusal, "" when the file is accepted; FILE in the result stands for the file name.
std::string refusalOf(const std::string& text, const InputOptions& options) {
    TemporaryFile file(text);
    try {
        readNetwork(file.path(), options);
    } catch (const ProblemFileError& error) {
        std::string message = error.message();
        const auto at = message.find(file.path());
        if (at != std::string::npos) message.replace(at, file.path().size(), "FILE");
        return message;
    } catch (const InputOptionError& error) {
        return error.message();
    }
    return "";
}

NetworkInput readText(const std::string& text, const InputOptions& options) {
    TemporaryFile file(text);
    return readNetwork(file.path(), options);
}

// A file without line ends is refused at the line bound instead of being read whole; the own format
// has done so since it was hardened, the edge list must too.
TEST(ReaderRobustnessTest, EdgeListLinesAreBounded) {
    const std::string endless(kMaxLineBytes + 1, '\0');
    InputOptions options = optionsFor(InputFormat::EdgeList, {"a", "b"});
    options.p = 0.5;
    EXPECT_EQ(refusalOf(endless, options),
              "Error in problem file FILE, line 1: line is longer than 1048576 bytes; expected a text file of short "
              "lines");
    EXPECT_EQ(refusalOf("a b\n" + std::string(kMaxLineBytes + 1, 'x') + "\n", options),
              "Error in problem file FILE, line 2: line is longer than 1048576 bytes; expected a text file of short "
              "lines");
}

// Classic Mac OS line ends (a lone CR) end lines as LF and CRLF do, with the same line numbers.
TEST(ReaderRobustnessTest, EdgeListReadsEveryLineEnd) {
    InputOptions options = optionsFor(InputFormat::EdgeList, {"a", "d"});
    const NetworkInput unix = readText("a b 0.5\nb c 0.25\n\nc d 0.125\n", options);
    for (const std::string& text : {std::string("a b 0.5\rb c 0.25\r\rc d 0.125\r"),
                                    std::string("a b 0.5\r\nb c 0.25\r\n\r\nc d 0.125"),
                                    std::string("a b 0.5\rb c 0.25\n\r\nc d 0.125\r\n")}) {
        SCOPED_TRACE(text);
        const NetworkInput input = readText(text, options);
        EXPECT_EQ(input.graph.getEdges(), unix.graph.getEdges());
        EXPECT_EQ(input.graph.getProbabilities(), unix.graph.getProbabilities());
        EXPECT_EQ(input.nodeNames, unix.nodeNames);
    }
    EXPECT_EQ(refusalOf("a b 0.5\rb c x\r", options),
              "Error in problem file FILE, line 2: field 3 \"x\" is not a number; expected a probability p with 0 <= "
              "p <= 1");
}

const std::string kGraphMLHead =
    "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
    "<key id=\"p\" for=\"edge\" attr.name=\"p\" attr.type=\"double\"/>\n"
    "<key id=\"w\" for=\"edge\" attr.name=\"speed\" attr.type=\"string\"/>\n"
    "<key id=\"l\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n";

// Builds a GraphML file from its head, a graph element's opening tag and its body.
std::string graphml(const std::string& body, const std::string& keys = "",
                    const std::string& graph = "<graph edgedefault=\"undirected\">") {
    return kGraphMLHead + keys + graph + "\n" + body + "</graph>\n</graphml>\n";
}

const std::string kNodes = "<node id=\"s\"/>\n<node id=\"t\"/>\n";

// What igraph would drop, merge, invent or choose among without a word. The bridge's two-terminal
// example of each: a hyperedge that is the only link read as no link (U = 1), opposite arcs read as two
// parallel links (U = 0.01 where the file means 0.1), a second value of p of which igraph keeps one.
TEST(ReaderRobustnessTest, ContentIgraphWouldLoseIsRefused) {
    struct Case {
        std::string name;
        InputFormat format;
        std::string text;
        std::string message;  // after "Error in problem file FILE"
    };
    const std::string edge = "<edge source=\"s\" target=\"t\"><data key=\"p\">0.9</data></edge>\n";
    const std::string gmlNodes = "graph [\n node [ id 1 label \"s\" ]\n node [ id 2 label \"t\" ]\n";
    const std::vector<Case> cases = {
        {"hyperedge", InputFormat::GraphML,
         graphml(kNodes + "<hyperedge><endpoint node=\"s\"/><endpoint node=\"t\"/></hyperedge>\n"),
         ", line 9: a hyperedge, which igraph drops; expected edges between two nodes"},
        {"nested graph", InputFormat::GraphML,
         graphml(kNodes + "<node id=\"n\">\n<graph edgedefault=\"undirected\"><node id=\"n1\"/></graph></node>\n" + edge),
         ", line 10: a graph nested inside a <node>, whose nodes and edges igraph drops; expected one flat graph"},
        {"second GraphML graph", InputFormat::GraphML,
         kGraphMLHead + "<graph edgedefault=\"undirected\">" + kNodes + edge +
             "</graph>\n<graph edgedefault=\"undirected\">\n</graph></graphml>\n",
         ", line 10: a second graph, which igraph does not read; expected one graph per file"},
        {"node id declared twice", InputFormat::GraphML, graphml(kNodes + "<node id=\"s\"/>\n" + edge),
         ", line 9: node id \"s\" is declared twice (lines 7 and 9), which would merge the two nodes; expected one "
         "<node> per id"},
        {"edge to an undeclared node", InputFormat::GraphML,
         graphml(kNodes + edge + "<edge source=\"t\" target=\"u\"><data key=\"p\">0.9</data></edge>\n"),
         ", line 10: edge 2 (\"t\" - \"u\") joins node \"u\", which the file does not declare; expected a <node> "
         "element for every endpoint"},
        {"an arc in an undirected graph", InputFormat::GraphML,
         graphml(kNodes + "<edge source=\"s\" target=\"t\" directed=\"true\"><data key=\"p\">0.9</data></edge>\n"),
         ", line 9: edge 1 (\"s\" - \"t\") has directed=\"true\" in a graph whose edgedefault is undirected, which "
         "igraph ignores; expected edges of the one kind that edgedefault declares"},
        {"two values of p in one edge", InputFormat::GraphML,
         graphml(kNodes + "<edge source=\"s\" target=\"t\"><data key=\"p\">0.9</data>\n<data key=\"p\">0.1</data>"
                          "</edge>\n"),
         ", line 10: edge 1 (\"s\" - \"t\") has two values of \"p\" (lines 9 and 10), of which igraph keeps one; "
         "expected one value per attribute"},
        {"two labels of one node", InputFormat::GraphML,
         graphml("<node id=\"s\"><data key=\"l\">a</data><data key=\"l\">b</data></node>\n<node id=\"t\"/>\n" + edge),
         ", line 7: node \"s\" has two values of \"label\" (lines 7 and 7), of which igraph keeps one; expected one "
         "value per attribute"},
        {"two keys named p", InputFormat::GraphML,
         graphml(kNodes + edge, "<key id=\"p2\" for=\"all\" attr.name=\"p\" attr.type=\"double\"/>\n"),
         ", line 6: keys \"p\" (line 3) and \"p2\" both declare the edge attribute \"p\"; expected one key per "
         "attribute name, so that each element has one value of it"},
        {"opposite arcs", InputFormat::GraphML,
         graphml(kNodes + edge + "<edge source=\"t\" target=\"s\"><data key=\"p\">0.9</data></edge>\n", "",
                 "<graph edgedefault=\"directed\">"),
         ": the graph is directed, and edge 1 (\"s\" - \"t\") and edge 2 (\"t\" - \"s\") are opposite arcs, which "
         "as undirected edges would be two parallel links; expected an undirected graph (edgedefault=\"undirected\" "
         "in GraphML, directed 0 in GML) with one edge per link"},
        {"opposite GML arcs", InputFormat::GML,
         "graph [\n directed 1\n node [ id 1 label \"s\" ]\n node [ id 2 label \"t\" ]\n"
         " edge [ source 2 target 1 p 0.9 ]\n edge [ source 1 target 2 p 0.9 ]\n]\n",
         ": the graph is directed, and edge 1 (\"t\" - \"s\") and edge 2 (\"s\" - \"t\") are opposite arcs, which "
         "as undirected edges would be two parallel links; expected an undirected graph (edgedefault=\"undirected\" "
         "in GraphML, directed 0 in GML) with one edge per link"},
        {"second GML graph", InputFormat::GML,
         gmlNodes + " edge [ source 1 target 2 p 0.9 ]\n]\ngraph [\n node [ id 1 ]\n]\n",
         ", line 6: a second graph, which igraph does not read; expected one graph per file"},
        {"two values of p in one GML edge", InputFormat::GML,
         gmlNodes + " edge [ source 1 target 2 p 0.9\n p 0.1 ]\n]\n",
         ", line 5: edge 1 has two values of \"p\" (lines 4 and 5), of which igraph keeps the last; expected one "
         "value per attribute"},
        {"two labels of one GML node", InputFormat::GML,
         "graph [\n node [ id 1 label \"s\" label \"u\" ]\n node [ id 2 label \"t\" ]\n"
         " edge [ source 1 target 2 p 0.9 ]\n]\n",
         ", line 2: node 1 has two values of \"label\" (lines 2 and 2), of which igraph keeps the last; expected "
         "one value per attribute"},
        {"a GML p that is a list", InputFormat::GML, gmlNodes + " edge [ source 1 target 2 p [ value 0.9 ] ]\n]\n",
         ", line 4: edge 1: \"p\" is a list, which igraph drops; expected a number or a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputOptions options = optionsFor(c.format, {"s", "t"});
        options.pAttribute = "p";
        EXPECT_EQ(refusalOf(c.text, options), "Error in problem file FILE" + c.message);
    }
}

// Repeats that change nothing Tarnwick reads are no reason to refuse a file.
TEST(ReaderRobustnessTest, RepeatsOfUnusedAttributesAreAccepted) {
    InputOptions options;
    options.pAttribute = "p";
    options.terminals = {"s", "t"};
    options.format = InputFormat::GraphML;
    const NetworkInput fromGraphML = readText(
        graphml(kNodes + "<edge source=\"s\" target=\"t\"><data key=\"w\">a</data><data key=\"p\">0.9</data>"
                         "<data key=\"w\">b</data></edge>\n",
                "<key id=\"w2\" for=\"edge\" attr.name=\"speed\" attr.type=\"string\"/>\n"),
        options);
    EXPECT_EQ(fromGraphML.graph.getProbabilities(), std::vector<double>{0.9});
    EXPECT_TRUE(fromGraphML.warnings.empty());
    options.format = InputFormat::GML;
    const NetworkInput fromGML = readText(
        "graph [\n node [ id 1 label \"s\" x 1 x 2 ]\n node [ id 2 label \"t\" ]\n"
        " edge [ source 1 target 2 p 0.9 w 1 w 2 ]\n]\n",
        options);
    EXPECT_EQ(fromGML.graph.getProbabilities(), std::vector<double>{0.9});
    EXPECT_TRUE(fromGML.warnings.empty());
}

// igraph's GML lexer takes time quadratic in a token's length (a 4 MB label: 20 s); a token over the
// bound is refused before igraph sees the file, one at the bound is read.
TEST(ReaderRobustnessTest, GmlTokensAreBounded) {
    InputOptions options = optionsFor(InputFormat::GML, {"s", "t"});
    options.p = 0.5;
    auto gml = [](const std::string& comment) {
        return "graph [\n node [ id 1 label \"s\" ]\n node [ id 2 label \"t\"\n comment \"" + comment +
               "\" ]\n edge [ source 1 target 2 ]\n]\n";
    };
    EXPECT_EQ(refusalOf(gml(std::string(kMaxGmlTokenBytes + 1, 'x')), options),
              "Error in problem file FILE, line 4: a string of 65537 bytes, longer than 65536; expected keys, numbers "
              "and strings of at most 65536 bytes");
    EXPECT_EQ(refusalOf(gml(std::string(kMaxGmlTokenBytes, 'x')), options), "");
    EXPECT_EQ(refusalOf("graph [\n " + std::string(kMaxGmlTokenBytes + 1, 'k') + " 1\n]\n", options),
              "Error in problem file FILE, line 2: a key of 65537 bytes, longer than 65536; expected keys, numbers "
              "and strings of at most 65536 bytes");
    // A 4 MB number: refused at the bound, before strtod or igraph's lexer reads it.
    EXPECT_EQ(refusalOf("graph [\n node [ id 1 label \"s\" ]\n node [ id 2 label \"t\" ]\n edge [ source 1 target 2 p 0." +
                            std::string(4 << 20, '5') + " ]\n]\n",
                        options),
              "Error in problem file FILE, line 4: a number of 4194306 bytes, longer than 65536; expected keys, numbers "
              "and strings of at most 65536 bytes");
}

// igraph numbers a GraphML file's vertices in the order their ids are first mentioned, by a <node> or
// by an edge's end, not in the order of the <node> elements (checked against igraph 0.10: this file
// reads as c b a d). Node numbers, names, terminals and edges follow that order.
TEST(ReaderRobustnessTest, GraphMLNodesAreNumberedInOrderOfFirstMention) {
    InputOptions options = optionsFor(InputFormat::GraphML, {"a", "d"});
    options.p = 0.5;
    const NetworkInput input = readText(
        graphml("<node id=\"c\"/>\n<edge source=\"b\" target=\"a\"/>\n<node id=\"a\"/>\n<node id=\"b\"/>\n"
                "<edge source=\"c\" target=\"d\"/>\n<node id=\"d\"/>\n"),
        options);
    EXPECT_EQ(input.nodeNames, (Strings{"c", "b", "a", "d"}));
    EXPECT_EQ(input.graph.getEdges(), (Edges{{2, 3}, {1, 4}}));
    EXPECT_EQ(input.terminals, (std::vector<int>{3, 4}));
}

// What makes igraph slow or blind after the scan has passed a file: a GraphML value of megabytes (igraph
// spends 20 to 120 s on 16 to 32 MiB), an entity the parser leaves unexpanded (igraph reads no text and
// ends in "has no value of p"), a GML number run into a letter (igraph splits "0.5p" into 0.5 and a key
// p, which then gives a second value of p that the scan never saw). Each is refused, naming it.
TEST(ReaderRobustnessTest, WhatWouldSlowOrBlindTheScanIsRefused) {
    struct Case {
        std::string name;
        InputFormat format;
        std::string text;
        std::string message;  // after "Error in problem file FILE"
    };
    const std::string big(16u << 20, 'x');
    const std::string edge = "<edge source=\"s\" target=\"t\"><data key=\"p\">0.9</data></edge>\n";
    const std::string bound = std::to_string(kMaxGraphMLValueBytes);
    const std::string expected =
        "; expected attribute values, texts and comments of at most " + bound + " bytes";
    const std::string gml = "graph [\n node [ id 1 label \"s\" ]\n node [ id 2 label \"t\" ]\n";
    const std::vector<Case> cases = {
        {"16 MiB comment", InputFormat::GraphML, graphml(kNodes + "<!--" + big + "-->\n" + edge),
         ", line 9: a comment of 16777216 bytes, longer than " + bound + expected},
        {"16 MiB attribute", InputFormat::GraphML,
         graphml("<node id=\"s\" note=\"" + big + "\"/>\n<node id=\"t\"/>\n" + edge),
         ", line 7: an attribute value of 16777216 bytes, longer than " + bound + expected},
        {"16 MiB text", InputFormat::GraphML,
         graphml(kNodes + "<edge source=\"s\" target=\"t\"><data key=\"w\">" + big + "</data>"
                          "<data key=\"p\">0.9</data></edge>\n"),
         ", line 9: a text of 16777216 bytes, longer than " + bound + expected},
        {"an entity left unexpanded", InputFormat::GraphML,
         "<?xml version=\"1.0\"?>\n<!DOCTYPE graphml [ <!ENTITY nine \"0.9\"> ]>\n" +
             kGraphMLHead.substr(kGraphMLHead.find('\n') + 1) + "<graph edgedefault=\"undirected\">\n" + kNodes +
             "<edge source=\"s\" target=\"t\"><data key=\"p\">&nine;</data></edge>\n</graph>\n</graphml>\n",
         ", line 10: entity &nine; is not expanded, and igraph reads no text in its place; expected text without "
         "entities other than the five of XML and character references"},
        {"a GML number run into a key", InputFormat::GML, gml + " edge [ source 1 target 2 p 0.5p 0.7 ]\n]\n",
         ", line 4: number \"0.5p\" runs into \"p\", which igraph reads as the number 0.5 followed by a key; "
         "expected a blank between a number and what follows it"},
        {"a GML exponent run into a key", InputFormat::GML, gml + " edge [ source 1 target 2 p 1e-2x 1 ]\n]\n",
         ", line 4: number \"1e-2x\" runs into \"x\", which igraph reads as the number 1e-2 followed by a key; "
         "expected a blank between a number and what follows it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputOptions options = optionsFor(c.format, {"s", "t"});
        options.pAttribute = "p";
        EXPECT_EQ(refusalOf(c.text, options), "Error in problem file FILE" + c.message);
    }
    // A value at the bound and numbers igraph reads whole are accepted.
    InputOptions options = optionsFor(InputFormat::GraphML, {"s", "t"});
    options.pAttribute = "p";
    EXPECT_EQ(refusalOf(graphml(kNodes + "<!--" + std::string(kMaxGraphMLValueBytes, 'x') + "-->\n" + edge), options),
              "");
    options.format = InputFormat::GML;
    EXPECT_EQ(refusalOf(gml + " edge [ source 1 target 2 p 9E-1 w +1 ]\n]\n", options), "");
}

// Messages that say what the file holds, not what igraph's parser tripped over.
TEST(ReaderRobustnessTest, IgraphFormatMessagesNameTheCause) {
    struct Case {
        std::string name;
        InputFormat format;
        std::string text;
        std::string message;  // after "Error in problem file FILE"
    };
    const std::string gml = "graph [\n node [ id 1 label \"s\" ]\n node [ id 2 label \"t\" ]\n";
    const std::vector<Case> cases = {
        {"empty GraphML", InputFormat::GraphML, "", ": the file is empty; expected a GraphML file"},
        {"blank GML", InputFormat::GML, " \n\t\r\n", ": the file holds only blanks; expected a GML file"},
        {"NUL bytes", InputFormat::GraphML, "<graphml>\n" + std::string(100, '\0'),
         ", line 2: a NUL byte; expected a GraphML file, which is text"},
        {"a subnormal GML number", InputFormat::GML, gml + " edge [ source 1 target 2 p 1e-320 ]\n]\n",
         ", line 4: number \"1e-320\" is below the smallest normal double, 2.2250738585072014e-308, in magnitude, "
         "which igraph's GML reader cannot hold; expected 0 or a number of magnitude at least "
         "2.2250738585072014e-308"},
        {"a GML number beyond double", InputFormat::GML, gml + " edge [ source 1 target 2 p 0.5 w -1e400 ]\n]\n",
         ", line 4: number \"-1e400\" is beyond the largest double, 1.7976931348623157e308, in magnitude, which "
         "igraph's GML reader cannot hold; expected a number of magnitude at most 1.7976931348623157e308"},
        {"igraph's warning before its error", InputFormat::GML,
         "graph [\n directed 0\n directed 0\n node [ id 1 ]\n edge [ source 1 target 7 ]\n]\n",
         ", line 5: Unknown target node id found in an edge in GML file, line 5 (igraph warned first: Duplicate "
         "'directed' field in 'graph', line 3. Ignoring previous 'directed' fields); expected a well-formed GML "
         "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputOptions options = optionsFor(c.format, {"s", "t"});
        options.pAttribute = "p";
        EXPECT_EQ(refusalOf(c.text, options), "Error in problem file FILE" + c.message);
    }
}

// A node attribute "id" of the file's own (the Topology Zoo declares one) takes the place of the
// <node id> strings in igraph; terminals are still found by <node id>, and the nodes named by it.
TEST(ReaderRobustnessTest, GraphMLNodeIdsSurviveAnIdAttribute) {
    InputOptions options = optionsFor(InputFormat::GraphML, {"a", "c"});
    options.p = 0.5;
    const NetworkInput input = readText(
        graphml("<node id=\"a\"><data key=\"i\">10</data></node>\n<node id=\"b\"><data key=\"i\">20</data></node>\n"
                "<edge source=\"a\" target=\"c\"/>\n<edge source=\"b\" target=\"c\"/>\n<node id=\"c\"/>\n",
                "<key id=\"i\" for=\"node\" attr.name=\"id\" attr.type=\"int\"/>\n"),
        options);
    EXPECT_EQ(input.terminals, (std::vector<int>{1, 3}));
    EXPECT_EQ(input.nodeNames, (Strings{"a", "b", "c"}));
    EXPECT_EQ(input.graph.getEdges(), (Edges{{1, 3}, {2, 3}}));
    EXPECT_TRUE(input.warnings.empty());
}

TEST(ReaderRobustnessTest, RoundsToOneDecidesOnTheDigitsWritten) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1", false},          {"1.0", false},        {"+1", false},
        {"10e-1", false},      {"0.1e1", false},      {"000100e-2", false},
        {"0x1p0", false},      {"0x0.8p1", false},    {"0x2p-1", false},
        {"0x10p-4", false},    {" 1 ", false},        {"0.5", false},
        {"0.9999999999999999", false},  // 1 - 1.1e-16 is a double of its own
        {"0.99999999999999999", true},  // 1 - 1e-17 is not
        {"0.999999999999999999999999999999", true},
        {"9.9999999999999999e-1", true},
        {"1.00000000000000001", true},  // above 1, but read as 1 all the same
        {"0x0.fffffffffffffffffp0", true},
        {"0.99999999999999999\r", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(roundsToOne(text), expected) << text;
}

// The bridge with one p written as 1 - 1e-17: read as 1, its edge never fails; every reader says so.
TEST(ReaderRobustnessTest, PThatReadsAsOneIsWarned) {
    struct Case {
        std::string name;
        InputFormat format;
        std::string text;
        InputOptions options;
    };
    const std::string p = "0.99999999999999999";
    auto opts = [](InputFormat format, Strings terminals, std::string attribute = "") {
        InputOptions options = optionsFor(format, std::move(terminals));
        options.pAttribute = std::move(attribute);
        return options;
    };
    const std::string gmlHead = "graph [\n node [ id 1 label \"s\" ]\n node [ id 2 label \"t\" ]\n";
    const std::vector<Case> cases = {
        {"own format", InputFormat::Tarnwick, "T 1 2\ne 1 2 0.5\ne 1 2 " + p + "\n", opts(InputFormat::Tarnwick, {})},
        {"edge list", InputFormat::EdgeList, "s t 0.5\ns t " + p + "\n", opts(InputFormat::EdgeList, {"s", "t"})},
        {"GraphML double", InputFormat::GraphML,
         graphml(kNodes + "<edge source=\"s\" target=\"t\"><data key=\"p\">0.5</data></edge>\n"
                          "<edge source=\"s\" target=\"t\"><data key=\"p\"> " + p + "\n</data></edge>\n"),
         opts(InputFormat::GraphML, {"s", "t"}, "p")},
        {"GraphML string", InputFormat::GraphML,
         graphml(kNodes + "<edge source=\"s\" target=\"t\"><data key=\"w\">0.5</data></edge>\n"
                          "<edge source=\"s\" target=\"t\"><data key=\"w\">" + p + "</data></edge>\n"),
         opts(InputFormat::GraphML, {"s", "t"}, "speed")},
        {"GML number", InputFormat::GML,
         gmlHead + " edge [ source 1 target 2 p 0.5 ]\n edge [ source 1 target 2 p " + p + " ]\n]\n",
         opts(InputFormat::GML, {"s", "t"}, "p")},
        {"GML string", InputFormat::GML,
         gmlHead + " edge [ source 1 target 2 p \"0.5\" ]\n edge [ source 1 target 2 p \"" + p + "\" ]\n]\n",
         opts(InputFormat::GML, {"s", "t"}, "p")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFile file(c.text);
        const NetworkInput input = readNetwork(file.path(), c.options);
        ASSERT_EQ(input.graph.getProbabilities(), (std::vector<double>{0.5, 1.0}));
        const bool igraph = c.format == InputFormat::GraphML || c.format == InputFormat::GML;
        const std::string names = c.format == InputFormat::Tarnwick ? "(\"1\" - \"2\")" : "(\"s\" - \"t\")";
        EXPECT_EQ(input.warnings,
                  Strings{"Warning for problem file " + file.path() + ": edge 2 " + names + " has p \"" + p +
                          "\", which double precision reads as exactly 1: the edge would never fail; give q instead (" +
                          (igraph ? "--q-attribute" : "--failure-probabilities") + ")"});
        // --p replaces the value written: nothing to warn of.
        InputOptions replaced = c.options;
        replaced.pAttribute.clear();
        replaced.p = 0.5;
        replaced.pText = "0.5";
        EXPECT_TRUE(readNetwork(file.path(), replaced).warnings.empty());
        // A --p that itself reads as exactly 1 is warned as the file's value would be.
        replaced.p = 1.0;
        replaced.pText = p;
        EXPECT_EQ(readNetwork(file.path(), replaced).warnings,
                  Strings{"Warning for problem file " + file.path() + ": --p \"" + p +
                          "\" is below 1 but double precision reads it as exactly 1: no edge would ever fail; --q "
                          "gives the failure probability exactly"});
    }
    // One warning for many edges; the same values read as q are no p at all.
    InputOptions own = optionsFor(InputFormat::Tarnwick, {});
    TemporaryFile many("T 1 2\ne 1 2 " + p + "\ne 1 2 1\ne 1 2 0.999999999999999999\n");
    EXPECT_EQ(readNetwork(many.path(), own).warnings,
              Strings{"Warning for problem file " + many.path() +
                      ": 2 edges have a p below 1 that double precision reads as exactly 1 (the first: edge 1 (\"1\" - "
                      "\"2\") has p \"" + p + "\"): they would never fail; give q instead (--failure-probabilities)"});
    own.failureProbabilities = true;
    EXPECT_TRUE(readNetwork(many.path(), own).warnings.empty());
}

// The own format's probabilities line: the values of a file converted from failure probabilities keep
// their meaning without any option, and a file without the line means what it always meant.
TEST(ReaderRobustnessTest, OwnFormatProbabilitiesLine) {
    InputOptions plain;
    plain.format = InputFormat::Tarnwick;
    InputOptions flagged = plain;
    flagged.failureProbabilities = true;
    const std::string edges = "T 1 2\ne 1 2 1e-17\ne 2 1 0.25\n";
    for (const std::string& text : {"probabilities q\n" + edges, edges + "probabilities q\nprobabilities q\n"}) {
        for (const InputOptions& options : {plain, flagged}) {
            const NetworkInput input = readText(text, options);
            EXPECT_EQ(input.graph.getFailureProbabilities(), (std::vector<double>{1e-17, 0.25}));
            EXPECT_EQ(input.graph.getProbabilities(), (std::vector<double>{1.0, 0.75}));
        }
    }
    EXPECT_EQ(readText(edges, plain).graph.getProbabilities(), (std::vector<double>{1e-17, 0.25}));
    EXPECT_EQ(readText("probabilities p\n" + edges, plain).graph.getProbabilities(),
              (std::vector<double>{1e-17, 0.25}));

    const std::string expected = "; expected \"probabilities p\" or \"probabilities q\", once";
    EXPECT_EQ(refusalOf("probabilities p\n" + edges, flagged),
              "Error in problem file FILE, line 1: the file says \"probabilities p\" and --failure-probabilities says "
              "they are q; expected either the line or the option");
    EXPECT_EQ(refusalOf("probabilities x\n" + edges, plain),
              "Error in problem file FILE, line 1: probabilities line \"probabilities x\" names neither p nor q" +
                  expected);
    EXPECT_EQ(refusalOf("probabilities q p\n" + edges, plain),
              "Error in problem file FILE, line 1: probabilities line \"probabilities q p\" names neither p nor q" +
                  expected);
    EXPECT_EQ(refusalOf("probabilities q\n" + edges + "probabilities p\n", plain),
              "Error in problem file FILE, line 5: probabilities line \"probabilities p\" contradicts the one of line 1" +
                  expected);
}

// A node name holding a comma can be a terminal: quoted as in CSV. Plain lists read as they always did.
TEST(ReaderRobustnessTest, TerminalNamesMayBeQuoted) {
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"a,b", {"a", "b"}},
        {"\"Washington, DC\",Chicago", {"Washington, DC", "Chicago"}},
        {"Chicago,\"Washington, DC\"", {"Chicago", "Washington, DC"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"\"\",a", {"", "a"}},
        {"a\"b,c\"", {"a\"b", "c\""}},  // a quote inside a plain name is text
        {"\"a,b\"", {"a,b"}},
        // Blanks around names are layout; in quotes they are kept.
        {" New York , \tLos Angeles\t", {"New York", "Los Angeles"}},
        {"\" a \" , b", {" a ", "b"}},
        {"a, ,b", {"a", "", "b"}},
    };
    for (const auto& [list, names] : cases) EXPECT_EQ(splitNameList(list), names) << list;
    for (const std::string& list : {std::string("\"a,b"), std::string("\"a\"b,c"), std::string("\"a\" b")}) {
        EXPECT_THROW(splitNameList(list), InputOptionError) << list;
    }
    try {
        splitNameList("\"a\"b");
        ADD_FAILURE() << "accepted";
    } catch (const InputOptionError& error) {
        EXPECT_EQ(error.message(),
                  "Error in input options: --terminals \"\\\"a\\\"b\" has \"b\" after the quoted name \"a\"; expected "
                  "names separated by commas, a name that holds a comma (or begins with a quote) in double quotes, a "
                  "quote inside them doubled: \"Washington, DC\",Chicago");
    }

    InputOptions options = optionsFor(InputFormat::GraphML, splitNameList("\"Washington, DC\",Chicago"));
    options.p = 0.5;
    const NetworkInput input =
        readText(graphml("<node id=\"w\"><data key=\"l\">Washington, DC</data></node>\n"
                         "<node id=\"c\"><data key=\"l\">Chicago</data></node>\n<edge source=\"w\" target=\"c\"/>\n"),
                 options);
    EXPECT_EQ(input.terminals, (std::vector<int>{1, 2}));
}

}  // namespace
