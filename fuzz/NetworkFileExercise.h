#pragma once
// One pass of a GraphML, GML or edge-list text through everything a run does with such a file: the reader
// with two sets of options (one value for every edge, and the probabilities as the file gives them), the
// conversion to the own format, which must read back as the same network, and then the preparation and
// a few samples, as for a problem file. Returns normally for every input; a refusal of the reader is a
// normal outcome. Anything else (a crash, a sanitizer report, an exception other than a refusal, a
// conversion that reads back differently) is a finding.

#include "tarnwick/NetworkFormats.h"

#include <string>

namespace tarnwick {

void exerciseNetworkText(const std::string& text, InputFormat format);

}  // namespace tarnwick
