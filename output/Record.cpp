#include "output/Record.h"

#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace tarnwick {

namespace {

// A CSV field: the JSON text of a number or a boolean, nothing for null, a string as it is unless it
// holds a comma, a double quote or a line break (a node's name may), which is then quoted with its
// quotes doubled, as RFC 4180 reads it back. A list (the pilot's levels, the edges of a cut and their
// endpoints' names) is one field: its elements separated by ';' (a comma would split it), an element
// that is null empty, a text element that holds a ';' or a double quote quoted in its turn (quotes
// doubled), so that the list splits back at the ';' outside quotes, and the whole quoted as a string is
// when it holds a comma or a quote.
// text between double quotes, its own doubled (RFC 4180).
std::string csvQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csvText(const Record& value) {
    if (value.is_null()) return "";
    if (value.is_array()) {
        std::string text;
        bool first = true;
        for (const Record& element : value) {
            std::string item = csvText(element);
            if (element.is_string() && item.find_first_of(";\"") != std::string::npos) item = csvQuoted(item);
            text += (first ? "" : ";") + item;
            first = false;
        }
        return text;
    }
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::string csvField(const Record& value) {
    const std::string text = csvText(value);
    if (!value.is_string() && !value.is_array()) return text;
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    return csvQuoted(text);
}

}  // namespace

Record recordOf(const Fields& fields) {
    Record record = Record::object();
    for (const Field& field : fields) {
        Record& value = record[field.name];
        std::visit(
            [&value](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    value = nullptr;
                } else if constexpr (std::is_same_v<T, double>) {
                    value = numberField(v);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    value = Record::array();
                    for (double x : v) value.push_back(numberField(x));
                } else if constexpr (std::is_same_v<T, std::vector<std::optional<std::string>>>) {
                    value = Record::array();
                    for (const std::optional<std::string>& x : v) value.push_back(x ? Record(*x) : Record(nullptr));
                } else {
                    value = v;
                }
            },
            field.value);
    }
    return record;
}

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
