// Console: the only writer of standard output, for every program. Raw bytes, CR LF, each line
// handed on at once.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

namespace Console {

// Bytes as they are, in one call; false when the platform could not write them.
bool write(const char* bytes, uint32_t count);
void writeLine(const ShortText& text);
void warning(const ShortText& text);
[[noreturn]] void fatal(const ShortText& text);
[[noreturn]] void failWithCode(const ShortText& text, uint8_t exitCode);

}  // namespace Console
