#pragma once
// Lines of a text file read with a bound on their length. std::getline reads a line of any length into
// memory, so a file without line ends (a binary file, /dev/zero) would be read whole before any check;
// every text reader takes its lines from here instead and refuses such a file at the bound.

#include <cstddef>
#include <istream>
#include <string>

namespace tarnwick {

// No line of a network file comes near this.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

class LineReader {
public:
    // Lines end at '\n'. With carriageReturnEndsLine, a '\r' not followed by '\n' ends a line too (the
    // line ends of classic Mac OS files), and "\r\n" is one line end; without it a '\r' is part of the
    // line, as std::getline leaves it.
    LineReader(std::istream& input, std::size_t maxLineBytes, bool carriageReturnEndsLine);

    // The next line without its line end; false at the end of the input (after the last line, which
    // needs no line end) or when reading fails, which sets the stream's bad bit as std::getline would.
    // When the line goes on beyond the bound, line holds its first maxLineBytes bytes, tooLong() is
    // true and the rest of the line is not read.
    bool next(std::string& line);
    bool tooLong() const { return overLong; }
    // Lines returned so far; the number of the last one.
    long long lineNumber() const { return lines; }

private:
    std::istream& in;
    std::size_t limit;
    bool carriageReturns;
    bool overLong = false;
    long long lines = 0;
};

}  // namespace tarnwick
