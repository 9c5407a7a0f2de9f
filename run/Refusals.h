#pragma once
// Refusals that several calls' settings share, each text in one place.

#include <optional>
#include <string>

namespace tarnwick {

// Negative threads (0 is every core).
std::optional<std::string> threadsRefusal(int threads);

}  // namespace tarnwick
