// The command line's curves, polynomial and importances end to end: rows against separate --exact runs
// and closed forms, estimates within 4 of their own standard errors, edges by the names in the file,
// and the refusals.

#include "support/TestFiles.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// Drives the tarnwick command for q curves, the unreliability polynomial, edge importances and
// refusals, and checks each output against independent runs or closed forms. jsonLines parses one
// JSON value per nonempty output line. exactAt runs a single --exact computation at one q and
// returns its estimate, so curve rows can be checked against stand-alone runs. Estimated rows pass
// if they lie within four of their own standard errors, and a repeated --seed must give the same
// estimate. Refusals must exit with status 1 and print their message on standard output.
std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) rows.push_back(nlohmann::json::parse(line));
    }
    return rows;
}

// The stream uses 17 significant digits so the q written into the arguments parses back to the
// same double as the curve row's q. With the default six digits, an interior point of a range
// could be rounded to a different q.
double exactAt(const std::string& problem, double q) {
    std::ostringstream arguments;
    arguments.precision(17);
    arguments << "--problem " << shellQuote(problem) << " --exact --output json --q " << q;
    const CommandResult run = runTarnwick(arguments.str());
    EXPECT_EQ(run.status, 0) << run.out;
    // at(0) throws if the run printed no line, so an empty result fails the calling test instead
    // of reading past the end.
    return jsonLines(run.out).at(0)["estimate"].get<double>();
}

// Path to the five-edge bridge example that most tests here use.
const std::string kBridge = examplePath("bridge.txt");

// Asks for four points from 1e-5 to 0.5, with both ends appearing exactly in the output. Each row
// must match its own --exact run to a relative 1e-12 and carry exact = true.
TEST(MeasuresCommandLineTest, ExactCurveRowsMatchSeparateExactRuns) {
    const CommandResult run = runTarnwick("--problem " + shellQuote(kBridge) + " --exact --q-range 1e-5:0.5:4 --output json");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<nlohmann::json> rows = jsonLines(run.out);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows.front()["q"].get<double>(), 1e-5);
    EXPECT_EQ(rows.back()["q"].get<double>(), 0.5);
    for (const nlohmann::json& row : rows) {
        const double q = row["q"].get<double>();
        const double u = row["estimate"].get<double>();
        EXPECT_NEAR(u, exactAt(kBridge, q), 1e-12 * u) << "q " << q;
        EXPECT_TRUE(row["exact"].get<bool>());
    }
}

// Runs algorithm 1 with 4000 samples and seed 3 at three q values; the CSV header fixes the column
// order. A second JSON run with the same seed must give identical estimates, compared as JSON
// values without tolerance.
TEST(MeasuresCommandLineTest, EstimatedCurveRowsWithinFourStandardErrorsAndRepeatableBySeed) {
    const std::string arguments = "--problem " + shellQuote(kBridge) + " --algorithm 1 --N 4000 --seed 3 --q-range 1e-4:0.3:3";
    const CommandResult csv = runTarnwick(arguments + " --output csv");
    ASSERT_EQ(csv.status, 0) << csv.out;
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "algorithm,seed,q,estimate,standard_error,relative_error_percent,ci95_low,ci95_high,samples,cpu_seconds,exact");
    const CommandResult json = runTarnwick(arguments + " --output json");
    const CommandResult again = runTarnwick(arguments + " --output json");
    ASSERT_EQ(json.status, 0) << json.out;
    const std::vector<nlohmann::json> rows = jsonLines(json.out), repeated = jsonLines(again.out);
    ASSERT_EQ(rows.size(), 3U);
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const double q = rows[t]["q"].get<double>();
        const double mean = rows[t]["estimate"].get<double>();
        const double se = rows[t]["standard_error"].get<double>();
        EXPECT_GT(se, 0.0);
        EXPECT_NEAR(mean, exactAt(kBridge, q), 4.0 * se) << "q " << q;
        EXPECT_LE(rows[t]["ci95_low"].get<double>(), mean);
        EXPECT_EQ(rows[t]["estimate"], repeated[t]["estimate"]);
    }
}

// The bridge: U = 2 q^2 p^3 + 8 q^3 p^2 + 5 q^4 p + q^5.
TEST(MeasuresCommandLineTest, PolynomialOfTheBridge) {
    // Expects six rows, one for each failure-set size from 0 to 5 over the bridge's five edges,
    // with counts 0, 0, 2, 8, 5, 1 as strings. The text output evaluates the sum at q = 0.1:
    // 2(0.01)(0.729) + 8(0.001)(0.81) + 5(0.0001)(0.9) + 0.00001 = 0.02152.
    const CommandResult json = runTarnwick("--problem " + shellQuote(kBridge) + " --polynomial --output json");
    ASSERT_EQ(json.status, 0) << json.out;
    const std::vector<nlohmann::json> rows = jsonLines(json.out);
    ASSERT_EQ(rows.size(), 6U);
    const std::vector<std::string> expected = {"0", "0", "2", "8", "5", "1"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["failure_sets"], expected[i]) << i;
    const CommandResult text = runTarnwick("--problem " + shellQuote(kBridge) + " --polynomial");
    EXPECT_NE(text.out.find("Unreliability at q = 0.1 | 0.0215"), std::string::npos) << text.out;
}

// TARNWICK_TEST_DATA_DIR is a macro naming the test data directory. The three top edges of an
// exact run are matched by edge_index against three rows from algorithm 1. Each estimated Birnbaum
// importance must lie within four of its own standard error, and an exact row without a matching
// estimate is not compared.
TEST(MeasuresCommandLineTest, ImportancesByTheNamesInTheFile) {
    const std::string abilene = shellQuote(std::string(TARNWICK_TEST_DATA_DIR) + "/topology-zoo/Abilene.graphml");
    const std::string common = "--problem " + abilene + " --q 0.01 --terminals \"New York,Seattle\" --importance 3";
    const CommandResult exact = runTarnwick(common + " --exact --output json");
    ASSERT_EQ(exact.status, 0) << exact.out;
    const std::vector<nlohmann::json> rows = jsonLines(exact.out);
    ASSERT_EQ(rows.size(), 3U);
    const CommandResult estimated = runTarnwick(common + " --algorithm 1 --N 4000 --seed 1 --output json");
    ASSERT_EQ(estimated.status, 0) << estimated.out;
    const std::vector<nlohmann::json> estimates = jsonLines(estimated.out);
    ASSERT_EQ(estimates.size(), 3U);
    for (const nlohmann::json& row : rows) {
        // An edge name joins its two endpoint names with a hyphen, and at least one endpoint must
        // be a known Abilene city.
        const std::string name = row["edge"].get<std::string>();
        EXPECT_NE(name.find('-'), std::string::npos);
        EXPECT_TRUE(name.find("New York") != std::string::npos || name.find("Seattle") != std::string::npos ||
                    name.find("Chicago") != std::string::npos || name.find("Sunnyvale") != std::string::npos ||
                    name.find("Denver") != std::string::npos || name.find("Washington DC") != std::string::npos)
            << name;
        for (const nlohmann::json& e : estimates) {
            if (e["edge_index"] != row["edge_index"]) continue;
            EXPECT_NEAR(e["birnbaum_importance"].get<double>(), row["birnbaum_importance"].get<double>(),
                        4.0 * e["birnbaum_standard_error"].get<double>())
                << name;
        }
    }
}

// A single point is both ends of the range; an estimated row whose checks fail is warned about, row by
// row, with its q.
TEST(MeasuresCommandLineTest, SinglePointRangeAndRowWarnings) {
    // FROM = TO with COUNT 1 yields exactly one row at that q.
    const CommandResult point = runTarnwick("--problem " + shellQuote(kBridge) + " --exact --q-range 0.1:0.1:1 --output json");
    ASSERT_EQ(point.status, 0) << point.out;
    const std::vector<nlohmann::json> rows = jsonLines(point.out);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0]["q"].get<double>(), 0.1);

    // Near U = 1 the complement 2e-10 is far below what 1000 samples resolve.
    const CommandResult curve =
        runTarnwick("--problem " + shellQuote(kBridge) + " --algorithm 1 --N 1000 --seed 1 --q-range 1e-3:0.99999:2");
    // Only the row at q = 0.99999 may raise the narrow-interval warning on stderr, tagged with its
    // q. The row at q = 0.001 must stay silent, which shows the warnings are issued per row.
    ASSERT_EQ(curve.status, 0) << curve.out;
    EXPECT_NE(curve.err.find("Warning: the interval may be too narrow: 1 - U"), std::string::npos) << curve.err;
    EXPECT_NE(curve.err.find("(q = 0.99999)"), std::string::npos) << curve.err;
    EXPECT_EQ(curve.err.find("(q = 0.001)"), std::string::npos) << curve.err;
}

// A name holding a comma is one CSV field: quoted, as RFC 4180 reads it back.
TEST(MeasuresCommandLineTest, CsvQuotesNamesHoldingCommas) {
    // A GraphML triangle whose node id holds a comma. It has three edges, and --importance without
    // K is expected to list all three rows.
    const TemporaryFile file(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"><graph edgedefault=\"undirected\">\n"
        "<node id=\"Washington, DC\"/><node id=\"Chicago\"/><node id=\"Denver\"/>\n"
        "<edge source=\"Washington, DC\" target=\"Chicago\"/><edge source=\"Chicago\" target=\"Denver\"/>\n"
        "<edge source=\"Washington, DC\" target=\"Denver\"/>\n"
        "</graph></graphml>\n");
    // Inside the --terminals value the quoted name keeps its comma, so the list splits into
    // exactly two terminals.
    const CommandResult run = runTarnwick("--problem " + shellQuote(file.path()) +
                                          " --input-format graphml --q 0.1 --terminals '\"Washington, DC\",Denver'"
                                          " --importance --exact --output csv");
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream in(run.out);
    std::string header, line;
    std::getline(in, header);
    // Counts separators by toggling a quoted flag at each double quote, so every data row must
    // have as many as the header; an unquoted name with a comma would add one.
    const auto commas = [](const std::string& row) {
        // Commas outside quotes.
        std::size_t count = 0;
        bool quoted = false;
        for (char c : row) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++count;
        }
        return count;
    };
    int rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        EXPECT_EQ(commas(line), commas(header)) << line;
    }
    EXPECT_EQ(rows, 3);
    // The edge named by both endpoints is one quoted field with its comma inside.
    EXPECT_NE(run.out.find(",\"Washington, DC-Denver\","), std::string::npos) << run.out;
}

// A range starting at 0, a range without COUNT and a range with TO = 2 all get the same
// FROM:TO:COUNT message. COUNT 1 is refused when FROM differs from TO. The --exact-limit 2 case
// appears twice so that two parts of its message are checked.
TEST(MeasuresCommandLineTest, Refusals) {
    struct Case {
        std::string arguments, message;
    };
    const std::vector<Case> cases = {
        {"--exact --q-range 0:0.5:3", "The q range (--q-range) must be FROM:TO:COUNT"},
        {"--exact --q-range 1e-3:0.5", "The q range (--q-range) must be FROM:TO:COUNT"},
        {"--exact --q-range 1e-3:2:4", "The q range (--q-range) must be FROM:TO:COUNT"},
        {"--exact --polynomial --importance", "Give one of --q-range, --polynomial, --importance and --dominant-cuts at a time"},
        {"--algorithm 2 --N 10 --B 10 --q-range 1e-3:0.5:3", "Curves and importances are estimated by Lomonosov's Turnip"},
        {"--q-range 1e-3:0.5:3", "No algorithm specified"},
        {"--polynomial --exact-limit 2", "Exact unreliability needs more than 2 states (--exact-limit)"},
        {"--polynomial --exact-limit 2", "one state's numbers alone are worth more"},
        // Options that would be ignored are refused.
        {"--exact --q-range 1e-3:0.5:1", "(1 only with FROM = TO)"},
        {"--exact --importance=-2", "The number of edges (--importance=K) must be a positive integer"},
        {"--exact --q-range 1e-3:0.5:3 --rep 2", "give no --rep"},
        {"--algorithm 1 --N 10 --importance --trace t.csv", "give no --trace"},
        {"--polynomial --threads 2", "give no --threads"},
    };
    for (const Case& c : cases) {
        const CommandResult run = runTarnwick("--problem " + shellQuote(kBridge) + " " + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

}  // namespace

// --q-values supplies each q itself, so the file needs no probabilities. Each curve row, in the
// order the values were given, is compared with a single --exact run at that q. The comparison
// uses the fourth comma-separated field, to a relative 1e-13.
TEST(MeasuresCommandLineTest, QValuesGiveTheCurveAtAListAndNeedNoProbabilitiesInTheFile) {
    // GÉANT's GraphML has no probabilities: the curve at q equals the exact run with --q q.
    const std::string geant = "--problem " + shellQuote(projectPath("tests/data/topology-zoo/Geant2011.graphml")) +
                              " --terminals PT,FI --exact";
    const CommandResult curve = runTarnwick(geant + " --q-values 2e-3,1e-4,0.05 --output csv");
    ASSERT_EQ(curve.status, 0) << curve.out;
    std::istringstream rows(curve.out);
    std::string row;
    std::getline(rows, row);  // the header
    for (const char* q : {"2e-3", "1e-4", "0.05"}) {
        ASSERT_TRUE(std::getline(rows, row)) << q;
        const CommandResult single = runTarnwick(geant + " --q " + q + " --output csv");
        ASSERT_EQ(single.status, 0) << single.out;
        std::string line;
        std::istringstream singleRows(single.out);
        // Skips the single run's header so line holds its one record.
        std::getline(singleRows, line);
        std::getline(singleRows, line);
        // The estimate is the fourth field of a curve row and the fourth of a run's record.
        const auto fourth = [](const std::string& text) {
            std::istringstream fields(text);
            std::string field;
            for (int k = 0; k < 4; ++k) std::getline(fields, field, ',');
            return std::stod(field);
        };
        EXPECT_NEAR(fourth(row), fourth(line), 1e-13 * fourth(line)) << q;
    }
    // Tests a non-number, a zero, a trailing empty element and a value above 1. Each is refused,
    // and the whole output must equal the message quoting the input.
    for (const char* bad : {"0.1,x", "0,0.1", "0.1,", "1.5"}) {
        const CommandResult r = runTarnwick(geant + " --q-values " + bad);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.out, std::string("The q values (--q-values) must be failure probabilities 0 < Q <= 1 separated by "
                                     "commas, got \"") +
                             bad + "\"\n");
    }
}

TEST(MeasuresCommandLineTest, ImportanceRowsNameBothEndpoints) {
    // Abilene: names with blanks, New York to Los Angeles; the top edge joins Los Angeles and Houston.
    const std::string abilene = "--problem " + shellQuote(projectPath("tests/data/topology-zoo/Abilene.graphml")) +
                                " --q 1e-3 --terminals 'New York, Los Angeles' --exact --importance 1";
    // In the text row, rank 1 is edge 9 and the endpoint name holding a blank is quoted. The JSON
    // output is a single object here, so it is parsed whole, and its file_id is null.
    const CommandResult text = runTarnwick(abilene);
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find("\n1 9 (\"Los Angeles\", Houston) 0.00200198 0.285835\n"), std::string::npos) << text.out;
    const CommandResult json = runTarnwick(abilene + " --output json");
    ASSERT_EQ(json.status, 0) << json.out;
    const nlohmann::json row = nlohmann::json::parse(json.out);
    EXPECT_EQ(row["edge_index"], 9);
    EXPECT_EQ(row["from"], 6);
    EXPECT_EQ(row["from_name"], "Los Angeles");
    EXPECT_EQ(row["to"], 9);
    EXPECT_EQ(row["to_name"], "Houston");
    EXPECT_TRUE(row["file_id"].is_null());
}

// At the state limit, an exact computation that has an estimate names the estimators, and the
// polynomial, whose counts have none, names the larger limit (it named the estimators).
TEST(MeasuresCommandLineTest, TheLimitsRefusalNamesWhatCanBeDone) {
    struct Case {
        std::string arguments, message;
    };
    const std::vector<Case> cases = {
        {"--polynomial --exact-limit 100", "give a larger limit (the polynomial's counts have no estimate)"},
        {"--exact --q-range 0.1:0.2:2 --exact-limit 100", "estimate it with --algorithm 1 or --algorithm 2"},
    };
    for (const Case& c : cases) {
        const CommandResult run =
            runTarnwick("--problem " + shellQuote(examplePath("dodecahedron.txt")) + " " + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.out.find("frontier width"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
}
