// What velkor-w32 learns of the session it was started in: the command line's arguments and
// whether the console takes UTF-8. kernel32 calls only.
#include "platform/platform.h"
#include "platform/w32/kernel32.h"

namespace platform {

void commandArguments(char* result, size_t resultSize) {
    if (resultSize == 0) return;
    result[0] = 0;
    const char* line = win32::GetCommandLineA();
    if (line == nullptr) return;
    // The program's name comes first, in double quotes when it holds a blank.
    if (*line == '"') {
        ++line;
        while (*line != 0 && *line != '"') ++line;
        if (*line == '"') ++line;
    } else {
        while (*line != 0 && *line != ' ' && *line != '\t') ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    size_t n = 0;
    while (line[n] != 0 && n + 1 < resultSize) {
        result[n] = line[n];
        ++n;
    }
    result[n] = 0;
}

bool consoleShowsUtf8() { return win32::GetConsoleOutputCP() == win32::CP_UTF8; }

}  // namespace platform
