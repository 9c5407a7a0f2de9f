#pragma once
// What a probability written as text means before it is rounded to a double.

#include <cstddef>
#include <string>

namespace tarnwick {

// An edge (0-based, in file order) whose probability, as written, is not 1 but reads as exactly 1 in
// double precision, with the text written.
struct RoundedValue {
    std::size_t edge = 0;
    std::string text;
};

// True when strtod reads text (its longest number prefix, as strtod takes it) as exactly 1 although the
// number written is not 1: a p of 0.99999999999999999 becomes 1, an edge that never fails, and its
// failure probability 1e-17 is lost without a trace. Decimal and hexadecimal forms are decided
// exactly, on their digits.
bool roundsToOne(const std::string& text);

}  // namespace tarnwick
