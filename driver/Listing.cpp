// The lists are of the network as read: the file's nodes and edges in file order, before contraction or
// reduction, since those are what the user's names and the edge numbers refer to.

#include "driver/Listing.h"

#include "output/Record.h"

#include <iomanip>
#include <iostream>
#include <optional>
#include <vector>

namespace tarnwick {

namespace {

// Files without probabilities (GraphML, GML, edge lists without a third field) are listed all the same:
// the readers want a value for every edge, so one is lent and the q column says it is unknown.
bool missingProbabilities(const ProblemFileError& error) {
    const std::string message = error.message();
    for (const char* words : {"no edge probabilities given", "has no probability", "has no value of"})
        if (message.find(words) != std::string::npos) return true;
    return false;
}

struct Listed {
    NetworkInput read;
    bool probabilitiesKnown = true;
    bool terminalsKnown = true;
};

Listed readForListing(const CommandLine& line, InputOptions input) {
    Listed listed;
    const InputFormat format = inputFormatFor(line.options.problem, input.format);
    // Listing is how a user finds the terminal names: they are not required for it.
    if (format != InputFormat::Tarnwick && input.terminals.empty() && !input.allTerminal) {
        input.allTerminal = true;
        listed.terminalsKnown = false;
    }
    bool lent = false;
    listed.read = readLendingProbabilities(line.options.problem, input, &lent);
    listed.probabilitiesKnown = !lent;
    for (const std::string& warning : listed.read.warnings) std::cerr << warning << std::endl;
    return listed;
}

void writeRecords(OutputFormat format, const std::vector<Record>& records) {
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (format == OutputFormat::Json) {
            writeJsonRecord(std::cout, records[k]);
        } else {
            if (k == 0) writeCsvHeaderOf(std::cout, records[k]);
            writeCsvRecord(std::cout, records[k]);
        }
    }
}

void listNodes(const Listed& listed, OutputFormat format) {
    const NetworkInput& read = listed.read;
    const std::size_t n = read.graph.getNodes().size();
    std::vector<std::size_t> degree(n + 1, 0);
    // A self-loop adds two ends to its node's degree, as in graph theory.
    for (const auto& [a, b] : read.graph.getEdges()) {
        ++degree[static_cast<std::size_t>(a)];
        ++degree[static_cast<std::size_t>(b)];
    }
    std::vector<char> terminal(n + 1, 0);
    for (int t : read.terminals) terminal[static_cast<std::size_t>(t)] = 1;
    if (format == OutputFormat::Text) {
        std::cout << "Node | Name | Degree" << (listed.terminalsKnown ? " | Terminal" : "") << std::endl;
        for (std::size_t v = 1; v <= n; ++v) {
            std::cout << v << " " << textField(read.nodeNames[v - 1]) << " " << degree[v];
            if (listed.terminalsKnown) std::cout << (terminal[v] ? " yes" : " no");
            std::cout << std::endl;
        }
        return;
    }
    std::vector<Record> records;
    for (std::size_t v = 1; v <= n; ++v) {
        Record j;
        j["node"] = v;
        j["name"] = read.nodeNames[v - 1];
        j["degree"] = degree[v];
        j["terminal"] = listed.terminalsKnown ? Record(terminal[v] != 0) : Record(nullptr);
        records.push_back(std::move(j));
    }
    writeRecords(format, records);
}

void listEdges(const Listed& listed, OutputFormat format) {
    const NetworkInput& read = listed.read;
    const auto& edges = read.graph.getEdges();
    const bool ids = !read.edgeIds.empty();
    const auto name = [&read](int v) { return read.nodeNames[static_cast<std::size_t>(v - 1)]; };
    if (format == OutputFormat::Text) {
        std::cout << "Edge | From | From name | To | To name | q" << (ids ? " | File id" : "") << std::endl;
        for (std::size_t e = 0; e < edges.size(); ++e) {
            std::cout << e + 1 << " " << edges[e].first << " " << textField(name(edges[e].first)) << " "
                      << edges[e].second << " " << textField(name(edges[e].second)) << " ";
            // Fifteen digits: q = 1 - p of a p given as 0.9 is 0.09999999999999998 in full, 0.1 to the
            // digits that p was written with.
            if (listed.probabilitiesKnown)
                std::cout << std::setprecision(15) << read.graph.failureProbability(e);
            else
                std::cout << "-";
            if (ids) std::cout << " " << textField(read.edgeIds[e]);
            std::cout << std::endl;
        }
        return;
    }
    std::vector<Record> records;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        Record j;
        j["edge"] = e + 1;
        j["from"] = edges[e].first;
        j["from_name"] = name(edges[e].first);
        j["to"] = edges[e].second;
        j["to_name"] = name(edges[e].second);
        j["q"] = listed.probabilitiesKnown ? numberField(read.graph.failureProbability(e)) : Record(nullptr);
        j["file_id"] = ids && !read.edgeIds[e].empty() ? Record(read.edgeIds[e]) : Record(nullptr);
        records.push_back(std::move(j));
    }
    writeRecords(format, records);
}

}  // namespace

NetworkInput readLendingProbabilities(const std::string& problem, InputOptions input, bool* lent) {
    if (lent) *lent = false;
    try {
        return readNetwork(problem, input);
    } catch (const ProblemFileError& error) {
        if (input.p || input.q || !missingProbabilities(error)) throw;
    }
    input.q = 0.5;
    input.pAttribute.clear();
    input.qAttribute.clear();
    if (lent) *lent = true;
    return readNetwork(problem, input);
}

bool asksForListing(const CommandLine& line) { return line.has("list-nodes") || line.has("list-edges"); }

std::string textField(const std::string& name) {
    if (!name.empty() && name.find_first_of(" \t\"") == std::string::npos) return name;
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

int listRun(const CommandLine& line, InputOptions input, OutputFormat format) {
    const Listed listed = readForListing(line, std::move(input));
    if (line.has("list-nodes")) listNodes(listed, format);
    if (line.has("list-edges")) listEdges(listed, format);
    return 0;
}

}  // namespace tarnwick
