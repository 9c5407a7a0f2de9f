#include "output/Record.h"

#include <cmath>

namespace tarnwick {

namespace {

// A CSV field: the JSON text of a number or a boolean, a string as it is unless it holds a comma, a quote
// or a line end (a node's name may), and then in double quotes with a quote inside doubled (RFC 4180);
// nothing for null.
std::string csvField(const Record& value) {
    if (value.is_null()) return "";
    if (!value.is_string() && !value.is_structured()) return value.dump();
    // A list (the edges of a cut) is its JSON text, which holds commas.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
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
