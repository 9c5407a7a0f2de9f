#pragma once
// The records of a command line run with --output json: one JSON object per line.

#include <nlohmann/json.hpp>

#include <string>

namespace tarnwick {

// The last record of the output (the last replication's), trailing newlines ignored.
inline nlohmann::json lastJson(const std::string& out) {
    const std::size_t end = out.find_last_not_of('\n');
    const std::size_t start = out.rfind('\n', end);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return nlohmann::json::parse(out.substr(from, end + 1 - from));
}

}  // namespace tarnwick
