#include "tools/Decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarnwick {

std::string exactDecimal(double x) {
    // Integers below 2^53 are exact in double and print without exponent; otherwise 15, 16 or 17
    // significant digits, the first that reads back as x (17 always does for a finite double).
    if (std::isfinite(x) && std::fabs(x) < 9007199254740992.0 && x == std::floor(x)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", x);
        return text;
    }
    char text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, x);
        if (std::strtod(text, nullptr) == x || std::isnan(x)) break;
    }
    return text;
}

}  // namespace tarnwick
