// libFuzzer entry: arbitrary bytes as a GraphML file (see NetworkFileExercise.h for what is a finding).
#include "fuzz/NetworkFileExercise.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    exerciseNetworkText(std::string(reinterpret_cast<const char*>(data), size), InputFormat::GraphML);
    return 0;
}
