#pragma once
// The readers' decimal form of a double: in their messages and in the problem files the system writes,
// which read back bit for bit. It is not the only form the system writes: records and traces take
// JSON's shortest form (shortestNumber in output/, "80.0" for an integral value), and the command
// line's result lines keep the fixed precisions their readers expect.

#include <string>

namespace tarnwick {

// The shortest decimal form of x among 15, 16 and 17 significant digits that strtod turns back into x
// exactly ("0.9", not "0.90000000000000002"); integers without exponent up to 2^53.
std::string exactDecimal(double x);

}  // namespace tarnwick
