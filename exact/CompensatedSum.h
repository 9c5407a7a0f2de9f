#pragma once
// Neumaier's compensated sum, in long double: for n positive terms the error is 2 u_ld |S| + O(n u_ld^2)
// with u_ld = 2^-64, so the sum adds nothing worth counting to the roundings of its terms.

#include <cmath>

namespace tarnwick {

class CompensatedSum {
public:
    void add(long double x) {
        const long double t = sum + x;
        if (std::fabs(sum) >= std::fabs(x))
            compensation += (sum - t) + x;
        else
            compensation += (x - t) + sum;
        sum = t;
    }
    long double value() const { return sum + compensation; }

private:
    long double sum = 0.0L;
    long double compensation = 0.0L;
};

}  // namespace tarnwick
