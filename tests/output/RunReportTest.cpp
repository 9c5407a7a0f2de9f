// The records of the machine-readable output: JSON that a standard parser reads (not-a-number as null,
// never as the NaN that JSON lacks), CSV whose columns are the JSON keys in the same order, and the
// numbers derived from a tally -- standard error, 95 % interval, work-normalised relative variance.

#include "output/Record.h"
#include "output/RunReport.h"

#include "tarnwick/Graph.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

RunReport sampledReport() {
    RunReport r;
    r.algorithm = "split-turnip";
    r.replication = 3;
    r.seed = 18446744073709551615ULL;  // the largest seed must survive as an integer, not a rounded double
    r.estimate = 0.0215;
    r.standardError = 0.0004;
    r.relativeError = 0.0004 / 0.0215;
    r.samples = 1000;
    r.budget = 100;
    r.threads = 2;
    r.cpuSeconds = 2.5;
    r.elapsedSeconds = 1.3;
    r.read = {5, 7, 2};
    r.prepared = {4, 5, 2};
    r.targetPercent = 1.5;
    r.targetMet = false;
    return r;
}

nlohmann::ordered_json parsedJson(const RunReport& report) {
    std::ostringstream out;
    writeJsonLine(out, report);
    const std::string text = out.str();
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one object, one line: " << text;
    return nlohmann::ordered_json::parse(text);  // throws on anything that is not JSON, NaN included
}

TEST(RunReportTest, JsonCarriesEveryFieldWithItsValue) {
    const RunReport r = sampledReport();
    const nlohmann::ordered_json j = parsedJson(r);
    EXPECT_EQ(j.at("algorithm"), "split-turnip");
    EXPECT_EQ(j.at("replication"), 3);
    EXPECT_EQ(j.at("seed").get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(j.at("estimate").get<double>(), 0.0215);  // shortest round-trip form: bit for bit
    EXPECT_EQ(j.at("standard_error").get<double>(), 0.0004);
    EXPECT_DOUBLE_EQ(j.at("relative_error_percent").get<double>(), 100.0 * 0.0004 / 0.0215);
    EXPECT_DOUBLE_EQ(j.at("ci95_low").get<double>(), 0.0215 - kNormalQuantile975 * 0.0004);
    EXPECT_DOUBLE_EQ(j.at("ci95_high").get<double>(), 0.0215 + kNormalQuantile975 * 0.0004);
    EXPECT_EQ(j.at("samples"), 1000);
    EXPECT_EQ(j.at("budget"), 100);
    EXPECT_EQ(j.at("threads"), 2);
    EXPECT_TRUE(j.at("time_limit").is_null());
    EXPECT_DOUBLE_EQ(j.at("work_normalised_relative_variance").get<double>(), std::pow(0.0004 / 0.0215, 2) * 2.5);
    EXPECT_EQ(j.at("nodes_read"), 5);
    EXPECT_EQ(j.at("edges_read"), 7);
    EXPECT_EQ(j.at("edges_prepared"), 5);
    EXPECT_EQ(j.at("terminals_prepared"), 2);
    EXPECT_EQ(j.at("exact"), false);
    EXPECT_TRUE(j.at("frontier_width").is_null());
    EXPECT_EQ(j.at("target_relative_error_percent"), 1.5);
    EXPECT_EQ(j.at("target_met"), false);
}

TEST(RunReportTest, MissingValuesAndNotANumberAreNull) {
    RunReport r;  // no seed, no budget, no samples, no target
    r.algorithm = "turnip";
    r.estimate = kNan;
    r.standardError = kNan;
    r.relativeError = kNan;
    r.cpuSeconds = std::numeric_limits<double>::infinity();
    const nlohmann::ordered_json j = parsedJson(r);
    for (const char* key :
         {"seed", "estimate", "standard_error", "relative_error_percent", "ci95_low", "ci95_high", "samples", "budget",
          "cpu_seconds", "work_normalised_relative_variance", "target_relative_error_percent", "target_met"}) {
        EXPECT_TRUE(j.at(key).is_null()) << key << ": " << j.at(key);
    }
}

TEST(RunReportTest, CsvColumnsAreTheJsonKeysAndRowsAlignWithThem) {
    std::ostringstream header, row, emptyRow;
    writeCsvHeader(header);
    writeCsvRow(row, sampledReport());
    RunReport empty;
    empty.estimate = kNan;
    writeCsvRow(emptyRow, empty);

    const nlohmann::ordered_json j = parsedJson(sampledReport());
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    const std::string h = header.str();
    ASSERT_EQ(h.back(), '\n');
    EXPECT_EQ(splitCsv(h.substr(0, h.size() - 1)), keys);

    const std::vector<std::string> fields = splitCsv(row.str().substr(0, row.str().size() - 1));
    ASSERT_EQ(fields.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const nlohmann::ordered_json& v = j.at(keys[i]);
        const std::string expected = v.is_null() ? "" : v.is_string() ? v.get<std::string>() : v.dump();
        EXPECT_EQ(fields[i], expected) << keys[i];
    }
    EXPECT_EQ(splitCsv(emptyRow.str().substr(0, emptyRow.str().size() - 1)).size(), keys.size());
    EXPECT_EQ(emptyRow.str().find("nan"), std::string::npos) << emptyRow.str();
}

TEST(RunReportTest, IntervalIsNormalAndClippedToProbabilities) {
    struct Case {
        double estimate, se, low, high;
    };
    const double z = kNormalQuantile975;
    const std::vector<Case> cases = {
        {0.5, 0.1, 0.5 - z * 0.1, 0.5 + z * 0.1},
        {0.01, 0.01, 0.0, 0.01 + z * 0.01},  // the lower end would be negative
        {0.99, 0.01, 0.99 - z * 0.01, 1.0},  // the upper end would pass 1
        {0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const Interval ci = confidenceInterval95(c.estimate, c.se);
        EXPECT_DOUBLE_EQ(ci.low, c.low) << c.estimate << " +- " << c.se;
        EXPECT_DOUBLE_EQ(ci.high, c.high) << c.estimate << " +- " << c.se;
    }
    EXPECT_TRUE(std::isnan(confidenceInterval95(kNan, 0.1).low));
    EXPECT_TRUE(std::isnan(confidenceInterval95(0.5, kNan).high));
}

TEST(RunReportTest, StandardErrorOfATallyIsSigmaOverRootN) {
    EXPECT_TRUE(std::isnan(standardErrorOf(EstimateTally{})));

    EstimateTally zeros;
    for (int i = 0; i < 5; ++i) zeros.add(0.0);
    EXPECT_EQ(standardErrorOf(zeros), 0.0);  // the relative error is 0/0, the standard error is not

    const std::vector<double> xs = {0.1, 0.4, 0.2, 0.3};
    EstimateTally tally;
    for (double x : xs) tally.add(x);
    // Population variance 0.0125 over n = 4: sqrt(0.0125 / 4).
    EXPECT_NEAR(standardErrorOf(tally), std::sqrt(0.0125 / 4.0), 1e-15);
}

TEST(RunReportTest, FormatNamesAndNetworkCounts) {
    EXPECT_EQ(parseOutputFormat("text"), OutputFormat::Text);
    EXPECT_EQ(parseOutputFormat("json"), OutputFormat::Json);
    EXPECT_EQ(parseOutputFormat("csv"), OutputFormat::Csv);
    for (const char* bad : {"", "JSON", "xml", "json "}) EXPECT_FALSE(parseOutputFormat(bad)) << bad;

    const Graph graph({1, 2, 3}, {{1, 2}, {2, 3}, {2, 3}}, {0.9, 0.9, 0.5});
    const NetworkCounts c = countsOf(graph, {3, 1, 3});  // a repeated terminal is one node
    EXPECT_EQ(c.nodes, 3u);
    EXPECT_EQ(c.edges, 3u);
    EXPECT_EQ(c.terminals, 2u);
}

TEST(RunReportTest, ShortestNumberReadsBackExactly) {
    for (double x : {0.1, 0.0215, 1e-300, 2.0 / 3.0, 123456789.0}) {
        EXPECT_EQ(std::stod(shortestNumber(x)), x) << shortestNumber(x);
    }
    EXPECT_EQ(shortestNumber(kNan), "");
    EXPECT_EQ(shortestNumber(-std::numeric_limits<double>::infinity()), "");
}

}  // namespace

// A list is one CSV field with its elements separated by ';': a name that holds a ';' or a quote is
// quoted within the list, so that the list splits back at the ';' outside quotes, and the field is quoted
// as a whole (quotes doubled) where it holds a comma or a quote. A name "Wash;DC" made two names of one.
TEST(RunReportTest, CsvListsKeepNamesThatHoldTheirSeparator) {
    struct Case {
        std::vector<std::optional<std::string>> names;
        std::string field;
    };
    const std::vector<Case> cases = {
        {{std::string("Lyon"), std::string("Paris")}, "Lyon;Paris"},
        {{std::string("Wash;DC"), std::string("Lyon")}, "\"\"\"Wash;DC\"\";Lyon\""},
        {{std::string("Say \"hi\""), std::nullopt}, "\"\"\"Say \"\"\"\"hi\"\"\"\"\"\";\""},
        {{std::string("Washington, DC"), std::string("Lyon")}, "\"Washington, DC;Lyon\""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        writeCsvRecord(out, recordOf(Fields{{"names", c.names}}));
        EXPECT_EQ(out.str(), c.field + "\n");
    }
}
