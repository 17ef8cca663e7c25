// Standard output pointed at a file, for tests of what the program writes there: for a scope,
// or for good in a death test's child, whose parent reads the file afterwards.
#pragma once

#include <string>

namespace testenv {

// Points standard output at the file (made anew) for as long as it lives.
class StdoutToFile {
public:
    explicit StdoutToFile(const std::string& path);
    ~StdoutToFile();
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

private:
    int saved_;
};

// In a death test's child: standard output goes to the file and is never given back.
void stdoutToFileForGood(const std::string& path);

}  // namespace testenv
