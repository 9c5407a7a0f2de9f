#include "network/ProbabilityText.h"

#include <cctype>
#include <cstdlib>

namespace tarnwick {

namespace {

bool isDigitOf(char c, bool hex) {
    return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// The written number is exactly 1. Its digits d1 d2 ... (leading and trailing zeros removed) and the
// position of the point give value = 0.d1 d2 ... x base^point x radix^exponent, with base 10 and radix
// 10 for decimals, base 16 and radix 2 for hexadecimal forms (whose exponent counts binary places).
// Decimal: exactly 1 when the digits are "1" and point + exponent = 1. Hexadecimal: when the digits
// are one digit h = 2^k and h/16 x 16^point x 2^exponent = 1, that is k - 4 + 4 point + exponent = 0.
bool writtenAsOne(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '+') ++s;
    const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s += 2;
    std::string digits;
    long long point = 0;
    bool afterPoint = false;
    for (;; ++s) {
        if (*s == '.' && !afterPoint) {
            afterPoint = true;
        } else if (isDigitOf(*s, hex)) {
            digits += *s;
            if (!afterPoint) ++point;
        } else {
            break;
        }
    }
    long long exponent = 0;
    if ((hex && (*s == 'p' || *s == 'P')) || (!hex && (*s == 'e' || *s == 'E'))) {
        const char* e = s + 1;
        bool negative = false;
        if (*e == '+' || *e == '-') negative = *e++ == '-';
        if (std::isdigit(static_cast<unsigned char>(*e))) {
            // Saturated: an exponent beyond 10^15 cannot bring any written number back to 1.
            for (; std::isdigit(static_cast<unsigned char>(*e)); ++e) {
                if (exponent < 1000000000000000LL) exponent = exponent * 10 + (*e - '0');
            }
            if (negative) exponent = -exponent;
        }
    }
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == '0') {
        ++first;
        --point;
    }
    std::size_t last = digits.size();
    while (last > first && digits[last - 1] == '0') --last;
    if (last - first != 1) return false;
    if (!hex) return digits[first] == '1' && point + exponent == 1;
    const int h = digitValue(digits[first]);
    const int k = h == 1 ? 0 : h == 2 ? 1 : h == 4 ? 2 : h == 8 ? 3 : -1;
    return k >= 0 && k - 4 + 4 * point + exponent == 0;
}

}  // namespace

bool roundsToOne(const std::string& text) {
    return std::strtod(text.c_str(), nullptr) == 1.0 && !writtenAsOne(text.c_str());
}

}  // namespace tarnwick
