/*
 * Test helpers for files and processes. TemporaryFile creates a uniquely named file and deletes it
 * on destruction. runTarnwick runs the binary through the shell, with stdout and stderr sent to
 * two such files, then reads both back. shellQuote guards every path in that command line.
 */
#include "support/TestFiles.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnwick {

TemporaryFile::TemporaryFile(const std::string& contents) {
    char name[] = "/tmp/tarnwick-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd == -1) throw std::runtime_error("cannot create a temporary file");
    // mkstemp has already created the file under a unique name; it is closed and reopened through
    // ofstream to write the contents.
    close(fd);
    filePath = name;
    std::ofstream out(filePath, std::ios::binary);
    out << contents;
}

TemporaryFile::~TemporaryFile() { std::remove(filePath.c_str()); }

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Closes the quote, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

}  // namespace

CommandResult runTarnwick(const std::string& arguments) {
    TemporaryFile outFile(""), errFile("");
    std::string command = shellQuote(TARNWICK_BINARY) + " " + arguments + " >" + shellQuote(outFile.path()) + " 2>" +
                          shellQuote(errFile.path());
    int raw = std::system(command.c_str());
    CommandResult result;
    // status stays -1 when system fails or the process neither exited nor was killed by a signal.
    if (raw != -1 && WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else if (raw != -1 && WIFSIGNALED(raw))
        result.status = 128 + WTERMSIG(raw);
    // Read while outFile and errFile still exist; both are removed when this function returns.
    result.out = readAll(outFile.path());
    result.err = readAll(errFile.path());
    return result;
}

std::string examplePath(const std::string& fileName) { return std::string(TARNWICK_EXAMPLES_DIR) + "/" + fileName; }

std::string projectPath(const std::string& relative) { return std::string(TARNWICK_SOURCE_DIR) + "/" + relative; }

}  // namespace tarnwick
