#pragma once
// Where the benchmark networks are: bench/networks by default, or the folder given as --networks=DIR
// (taken out of the arguments before Google Benchmark reads them).

#include <cstring>
#include <string>
#include <vector>

namespace tarnwick {

inline std::string defaultNetworksDir() {
#ifdef TARNWICK_BENCH_NETWORKS_DIR
    return TARNWICK_BENCH_NETWORKS_DIR;
#else
    const std::string source = __FILE__;
    const std::size_t slash = source.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : source.substr(0, slash)) + "/networks";
#endif
}

// Returns the networks folder; rest receives the other arguments, argv[0] first.
inline std::string takeNetworksOption(int argc, char** argv, std::vector<char*>& rest) {
    std::string dir = defaultNetworksDir();
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--networks=", 11) == 0)
            dir = argv[i] + 11;
        else
            rest.push_back(argv[i]);
    }
    return dir;
}

}  // namespace tarnwick
