// Console: the only writer of standard output. No platform code beyond that one service;
// independent of the pending I/O status of the file layer.
#include "console/console.h"

#include "platform/platform.h"
#include "runtime/runerror.h"

namespace Console {

namespace {
constexpr uint8_t fatalExitCode = 255;
}

bool write(const char* bytes, uint32_t count) { return platform::writeStandardOutput(bytes, count); }

void writeLine(const ShortText& text) {
    // One call for the text and its line end, so nothing can come between them.
    char line[ShortText::maxLength + 2];
    const uint32_t n = text.length();
    __builtin_memcpy(line, text.chars(), n);
    line[n] = '\r';
    line[n + 1] = '\n';
    write(line, n + 2);
}

void warning(const ShortText& text) { writeLine(ShortText("Warning: ") + text); }

void fatal(const ShortText& text) {
    writeLine(ShortText("Fatal: ") + text);
    writeLine(ShortText());
    rt::halt(fatalExitCode);
}

void failWithCode(const ShortText& text, uint8_t exitCode) {
    writeLine(text);
    writeLine(ShortText());
    rt::halt(exitCode);
}

}  // namespace Console
