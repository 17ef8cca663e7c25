// Standard output pointed at a file: dup2 over descriptor 1.
#include "support/stdoutfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace testenv {

StdoutToFile::StdoutToFile(const std::string& path) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    stdoutToFileForGood(path);
}

StdoutToFile::~StdoutToFile() {
    ::dup2(saved_, 1);
    ::close(saved_);
}

void stdoutToFileForGood(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
}

}  // namespace testenv
