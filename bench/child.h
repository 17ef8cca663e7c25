// A timed run of a child process, as the bench measures every program: the wall time from its
// start to its end, its processor time and its peak memory. Host code.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Outcome {
    double seconds = 0;
    double userSeconds = 0;    // processor time in the program
    double systemSeconds = 0;  // and in the kernel on its behalf
    long peakKiB = 0;
    int status = 0;  // as from wait4
};

// Runs argv in directory with standard output into outputFile, which must exist ("/dev/null").
Outcome runChild(const std::vector<std::string>& argv, const std::string& directory, const std::string& outputFile);

}  // namespace bench
