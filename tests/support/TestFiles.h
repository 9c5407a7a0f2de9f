#pragma once
// Temporary problem files and end-to-end runs of the built tarnwick binary.

#include <string>

namespace tarnwick {

// A problem file that lives as long as the object; its contents are written byte for byte.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& contents);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return filePath; }

private:
    std::string filePath;
};

struct CommandResult {
    int status = -1;  // exit status, or 128 + signal number when a signal ended the process
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// Runs the tarnwick binary with the given arguments (a shell-quoted string) and collects its output.
CommandResult runTarnwick(const std::string& arguments);

// A path inside the shipped examples folder.
std::string examplePath(const std::string& fileName);
// A path relative to the project folder.
std::string projectPath(const std::string& relative);

// Quotes a string for the shell.
std::string shellQuote(const std::string& text);

}  // namespace tarnwick
