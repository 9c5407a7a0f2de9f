#pragma once
// A record of named fields in a fixed order, and the two machine-readable forms every record of the
// command line is written in: one JSON object per line, and CSV (the field names as the header row, then
// one row per record). A number that is not finite is JSON null and an empty CSV field.

#include "tarnwick/Fields.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace tarnwick {

// Insertion order is the order of the fields in both forms.
using Record = nlohmann::ordered_json;

// A finite number as itself, anything else as null.
Record numberField(double value);

// A result's fields, in their order.
Record recordOf(const Fields& fields);

void writeJsonRecord(std::ostream& out, const Record& record);
void writeCsvHeaderOf(std::ostream& out, const Record& record);
void writeCsvRecord(std::ostream& out, const Record& record);

}  // namespace tarnwick
