// A timed run of a child process. Host code.
#include "child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

// Seconds on the monotonic clock, so setting the system time during a run cannot distort it; only
// the difference between two calls has meaning.
double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

// Throws when the output file, fork or wait fails. A child that cannot start shows only in the
// status, as exit code 125, 126 or 127, so callers must check it.
Outcome runChild(const std::vector<std::string>& argv, const std::string& directory, const std::string& outputFile) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    // Opened before the child's chdir, so a relative path counts from the caller's directory;
    // without O_CREAT the file must exist.
    const int output = ::open(outputFile.c_str(), O_WRONLY);
    if (output < 0) throw std::runtime_error("cannot open " + outputFile + ": " + std::strerror(errno));
    Outcome outcome;
    const double start = now();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        // The copy of this process made by fork would otherwise count in the child's peak.
        const int clear = ::open("/proc/self/clear_refs", O_WRONLY);
        if (clear >= 0) {
            // Writing 5 resets the peak resident size to the current one.
            if (::write(clear, "5", 1) != 1) ::_exit(125);
            ::close(clear);
        }
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::dup2(output, 1);
        ::close(output);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    rusage usage{};
    // wait4 gives this child's own usage, where RUSAGE_CHILDREN would add up earlier runs.
    if (::wait4(child, &outcome.status, 0, &usage) != child)
        throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    outcome.seconds = now() - start;
    // Linux counts ru_maxrss in KiB.
    outcome.peakKiB = usage.ru_maxrss;
    outcome.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    outcome.systemSeconds =
        static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    ::close(output);
    return outcome;
}

}  // namespace bench
