/*
 * Reads one network text twice, once with a single failure value for every edge and once with the
 * probabilities the file gives, and passes each network that reads to checkConversion and then to
 * exerciseNetwork. The written own format must read back with matching nodes, terminals, edges and
 * values. A reader refusal returns quietly; every other failure leaves as an exception.
 */
#include "fuzz/NetworkFileExercise.h"

#include "fuzz/ProblemExercise.h"

#include <sstream>
#include <stdexcept>

namespace tarnwick {

namespace {

// Raises std::logic_error, which readAndExercise does not catch, so a broken expectation reaches
// the fuzzer as a finding.
void require(bool condition, const char* what) {
    if (!condition) throw std::logic_error(what);
}

// The written own format must give back what was read: the same nodes, terminals and values bit for
// bit, and the same edges followed by one never-working self-loop per node without edges.
void checkConversion(const NetworkInput& input) {
    std::ostringstream written;
    writeTarnwickFormat(written, input);
    std::istringstream in(written.str());
    InputOptions own;
    own.format = InputFormat::Tarnwick;
    const NetworkInput back = readNetwork(in, "converted", own);
    const Graph& a = input.graph;
    const Graph& b = back.graph;
    require(b.getNodes() == a.getNodes(), "conversion changed the nodes");
    require(back.terminals == input.terminals, "conversion changed the terminals");
    const std::size_t m = a.getEdges().size();
    // The written file may hold more edges than were read, so only the first m edges are compared
    // one to one.
    require(b.getEdges().size() >= m, "conversion lost edges");
    for (std::size_t e = 0; e < b.getEdges().size(); ++e) {
        if (e < m) {
            require(b.getEdges()[e] == a.getEdges()[e], "conversion changed an edge");
            require(b.getProbabilities()[e] == a.getProbabilities()[e], "conversion changed a probability");
            require(b.failureProbability(e) == a.failureProbability(e), "conversion changed a failure probability");
        } else {
            // Each edge past the first m must be a self-loop that never works.
            require(b.getEdges()[e].first == b.getEdges()[e].second && b.neverWorks(e),
                    "conversion added an edge that is not a placeholder");
        }
    }
}

void readAndExercise(const std::string& text, const InputOptions& options) {
    NetworkInput input;
    try {
        std::istringstream in(text);
        input = readNetwork(in, "fuzz-input", options);
    } catch (const ProblemFileError&) {
        return;
    } catch (const InputOptionError&) {
        return;
    }
    checkConversion(input);
    exerciseNetwork(input.graph, input.terminals);
}

}  // namespace

void exerciseNetworkText(const std::string& text, InputFormat format) {
    InputOptions everyEdge;
    everyEdge.format = format;
    everyEdge.allTerminal = true;
    // The first pass gives every edge the failure value 0.01, together with the allTerminal
    // option.
    everyEdge.q = 0.01;
    readAndExercise(text, everyEdge);

    InputOptions fromFile;
    fromFile.format = format;
    // The second pass takes the terminals labelled "0" and "1", and the probabilities from the
    // file: an edge list as failure probabilities, other formats from the attribute "p".
    fromFile.terminals = {"0", "1"};
    if (format == InputFormat::EdgeList) {
        fromFile.failureProbabilities = true;
    } else {
        fromFile.pAttribute = "p";
    }
    readAndExercise(text, fromFile);
}

}  // namespace tarnwick
