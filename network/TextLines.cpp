#include "network/TextLines.h"

#include <streambuf>

namespace tarnwick {

LineReader::LineReader(std::istream& input, std::size_t maxLineBytes, bool carriageReturnEndsLine)
    : in(input), limit(maxLineBytes), carriageReturns(carriageReturnEndsLine) {}

bool LineReader::next(std::string& line) {
    using Traits = std::streambuf::traits_type;
    line.clear();
    overLong = false;
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    // A failing read surfaces as an exception from the buffer; the stream's bad bit reports it, as
    // std::getline would.
    try {
        for (;;) {
            const Traits::int_type c = buffer->sbumpc();
            if (Traits::eq_int_type(c, Traits::eof())) {
                in.setstate(std::ios::eofbit);
                if (any) ++lines;
                return any;
            }
            any = true;
            if (c == '\n') break;
            if (c == '\r' && carriageReturns) {
                // "\r\n" is one line end; a lone '\r' is one too.
                if (Traits::eq_int_type(buffer->sgetc(), Traits::to_int_type('\n'))) buffer->sbumpc();
                break;
            }
            if (line.size() == limit) {
                overLong = true;
                break;
            }
            line.push_back(Traits::to_char_type(c));
        }
    } catch (...) {
        in.setstate(std::ios::badbit);
        return false;
    }
    ++lines;
    return true;
}

}  // namespace tarnwick
