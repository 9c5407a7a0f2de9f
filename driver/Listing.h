#pragma once
// --list-nodes and --list-edges: the network as read, so that a user finds the names to give --terminals
// and the edge numbers to give --fail and --work.

#include "driver/CommandLine.h"
#include "output/RunReport.h"
#include "tarnwick/NetworkFormats.h"

#include <string>

namespace tarnwick {

bool asksForListing(const CommandLine& line);

// The network as the options read it, or, where the file gives no probabilities and no option does, with
// q = 1/2 lent to every edge; lent says which. For what does not depend on the file's own q: the lists, and
// curves, which set every q themselves.
NetworkInput readLendingProbabilities(const std::string& problem, InputOptions input, bool* lent = nullptr);

// Writes the lists the command line asks for; returns the process's status. Problem-file and input errors
// are thrown as by the other runs.
int listRun(const CommandLine& line, InputOptions input, OutputFormat format);

// A name for a line of text whose fields are separated by blanks: as it is when it holds no blank, tab or
// quote (and is not empty), else in double quotes with a quote inside doubled.
std::string textField(const std::string& name);

}  // namespace tarnwick
