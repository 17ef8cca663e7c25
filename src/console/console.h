// Console: the only writers of standard output. Raw bytes, CR LF, each line handed on at once.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

namespace Console {

void writeLine(const ShortText& text);
void warning(const ShortText& text);
[[noreturn]] void fatal(const ShortText& text);
[[noreturn]] void failWithCode(const ShortText& text, uint8_t exitCode);

}  // namespace Console
