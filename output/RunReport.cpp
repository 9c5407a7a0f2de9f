#include "output/RunReport.h"

#include "output/Record.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

Record reportRecord(const RunReport& report) { return recordOf(fieldsOf(report)); }

}  // namespace

std::optional<OutputFormat> parseOutputFormat(const std::string& name) {
    if (name == "text") return OutputFormat::Text;
    if (name == "json") return OutputFormat::Json;
    if (name == "csv") return OutputFormat::Csv;
    return std::nullopt;
}

// The JSON number form (nlohmann's shortest round trip, "80.0" for an integral value), so that a CSV
// cell or trace field is the very text of the JSON value.
std::string shortestNumber(double value) { return std::isfinite(value) ? Record(value).dump() : std::string(); }

void writeJsonLine(std::ostream& out, const RunReport& report) { writeJsonRecord(out, reportRecord(report)); }

// The names come from the record itself, so the header cannot drift from the rows.
void writeCsvHeader(std::ostream& out, bool splitting) {
    RunReport empty;
    if (splitting) empty.splitting = SplittingFields();
    writeCsvHeaderOf(out, reportRecord(empty));
}

void writeCsvHeader(std::ostream& out, const RunReport& shape) { writeCsvHeaderOf(out, reportRecord(shape)); }

void writeCsvRow(std::ostream& out, const RunReport& report) { writeCsvRecord(out, reportRecord(report)); }

}  // namespace tarnwick
