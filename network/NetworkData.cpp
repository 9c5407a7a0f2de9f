// Networks handed over in memory. The checks are those of the file readers (network/InputChecks.h), so
// a q of 1.5 is refused in the same words whether it came from a GraphML attribute or a Python graph;
// what a file cannot get wrong (endpoints and terminals outside 1..n) is the host's mistake, not the
// user's, and is refused as an invalid argument.

#include "tarnwick/NetworkData.h"

#include "network/InputChecks.h"
#include "tools/Decimal.h"

#include <cmath>
#include <stdexcept>

namespace tarnwick {

namespace {

[[noreturn]] void refuse(const std::string& source, const std::string& what, const std::string& expected) {
    throw ProblemFileError("Error in network " + source + ": " + what + "; expected " + expected);
}

void checkIds(const NetworkData& data) {
    const long long n = static_cast<long long>(data.nodeNames.size());
    auto inRange = [n](int id) { return id >= 1 && id <= n; };
    for (const auto& [u, v] : data.edges) {
        if (!inRange(u) || !inRange(v)) throw std::invalid_argument("edge endpoint outside the node ids 1..n");
    }
    for (int t : data.terminals) {
        if (!inRange(t)) throw std::invalid_argument("terminal outside the node ids 1..n");
    }
}

}  // namespace

NetworkInput networkFromData(NetworkData data, const InputOptions& options, const std::string& source) {
    if (options.format || !options.terminals.empty() || !options.pAttribute.empty() || !options.qAttribute.empty() ||
        options.failureProbabilities) {
        throw std::invalid_argument("a format, terminal names and attribute names belong to files");
    }
    // With the attributes absent, the own format's checks are exactly those that concern data in memory.
    checkOptions(options, InputFormat::Tarnwick);
    if (!data.terminals.empty() && options.allTerminal) {
        throw InputOptionError("Error in input options: terminals and every node as terminal both given; "
                               "expected at most one of them");
    }
    if (data.terminals.empty() && !options.allTerminal) {
        throw InputOptionError("Error in input options: no terminals given for " + source +
                               "; expected terminal nodes, or every node a terminal");
    }
    checkIds(data);
    const std::size_t m = data.edges.size();
    if (m == 0) refuse(source, "no edge", "at least one edge");
    std::vector<std::string> warnings;
    if (data.directed) {
        const std::string fault = oppositeArcsFault(data.edges, data.nodeNames);
        if (!fault.empty()) refuse(source, fault, "an undirected graph with one edge per link");
        warnings.push_back("Warning for network " + source + ": " + directedNote(m));
    }

    bool failure = data.failureProbabilities;
    if (options.p || options.q) {
        failure = options.q.has_value();
        data.values.assign(m, failure ? *options.q : *options.p);
    } else {
        if (data.values.size() != m) throw std::invalid_argument("one value per edge expected");
        for (std::size_t e = 0; e < m; ++e) {
            const double value = data.values[e];
            if (std::isnan(value)) {
                refuse(source, edgeDescription(data.edges, data.nodeNames, e) + " has no value of " +
                                   quotedText(data.valueName),
                       "a value for every edge, or one p or q for every edge");
            }
            // The message's shortest decimal form is worked out only for a value that needs it.
            const std::string fault = value >= 0.0 && value <= 1.0 ? std::string() : probabilityFault(value, exactDecimal(value));
            if (!fault.empty()) {
                refuse(source,
                       edgeDescription(data.edges, data.nodeNames, e) + ": " + quotedText(data.valueName) + " " + fault,
                       expectedProbability(failure));
            }
        }
    }

    NetworkInput input;
    std::vector<int> nodes(data.nodeNames.size());
    for (std::size_t v = 0; v < nodes.size(); ++v) nodes[v] = static_cast<int>(v + 1);
    if (options.allTerminal) {
        input.terminals = nodes;
    } else {
        input.terminals = std::move(data.terminals);
    }
    if (failure) {
        input.graph = Graph(std::move(nodes), std::move(data.edges), {});
        input.graph.setFailureProbabilities(std::move(data.values));
    } else {
        input.graph = Graph(std::move(nodes), std::move(data.edges), std::move(data.values));
    }
    input.nodeNames = std::move(data.nodeNames);
    input.warnings = std::move(warnings);
    return input;
}

}  // namespace tarnwick
