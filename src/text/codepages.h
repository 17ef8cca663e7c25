// The character sets a sysop's lists come in, and their way into code page 866, the set the
// run and the tosser keep: the code points of the three 8-bit sets, and 866's byte of a code
// point. Freestanding; the tables are in codepages.cpp, the one place that holds them.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

enum class Encoding : uint8_t { ascii, cp866, koi8r, cp1251, utf8, utf16le, utf16be };

// "ASCII", "CP866", "KOI8-R", "Windows-1251", "UTF-8", "UTF-16LE", "UTF-16BE".
const char* encodingName(Encoding encoding);
// The name a sysop gives after --from, in any case: the names above and the usual others
// (866, IBM866, KOI8, 1251, CP1251, UTF8, UTF-16 for either byte order with its mark).
bool encodingOfName(const ShortText& name, Encoding& encoding);

// The code point of byte 80h-FFh of an 8-bit set (cp866, koi8r, cp1251); 0 for a byte the set
// leaves undefined (98h of Windows-1251).
uint16_t codePointOf(Encoding eightBit, uint8_t byte);
// The code page 866 byte of a code point, 0 when 866 has none (code points below 80h are
// their own byte, 0 included: callers ask only for code points of 80h and more).
uint8_t cp866Of(uint32_t codePoint);

// The UTF-8 form of a code page 866 byte of 80h or more: up to 3 bytes, gives the count.
uint32_t utf8Of866(uint8_t code, char (&out)[3]);

// Letters of the Russian alphabet in alphabetical order (0 for А/а ... 31 for Я/я, with Ё/ё
// counted as Е/е), or -1 for a code point that is none of them.
int32_t russianLetterOf(uint16_t codePoint);
