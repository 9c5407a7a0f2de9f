#include "output/Record.h"

#include <cmath>

namespace tarnwick {

namespace {

// A CSV field: the JSON text of a number or a boolean, nothing for null, a string as it is unless it
// holds a comma, a double quote or a line break (a node's name may), which is then quoted with its
// quotes doubled, as RFC 4180 reads it back.
std::string csvField(const Record& value) {
    if (value.is_null()) return "";
    if (!value.is_string()) return value.dump();
    const std::string text = value.get<std::string>();
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

Record numberField(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

void writeJsonRecord(std::ostream& out, const Record& record) { out << record.dump() << '\n'; }

void writeCsvHeaderOf(std::ostream& out, const Record& record) {
    bool first = true;
    for (const auto& field : record.items()) {
        out << (first ? "" : ",") << field.key();
        first = false;
    }
    out << '\n';
}

void writeCsvRecord(std::ostream& out, const Record& record) {
    bool first = true;
    for (const auto& field : record.items()) {
        out << (first ? "" : ",") << csvField(field.value());
        first = false;
    }
    out << '\n';
}

}  // namespace tarnwick
