#include "output/Record.h"

#include <cmath>

namespace tarnwick {

namespace {

// A CSV field: the JSON text of a number or a boolean, a string as it is (the strings are algorithm
// names, which hold neither commas nor quotes), nothing for null, and a list as its elements' fields
// separated by ';' (a comma would split it).
std::string csvField(const Record& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string text;
        bool first = true;
        for (const Record& element : value) {
            text += (first ? "" : ";") + csvField(element);
            first = false;
        }
        return text;
    }
    return value.dump();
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
