// Every input the fuzzer ever broke stays broken-no-more: each file of tests/data/fuzz-regressions and
// of the seed corpus goes through the reader, the preparation and both estimators.

#include "fuzz/ProblemExercise.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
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

TEST(FuzzRegressions, EveryRecordedInputRunsCleanly) {
    std::vector<std::string> files = filesIn(TARNWICK_TEST_DATA_DIR "/fuzz-regressions");
    std::vector<std::string> corpus = filesIn(TARNWICK_FUZZ_CORPUS_DIR);
    files.insert(files.end(), corpus.begin(), corpus.end());
    ASSERT_FALSE(corpus.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        EXPECT_NO_THROW(exerciseProblemText(bytes.str()));
    }
}

}  // namespace
