#pragma once
// The state limit of an exact pass whose states carry more than one number.

#include "tarnwick/Exact.h"

#include <cmath>
#include <cstddef>

namespace tarnwick {

// A limit of L states is a memory bound of about L plain states (128 bytes each at most); a state that
// carries numbers worth `weight` plain states allows L / weight of them. pass(limit) runs with that
// many; ExactLimitError names the caller's L (and whether what it computes has an estimate), and is
// thrown before anything is allocated when not even one state fits.
template <class Pass>
auto withWeightedLimit(std::size_t limit, double weight, Pass pass, bool hasEstimate = true) {
    const double allowed = std::floor(static_cast<double>(limit) / weight);
    if (allowed < 1.0) throw ExactLimitError(0, 0, limit, hasEstimate);
    try {
        return pass(static_cast<std::size_t>(allowed));
    } catch (const ExactLimitError& error) {
        throw ExactLimitError(error.frontierWidth(), error.maxFrontierWidth(), limit, hasEstimate);
    }
}

}  // namespace tarnwick
