// Text, number and date helpers over ShortText. No platform code beyond the local clock.
#pragma once

#include <cstdint>

#include "runtime/charset.h"
#include "runtime/heaptext.h"
#include "runtime/memory.h"
#include "runtime/shorttext.h"

constexpr CharSet BlankChars("\t ");

ShortText intToText(int32_t value);
ShortText intToGroupedText(int32_t value);
ShortText twoDigitText(int32_t value);
ShortText hexWordText(uint16_t value);
ShortText hexLongText(uint32_t value);
ShortText padLeft(const ShortText& text, char fill, int32_t width);

char upcaseChar(char c);
ShortText upcaseText(const ShortText& text);
void upcaseInPlace(ShortText& text);
// The count characters of from, upper-cased, into to (which may be from).
void upcaseCopy(const char* from, uint32_t count, char* to);

ShortText trimLeftChars(const ShortText& text, const CharSet& set);
ShortText trimRightChars(const ShortText& text, const CharSet& set);
ShortText trimChars(const ShortText& text, const CharSet& set);
ShortText trimLeftBlanks(const ShortText& text);
void trimBlanks(ShortText& text);

int32_t wordStart(const ShortText& text, const CharSet& delimiters, int32_t k);  // 1-based, 0 if none
ShortText extractWord(const ShortText& text, const CharSet& delimiters, int32_t k);
ShortText textAfterDelimiters(const ShortText& text, const CharSet& delimiters, int32_t n);
ShortText textAfterBlanks(const ShortText& text, int32_t n);

// At most maxCount characters are looked at; the text ends at the first NUL before that.
ShortText textFromZeroTerminated(const char* chars, uint32_t maxCount = 0xFFFFFFFFu);
ShortText heapTextValue(const HeapText& text);
void setHeapText(HeapText& variable, const ShortText& text);

namespace platform {
struct LocalDateTime;
}

// "dd Mon yy hh:mm:ss" of one reading of the local clock, or of the reading given.
ShortText dateTimeText();
ShortText dateTimeText(const platform::LocalDateTime& now);
int32_t shortYear(int32_t year);
