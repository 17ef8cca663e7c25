// Shared pieces of the fuzz targets: a private working directory, whole-file writes and reads,
// splitting one input into parts, and models of the two line readers' rules.
// Host code: libc, POSIX and std allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/shorttext.h"

namespace fuzz {

// Once per process: the heap in pass-through mode, standard output to /dev/null (the program's
// console lines would only slow the run), and a fresh directory under /tmp as the working
// directory, removed at exit. Relative names in the program then land in it.
void setUp();
const std::string& workDir();  // host form, no trailing "/"
std::string dosWorkDir();      // "Z:\tmp\..."

void writeFile(const std::string& relative, const std::string& bytes);
std::string readFile(const std::string& relative);
void removeFile(const std::string& relative);

// The input cut at every separator; at most maxParts parts (the last one keeps the rest).
std::vector<std::string> splitParts(const std::string& input, const std::string& separator, size_t maxParts);

std::string str(const ShortText& text);
ShortText shortText(const std::string& bytes);  // cut at 255

// Stops the process with a message on standard error, which libFuzzer reports as a crash with
// the input that caused it.
[[noreturn]] void fail(const std::string& what, const std::string& expected, const std::string& got);
#define FUZZ_CHECK_EQ(expected, got, what)                                            \
    do {                                                                              \
        if (!((expected) == (got))) ::fuzz::fail((what), ::fuzz::show(expected), ::fuzz::show(got)); \
    } while (0)
#define FUZZ_CHECK(condition, what)                                        \
    do {                                                                   \
        if (!(condition)) ::fuzz::fail((what), "true", "false: " #condition); \
    } while (0)

std::string show(const std::string& bytes);
std::string show(const ShortText& text);
std::string show(long long value);
std::string show(const std::vector<std::string>& lines);

// One line as a model of a reader's rules sees it: the bytes of its text as they stand in the
// input (before any cut), and the bytes that end it. Joined in order, the pieces give the input
// back up to where the reader stops.
struct LinePiece {
    std::string text;
    std::string end;
};
// Echolist rules: CR, LF, CR LF and LF CR end a line; the last line needs no end.
std::vector<LinePiece> echolistPieces(const std::string& input);
// Settings rules: CR or CR LF ends a line, LF is a character; the first Ctrl-Z ends the file,
// also inside the cut-off rest of a long line. stoppedAt is its position (or the input size).
std::vector<LinePiece> settingsPieces(const std::string& input, size_t& stoppedAt);

}  // namespace fuzz
