// libFuzzer entry: arbitrary bytes as a problem file. Any crash, sanitizer report, exception or estimate
// outside [0, 1] is a finding.
#include "fuzz/ProblemExercise.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    exerciseProblemText(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
