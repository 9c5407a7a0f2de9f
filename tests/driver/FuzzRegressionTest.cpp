// Every input the fuzzers ever broke stays broken-no-more: each file of tests/data/fuzz-regressions and
// of the seed corpora goes through its format's reader, the preparation and both estimators.

#include "fuzz/NetworkFileExercise.h"
#include "fuzz/ProblemExercise.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "README") files.push_back(directory + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::optional<InputFormat> otherFormatOf(const std::string& path) {
    for (const auto& [extension, format] : {std::make_pair(".graphml", InputFormat::GraphML),
                                            std::make_pair(".gml", InputFormat::GML),
                                            std::make_pair(".edges", InputFormat::EdgeList)}) {
        const std::string end(extension);
        if (path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) return format;
    }
    return std::nullopt;
}

TEST(FuzzRegressions, EveryRecordedInputRunsCleanly) {
    std::vector<std::string> files = filesIn(TARNWICK_TEST_DATA_DIR "/fuzz-regressions");
    std::vector<std::string> corpus = filesIn(TARNWICK_FUZZ_CORPUS_DIR);
    files.insert(files.end(), corpus.begin(), corpus.end());
    ASSERT_FALSE(corpus.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        const std::string bytes = contentsOf(path);
        // The other formats' findings carry their format's extension.
        if (const std::optional<InputFormat> format = otherFormatOf(path)) {
            EXPECT_NO_THROW(exerciseNetworkText(bytes, *format));
        } else {
            EXPECT_NO_THROW(exerciseProblemText(bytes));
        }
    }
}

// The seeds of the GraphML, GML and edge-list fuzz targets, through the same exercise: every real file
// reads, converts to the own format and back without a difference, and samples.
TEST(FuzzRegressions, EverySeedOfTheOtherFormatsRunsCleanly) {
    std::vector<std::string> files = filesIn(TARNWICK_TEST_DATA_DIR "/topology-zoo");
    const std::vector<std::string> formats = filesIn(TARNWICK_TEST_DATA_DIR "/formats");
    files.insert(files.end(), formats.begin(), formats.end());
    std::size_t seeds = 0;
    for (const auto& path : files) {
        const std::optional<InputFormat> format = otherFormatOf(path);
        if (!format) continue;
        SCOPED_TRACE(path);
        ++seeds;
        EXPECT_NO_THROW(exerciseNetworkText(contentsOf(path), *format));
    }
    EXPECT_EQ(seeds, 20u);
}

}  // namespace
