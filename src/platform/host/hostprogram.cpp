// The program on the host: its own path, named on the drive that holds it, and the process
// set-up main makes before the program starts. Host code.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"

namespace hostfs {

namespace {

std::string& startPath() {
    static std::string* path = new std::string;  // never destroyed: read up to the process's end
    return *path;
}

// The executable's host path: as it was started when that names it, else the kernel's.
bool hostProgramPath(std::string& host) {
    if (!startPath().empty()) {
        host = startPath();
        return true;
    }
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return false;
    host.assign(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace

void prepareProcess() { signal(SIGPIPE, SIG_IGN); }

// A name with a "/" is the path the shell ran (one without it was looked up on PATH, where the
// kernel's name serves). Its directory is resolved against the working directory at start, its
// last component kept as it is: a symbolic link in the fido tree names the program by the link,
// and the Velkor.cfg beside the link is read, as Wine names a program by the path that started it.
void rememberStartPath(const char* argv0) {
    startPath().clear();
    if (argv0 == nullptr) return;
    const std::string given(argv0);
    const size_t slash = given.rfind('/');
    if (slash == std::string::npos || slash + 1 == given.size()) return;
    const std::string directory = slash == 0 ? "/" : given.substr(0, slash);
    char resolved[PATH_MAX];
    if (realpath(directory.c_str(), resolved) == nullptr) return;
    std::string path = resolved;
    if (path != "/") path += '/';
    path += given.substr(slash + 1);
    if (access(path.c_str(), X_OK) != 0) return;  // not the file that runs: exec -a, say
    startPath() = path;
}

// The program lies on the mapped drive whose host directory holds it, the longest such
// directory when several do, else on Z:, as Wine names a file by the drive that holds it.
Outcome programPath(std::string& result) {
    std::string host;
    if (!hostProgramPath(host)) return outcomeOfErrno(errno);
    char drive = 'Z';
    size_t rootLength = 0;  // of the host directory behind the drive's root, "/" counting 0
    for (char letter = 'A'; letter < 'Z'; ++letter) {
        std::string root;
        if (detail::driveRoot(letter, root) != Outcome::ok) continue;
        // The program's directory has its links resolved; the mapping may name one.
        char resolved[PATH_MAX];
        if (realpath(root.c_str(), resolved) != nullptr) root = resolved;
        if (root == "/") root.clear();
        const bool holds = host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
                           host[root.size()] == '/';
        if (holds && (drive == 'Z' || root.size() > rootLength)) {
            drive = letter;
            rootLength = root.size();
        }
    }
    result = std::string(1, drive) + ":";
    for (size_t i = rootLength; i < host.size(); ++i) result += host[i] == '/' ? '\\' : host[i];
    return Outcome::ok;
}

}  // namespace hostfs
