/*
 * Tests the reader of the own problem-file format, feeding it either text through an istream or a
 * file path, and comparing what it returns with exact expectations. Accepted texts must give nodes
 * 1..n, edges and probabilities in file order, and terminals in file order. Refused texts must
 * throw a ProblemFileError whose message names the file and, where one applies, the first
 * offending line. The helpers readText, refusalOf and readRefusal wrap readNetwork so that each
 * table case reduces to comparing a result or a message string. Further tests cover splitLine's
 * field rule, stream read errors, the 1 MiB line bound and files that cannot be opened.
 */
#include "network/ProblemFileReader.h"
#include "tarnwick/NetworkFormats.h"

#include "support/TestFiles.h"
#include "support/TestNetworks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

// The reader never ends the process: its refusals are typed errors that the driver prints before any
// other std::exception.
static_assert(std::is_base_of<std::exception, ProblemFileError>::value, "ProblemFileError is a std::exception");

using Edges = std::vector<std::pair<int, int>>;
using Strings = std::vector<std::string>;

// The fixed name "net.txt" and default options make every refusal read "Error in problem file
// net.txt...", which the message tables below build on.
NetworkInput readText(const std::string& text) {
    std::istringstream in(text);
    return readNetwork(in, "net.txt", InputOptions());
}

// The message of the refusal, or "" when the text is accepted.
std::string refusalOf(const std::string& text) {
    // Only ProblemFileError is caught, so any other exception escapes and fails the calling test
    // instead of being counted as a refusal.
    try {
        readText(text);
    } catch (const ProblemFileError& error) {
        return error.message();
    }
    return "";
}

// The refusal the reader throws for a file, or "" when it reads the file.
ProblemFileError readRefusal(const std::string& fileName) {
    try {
        readNetwork(fileName, InputOptions());
    } catch (const ProblemFileError& error) {
        return error;
    }
    // An error with an empty message stands for "read without refusal", so a caller checks success
    // by comparing message() with "".
    return ProblemFileError("");
}

TEST(ProblemFileTest, ReadsTheBridgeExample) {
    const NetworkInput bridge = readNetwork(examplePath("bridge.txt"), InputOptions());
    // The bridge example gives nodes 1..4, five edges all with p 0.9, and terminals 1 and 4.
    EXPECT_EQ(bridge.graph.getNodes(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(bridge.graph.getEdges(), (Edges{{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}));
    EXPECT_EQ(bridge.graph.getProbabilities(), std::vector<double>(5, 0.9));
    EXPECT_EQ(bridge.terminals, (std::vector<int>{1, 4}));
}

TEST(ProblemFileTest, AcceptedFiles) {
    struct Case {
        std::string name;
        std::string text;
        int nodeCount;
        Edges edges;
        std::vector<double> probabilities;
        std::vector<int> terminals;
    };
    // Each case states a node count rather than a node list, since accepted nodes are always 1..n.
    // In the second case "t", "E", "C", "edge", a line starting with a blank and "e\t1" are not
    // keywords, so those lines are skipped; node 9 is never counted, n stays 2, and "T 2" then "T
    // 1" give terminals {2, 1}.
    const std::vector<Case> cases = {
        {"comments, blank lines and lone keywords are skipped",
         "c a comment\n\nc\nT\n\t\ne\nT 1 2\nc e 7 7 0.5\ne 1 2 0.5\n",
         2,
         {{1, 2}},
         {0.5},
         {1, 2}},
        {"unknown and wrong-case keywords are comments",
         "t 9\nE 1 9 0.5\nC 1\nedge 1 9 0.5\n e 1 9 0.5\ne\t1 9 0.5\nT 2\ne 1 2 0.5\nT 1\n",
         2,
         {{1, 2}},
         {0.5},
         {2, 1}},
        {"several terminal lines add in file order, repeats kept",
         "T 3\ne 1 2 0.5\nT 1 3\ne 2 3 0.25\nT 3\n",
         3,
         {{1, 2}, {2, 3}},
         {0.5, 0.25},
         {3, 1, 3, 3}},
        {"parallel edges and self-loops are kept in file order",
         "T 1 3\ne 1 2 0.9\ne 1 2 0.9\ne 3 3 0.5\ne 2 1 0.8\ne 2 3 0.4\n",
         3,
         {{1, 2}, {1, 2}, {3, 3}, {2, 1}, {2, 3}},
         {0.9, 0.9, 0.5, 0.8, 0.4},
         {1, 3}},
        {"node count from distinct ids, in any order",
         "T 4 1\ne 4 2 0.5\ne 3 3 0.5\ne 2 4 0.5\ne 1 3 0.5\n",
         4,
         {{4, 2}, {3, 3}, {2, 4}, {1, 3}},
         {0.5, 0.5, 0.5, 0.5},
         {4, 1}},
        {"CRLF line ends",
         "c crlf\r\nT 1 2\r\ne 1 2 0.5\r\nT\r\n\r\ne 2 1 0.25\r\n",
         2,
         {{1, 2}, {2, 1}},
         {0.5, 0.25},
         {1, 2}},
        {"a UTF-8 byte order mark before the first keyword",
         "\xEF\xBB\xBF"
         "e 1 2 0.5\nT 1 2\n",
         2,
         {{1, 2}},
         {0.5},
         {1, 2}},
        {"last line without a newline", "T 1 2\ne 1 2 0.75", 2, {{1, 2}}, {0.75}, {1, 2}},
        {"white space around a number inside a field",
         "T \t1 2\t\ne \t1 2\t 0.5\t\ne 2\t 1 \t0.25\r\n",
         2,
         {{1, 2}, {2, 1}},
         {0.5, 0.25},
         {1, 2}},
        {"fields after the fourth are ignored, even empty or junk",
         "T 1 2\ne 1 2 0.5 junk  x\ne 2 1 0.25 \n",
         2,
         {{1, 2}, {2, 1}},
         {0.5, 0.25},
         {1, 2}},
        {"number forms atoi and atof accept",
         "T +1 02\ne 01 +2 .5\ne 2 1 5e-1\ne 1 1 +0.25\ne 2 2 1e-310\n",
         2,
         {{1, 2}, {2, 1}, {1, 1}, {2, 2}},
         {0.5, 0.5, 0.25, 1e-310},
         {1, 2}},
        {"p = 0 and p = 1 are accepted",
         "T 1 2\ne 1 2 0\ne 1 2 1\ne 1 2 1.0\ne 1 2 0.0\n",
         2,
         {{1, 2}, {1, 2}, {1, 2}, {1, 2}},
         {0.0, 1.0, 1.0, 0.0},
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkInput read;
        // A refusal is turned into a test failure carrying the message, and continue skips
        // comparisons against the default-constructed result.
        try {
            read = readText(c.text);
        } catch (const ProblemFileError& error) {
            ADD_FAILURE() << "refused: " << error.message();
            continue;
        }
        std::vector<int> nodes;
        // With nodeCount 4 this builds {1, 2, 3, 4}, the list expected even when the file names
        // its ids out of order.
        for (int v = 1; v <= c.nodeCount; ++v) nodes.push_back(v);
        EXPECT_EQ(read.graph.getNodes(), nodes);
        EXPECT_EQ(read.graph.getEdges(), c.edges);
        EXPECT_EQ(read.graph.getProbabilities(), c.probabilities);
        EXPECT_EQ(read.terminals, c.terminals);
    }
}

TEST(ProblemFileTest, ReadsBackEveryTestNetworkExactly) {
    // Doubles are compared with ==, so any rounding between a network's problemText and the values
    // read back fails this test.
    for (const TestNetwork& net : oracleNetworks()) {
        SCOPED_TRACE(net.name);
        NetworkInput read = readText(net.problemText());
        EXPECT_EQ(read.graph.getNodes(), net.graph().getNodes());
        EXPECT_EQ(read.graph.getEdges(), net.edges);
        EXPECT_EQ(read.graph.getProbabilities(), net.probabilities);
        EXPECT_EQ(read.terminals, net.terminals);
    }
}

// k blanks give exactly k + 1 fields, empty ones included, so that a doubled blank is an empty field
// the reader names rather than a separator it skips.
TEST(ProblemFileTest, SplitLineGivesOneMoreFieldThanSeparators) {
    struct Case {
        std::string line;
        Strings fields;
    };
    // In these cases a line without a blank yields no fields, while one blank yields two empty
    // fields. A tab is not a separator, so "e\t1" stays one field, and a trailing CR stays inside
    // the last field.
    const std::vector<Case> cases = {
        {"", {}},
        {"c", {}},
        {"\t\t", {}},
        {" ", {"", ""}},
        {"T 1 4", {"T", "1", "4"}},
        {"T 1 4 ", {"T", "1", "4", ""}},
        {" e 1", {"", "e", "1"}},
        {"e 1  2 0.9", {"e", "1", "", "2", "0.9"}},
        {"e\t1 2\t0.9", {"e\t1", "2\t0.9"}},
        {"e 1 2 0.9\r", {"e", "1", "2", "0.9\r"}},
    };
    for (const Case& c : cases) {
        Strings tokens;
        // splitLine appends to its output vector, so each case starts from a fresh one.
        splitLine(c.line, ' ', tokens);
        EXPECT_EQ(tokens, c.fields) << "line \"" << c.line << "\"";
    }
}

TEST(ProblemFileTest, SplitLineAppendsAndHonoursTheSeparator) {
    // The preexisting "kept" entry shows that splitLine appends instead of clearing. The separator
    // argument is used, so "a,,b" splits on commas into "a", "" and "b".
    Strings tokens = {"kept"};
    splitLine("a,,b", ',', tokens);
    EXPECT_EQ(tokens, (Strings{"kept", "a", "", "b"}));
}

TEST(ProblemFileTest, Refusals) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string ok = "T 1 2\ne 1 2 0.5\n";
    // Each refusal message ends in one of these suffixes, which say what the field should have
    // held.
    const std::string id = "; expected a node id, a whole number in 1..n";
    const std::string terminal = "; expected a terminal node id, a whole number";
    const std::string probability = "; expected a probability p with 0 <= p <= 1";
    const std::string three = "; expected three: two node ids and a probability";
    const std::string gaps = "; expected nodes numbered 1..n without gaps, n the number of distinct endpoint ids";
    // Node-range cases count distinct endpoint ids. For "e 1 5", the ids {1, 5} give n = 2, so 5
    // lies outside 1..2. Terminal cases instead compare against the final n of the edges.
    const std::vector<Case> cases = {
        // Empty fields from doubled, leading and trailing blanks.
        {"T 1 2\ne 1  2 0.5\n", "line 2: field 3 is empty (a doubled or trailing blank?)" + id},
        {"T 1 2 \ne 1 2 0.5\n", "line 1: field 4 is empty (a doubled or trailing blank?)" + terminal},
        {"T 1 2 \r\ne 1 2 0.5\r\n", "line 1: field 4 is empty (a doubled or trailing blank?)" + terminal},
        {"T \ne 1 2 0.5\n", "line 1: field 2 is empty (a doubled or trailing blank?)" + terminal},
        {"T 1  2\ne 1 2 0.5\n", "line 1: field 3 is empty (a doubled or trailing blank?)" + terminal},
        {"T 1 2\ne 1 2 \n", "line 2: field 4 is empty (a doubled or trailing blank?)" + probability},
        // No number, or text after the number.
        {"T 1 2\ne abc 2 0.5\n", "line 2: field 2 \"abc\" is not a number" + id},
        {"T 1 2\ne 1 2 abc\n", "line 2: field 4 \"abc\" is not a number" + probability},
        {"T 1 x\ne 1 2 0.5\n", "line 1: field 3 \"x\" is not a number" + terminal},
        {"T 1 2\ne 1 2 \t\n", "line 2: field 4 \"\\t\" is not a number" + probability},
        {"T 1 2\ne 1 2 0.9abc\n", "line 2: field 4 \"0.9abc\" has \"abc\" after the number" + probability},
        {"T 1 2\ne 1 2 1.5x\n", "line 2: field 4 \"1.5x\" has \"x\" after the number" + probability},
        {"T 1 2\ne 1\t4 2 0.5\n", "line 2: field 2 \"1\\t4\" has \"\\t4\" after the number" + id},
        {"T 1 2\ne 0x1 2 0.5\n", "line 2: field 2 \"0x1\" has \"x1\" after the number" + id},
        {"T 1 2\ne 1.5 2 0.5\n", "line 2: field 2 \"1.5\" is not a whole number" + id},
        {"T 1 2e0\ne 1 2 0.5\n", "line 1: field 3 \"2e0\" is not a whole number" + terminal},
        {"T 1 2\ne 1 99999999999999999999999 0.5\n",
         "line 2: field 3 \"99999999999999999999999\" is out of range for a node id" + id},
        // Edge lines that lack fields.
        {"T 1 2\ne 1 2\n", "line 2: edge line has 2 fields after \"e\"" + three},
        {"T 1 2\ne 1\n", "line 2: edge line has 1 field after \"e\"" + three},
        // Node ids that are not 1..n.
        {"T 1 2\ne 1 5 0.5\n", "line 2: node id 5 is outside 1..2 (2 distinct endpoint ids)" + gaps},
        // Exactly one past the end: ids {1, 2, 4} have n = 3, and 4 = n + 1 is a gap.
        {"T 1 2\ne 1 2 0.5\ne 2 4 0.5\n", "line 3: node id 4 is outside 1..3 (3 distinct endpoint ids)" + gaps},
        // Bytes of 0x80 and above are escaped like control characters.
        {"T 1 2\ne 1 2 0.5\xe9\n", "line 2: field 4 \"0.5\\xe9\" has \"\\xe9\" after the number" + probability},
        {"T 1 2\ne 1 2 0.5\ne 2 0 0.5\n", "line 3: node id 0 is outside 1..3 (3 distinct endpoint ids)" + gaps},
        {"T 1 2\ne -1 2 0.5\n", "line 2: node id -1 is outside 1..2 (2 distinct endpoint ids)" + gaps},
        {"T 1 2\ne 1 3000000000 0.5\n", "line 2: node id 3000000000 is outside 1..2 (2 distinct endpoint ids)" + gaps},
        {"T 1 2\ne 1 2 0.5\nT 3\n", "line 3: terminal 3 names no node; expected a node id in 1..2"},
        {"T 0\ne 1 2 0.5\n", "line 1: terminal 0 names no node; expected a node id in 1..2"},
        {"T -2\ne 1 2 0.5\n", "line 1: terminal -2 names no node; expected a node id in 1..2"},
        // Probabilities outside [0, 1].
        {"T 1 2\ne 1 2 nan\n", "line 2: probability \"nan\" is not a number" + probability},
        {"T 1 2\ne 1 2 -0.1\n", "line 2: probability \"-0.1\" is below 0" + probability},
        {"T 1 2\ne 1 2 1.0000001\n", "line 2: probability \"1.0000001\" is above 1" + probability},
        {"T 1 2\ne 1 2 inf\n", "line 2: probability \"inf\" is above 1" + probability},
        {"T 1 2\ne 1 2 1e400\n", "line 2: probability \"1e400\" is above 1" + probability},
        {"T 1 2\ne 1 2 -1e400\n", "line 2: probability \"-1e400\" is below 0" + probability},
        // Nothing to estimate.
        {"", ": no edge line; expected at least one line \"e <node> <node> <probability>\""},
        {"c only a comment\nT 1 2\n", ": no edge line; expected at least one line \"e <node> <node> <probability>\""},
        {"e 1 2 0.5\n", ": no terminal; expected at least one line \"T <node> ...\""},
        {"T\ne 1 2 0.5\nt 1 2\n", ": no terminal; expected at least one line \"T <node> ...\""},
    };
    for (const Case& c : cases) {
        std::string expected = "Error in problem file net.txt";
        if (c.message.rfind("line ", 0) == 0) expected += ", ";
        expected += c.message;
        EXPECT_EQ(refusalOf(c.text), expected) << "file text: " << c.text;
    }
}

TEST(ProblemFileTest, RefusalNamesTheFirstOffendingLineCountingEveryLine) {
    // Comments, blank lines and CRLF lines count; the later fault on line 6 is not reached.
    EXPECT_EQ(refusalOf("c x\r\n\r\nT 1 2\r\ne 1 2 0.5\r\ne 2 1 2\r\ne 1 2 abc\r\n"),
              "Error in problem file net.txt, line 5: probability \"2\" is above 1; expected a probability p "
              "with 0 <= p <= 1");
    // A parse fault on a later line is reported before an id fault that needs the whole file.
    EXPECT_EQ(refusalOf("T 1 2\ne 1 9 0.5\ne 1 2 x\n"),
              "Error in problem file net.txt, line 3: field 4 \"x\" is not a number; expected a probability p "
              "with 0 <= p <= 1");
}

// Delivers its text, then fails like a disk read error; istream turns the failure into badbit.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string contents) : text(std::move(contents)) {}

protected:
    // The first call exposes the whole text as the get area and returns its first character. The
    // next call, made once that text is used up, throws instead of reporting end of file. The text
    // must be non-empty, because text[0] is read.
    int_type underflow() override {
        if (delivered) throw std::ios_base::failure("read error");
        delivered = true;
        // The get area points into the member string, so the characters stay valid for as long as
        // this buffer lives.
        setg(&text[0], &text[0], &text[0] + text.size());
        return traits_type::to_int_type(text[0]);
    }

private:
    std::string text;
    bool delivered = false;
};

TEST(ProblemFileTest, ReadErrorIsRefusedNotTakenForTheEndOfTheFile) {
    FailingBuffer buffer("T 1 2\ne 1 2 0.5\n");
    std::istream in(&buffer);
    try {
        readNetwork(in, "net.txt", InputOptions());
        ADD_FAILURE() << "a truncated read was accepted";
    } catch (const ProblemFileError& error) {
        EXPECT_EQ(error.message(),
                  "Error in problem file net.txt: reading stopped by an input error after line 2; "
                  "expected a readable text file");
    }
}

TEST(ProblemFileTest, RefusedFileThrowsItsOneLine) {
    TemporaryFile file("T 1 2\ne 1 2 0.5\ne 2 1 1.5\n");
    // The expected message embeds the temporary file's path, so the name reported is the path
    // passed to readNetwork.
    const ProblemFileError refusal = readRefusal(file.path());
    EXPECT_EQ(refusal.message(),
              "Error in problem file " + file.path() +
                  ", line 3: probability \"1.5\" is above 1; expected a probability p with 0 <= p <= 1");
    // endsLine is true for this line-numbered refusal and false for the open failures tested
    // below.
    EXPECT_TRUE(refusal.endsLine());
    EXPECT_EQ(readRefusal(examplePath("bridge.txt")).message(), "");
}

// A file without line ends (a binary file, /dev/zero) is refused at the first line that passes 1 MiB,
// not read whole into memory first.
TEST(ProblemFileTest, OverlongLinesAreRefusedWithTheirNumber) {
    std::string text = "T 1 2\ne 1 2 0.5\nc " + std::string(std::size_t{1} << 20, 'x') + "\ne 1 2 0.5\n";
    std::istringstream in(text);
    try {
        readNetwork(in, "net.txt", InputOptions());
        FAIL() << "accepted";
    } catch (const ProblemFileError& error) {
        EXPECT_EQ(error.message(),
                  "Error in problem file net.txt, line 3: line is longer than 1048576 bytes; expected a text file of "
                  "short lines");
    }
    // Exactly at the bound the line is still read.
    std::istringstream atBound("T 1 2\ne 1 2 0.5\nc " + std::string((std::size_t{1} << 20) - 2, 'x') + "\n");
    // "c " plus 1048574 'x' bytes is exactly 1048576 bytes, so the bound is inclusive and the
    // newline does not count toward it.
    EXPECT_NO_THROW(readNetwork(atBound, "net.txt", InputOptions()));
    EXPECT_EQ(readRefusal("/dev/zero").message(),
              "Error in problem file /dev/zero, line 1: line is longer than 1048576 bytes; expected a text file of "
              "short lines");
}

TEST(ProblemFileTest, UnopenableFileThrowsWithoutLineEnd) {
    // Each name fails at opening or reading the file, before any line is parsed.
    const std::vector<std::string> names = {
        "/nonexistent-tarnwick-dir/net.txt",  // missing
        "/tmp",                               // a directory opens, but cannot be read
        "",                                   // no name at all
    };
    // reasons is indexed in step with names; both missing paths and the empty name give "No such
    // file or directory".
    const std::vector<std::string> reasons = {"No such file or directory", "Is a directory", "No such file or directory"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        const ProblemFileError refusal = readRefusal(name);
        // The expected text quotes the name and then gives the reason, with no line number. This
        // matches endsLine being false on the next check.
        EXPECT_EQ(refusal.message(), "Error in openening file \"" + name + "\": " + reasons[k]) << name;
        EXPECT_FALSE(refusal.endsLine()) << name;
    }
}

}  // namespace
