// The program on the host: its own path, named on the drive that holds it, and the process
// set-up main makes before the program starts. Host code.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"

namespace hostfs {

void prepareProcess() { signal(SIGPIPE, SIG_IGN); }

// The program lies on the mapped drive whose host directory holds it, the longest such
// directory when several do, else on Z:, as Wine names a file by the drive that holds it.
Outcome programPath(std::string& result) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return outcomeOfErrno(errno);
    const std::string host(buffer, static_cast<size_t>(n));
    char drive = 'Z';
    size_t rootLength = 0;  // of the host directory behind the drive's root, "/" counting 0
    for (char letter = 'A'; letter < 'Z'; ++letter) {
        std::string root;
        if (detail::driveRoot(letter, root) != Outcome::ok) continue;
        // The executable's path has its links resolved; the mapping may name one.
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
