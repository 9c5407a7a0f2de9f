#pragma once
// The result of one replication (or of one exact computation) as a record, for the machine-readable
// forms of the output: JSON Lines and CSV. The text form is the result line of output/TextResult.h.
//
// Both forms carry the same fields under the same names in the same order, so that a CSV column and a
// JSON key are interchangeable. A value that does not exist (no seed, no budget for the Turnip, the
// relative error of an estimate of 0, anything computed from no samples) is JSON null and an empty CSV
// field: not-a-number is never written, since JSON has no literal for it.

#include "tarnwick/Fields.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

enum class OutputFormat { Text, Json, Csv };

// "text", "json" or "csv"; nothing for any other text.
std::optional<OutputFormat> parseOutputFormat(const std::string& name);

// The record of a replication: its fields are the library's (tarnwick/Fields.h).
using RunReport = RunRecord;

// One JSON object on one line.
void writeJsonLine(std::ostream& out, const RunReport& report);
// The column names, then one row per report.
// With `splitting`, the header of generalized-splitting records (RunRecord::splitting).
void writeCsvHeader(std::ostream& out, bool splitting = false);
// The column names of the records of reports shaped like shape (a conditioned run has two more, a
// generalized-splitting run its own).
void writeCsvHeader(std::ostream& out, const RunReport& shape);
void writeCsvRow(std::ostream& out, const RunReport& report);

// A finite double in the shortest form that reads back as the same double (the form JSON gets);
// empty for not-a-number and infinities.
std::string shortestNumber(double value);

}  // namespace tarnwick
