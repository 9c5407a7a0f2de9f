// What hostile or unusual files do to the readers of the other formats: nothing may be dropped, merged,
// invented or rounded away without a refusal or a warning, no input may cost more than its size
// warrants, and every message must say what is wrong in the user's terms.

#include "network/NetworkFormats.h"
#include "network/TextLines.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

}  // namespace
