#pragma once
// The one decimal form of a double that the system writes into text meant to be read back: problem
// files, messages, CSV cells and traces.

#include <string>

namespace tarnwick {

// The shortest decimal form of x among 15, 16 and 17 significant digits that strtod turns back into x
// exactly ("0.9", not "0.90000000000000002"); integers without exponent up to 2^53.
std::string exactDecimal(double x);

}  // namespace tarnwick
