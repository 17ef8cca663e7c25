// Text, number and date helpers over ShortText. No platform code beyond the local clock.
#include "text/text.h"

#include "platform/platform.h"
#include "runtime/runerror.h"

namespace {

// Turns numbers, dates and character runs into ShortText values and upper-cases, trims, pads or
// splits the texts it is given. Upper-casing goes through one 256-entry table built at compile
// time. Trimming and word splitting take their delimiter set from the caller, and the blank
// variants pass BlankChars. The date stamp is put together from the number helpers, and nothing is
// kept from one call to the next.
constexpr char hexDigits[] = "0123456789ABCDEF";

// Code page 866: Latin a-z, Cyrillic a-pe (160-175), er-ya (224-239) and io (241).
struct UpcaseTable {
    char map[256];
    constexpr UpcaseTable() : map{} {
        for (int c = 0; c < 256; ++c) {
            // A byte outside the ranges below maps to itself, so digits, signs and capitals pass
            // unchanged. Byte 224 becomes 144, since the second run of small Cyrillic letters lies
            // 80 above its capitals and not 32.
            int upper = c;
            if (c >= 97 && c <= 122) upper = c - 32;
            else if (c >= 160 && c <= 175) upper = c - 32;
            else if (c >= 224 && c <= 239) upper = c - 80;
            else if (c == 241) upper = 240;
            map[c] = static_cast<char>(static_cast<uint8_t>(upper));
        }
    }
};
constexpr UpcaseTable upcaseTable;

// Index 0 stands for a month the clock should never give, so a bad value cannot read outside.
constexpr char monthNames[13][4] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// char may be signed: without the cast a byte from 128 up would index in front of the table.
inline char upcased(char c) { return upcaseTable.map[static_cast<uint8_t>(c)]; }

}  // namespace

ShortText intToText(int32_t value) {
    char digits[12];
    return ShortText(digits, rt::formatDecimal(digits, value));
}

// For 1234567 the length is 7, so p starts at 5 and gives 1234,567, then p = 2 gives 1,234,567.
// Working from the right keeps the positions still to come valid, as each comma lands behind them.
ShortText intToGroupedText(int32_t value) {
    ShortText text = intToText(value);
    // p is 1-based: a comma goes in front of the character at p, every third place from the right.
    for (int32_t p = static_cast<int32_t>(text.length()) - 2; p > 1; p -= 3) {
        const ShortText tail = text.slice(static_cast<uint32_t>(p - 1), ShortText::maxLength);
        text.truncate(static_cast<uint32_t>(p - 1));
        text += ',';
        text += tail;
    }
    // The minus sign counts as a place above: -123456 comes out as -,123,456, and the comma behind
    // the sign is taken out here.
    if (text[0] == '-')
        while (text.length() > 1 && text[1] == ',') text.erase(1, 1);
    return text;
}

ShortText twoDigitText(int32_t value) {
    ShortText text = intToText(value);
    if (text.length() == 1) return ShortText("0") + text;
    // Longer numbers keep their first two characters, so 123 gives 12; -5 already has two and
    // stays.
    text.truncate(2);
    return text;
}

ShortText hexWordText(uint16_t value) {
    char digits[4];
    // The shifts run 12, 8, 4, 0, so the highest digit comes first and leading zeros stay: 26
    // gives 001A.
    for (int i = 0; i < 4; ++i) digits[i] = hexDigits[(value >> (12 - 4 * i)) & 15];
    return ShortText(digits, 4);
}

ShortText hexLongText(uint32_t value) {
    return hexWordText(static_cast<uint16_t>(value >> 16)) + hexWordText(static_cast<uint16_t>(value & 0xFFFFu));
}

ShortText padLeft(const ShortText& text, char fill, int32_t width) {
    // The width is cut to what a ShortText can hold before anything is written, as the fill below
    // goes straight into the buffer.
    if (width > static_cast<int32_t>(ShortText::maxLength)) width = static_cast<int32_t>(ShortText::maxLength);
    // A text as wide as asked or wider comes back whole, never shortened; a zero or negative width
    // ends here too.
    if (width <= static_cast<int32_t>(text.length())) return text;
    const uint32_t fillCount = static_cast<uint32_t>(width) - text.length();
    ShortText result;
    __builtin_memset(result.data(), fill, fillCount);
    __builtin_memcpy(result.data() + fillCount, text.chars(), text.length());
    result.setLength(static_cast<uint32_t>(width));
    return result;
}

char upcaseChar(char c) { return upcased(c); }

ShortText upcaseText(const ShortText& text) {
    ShortText result;
    upcaseCopy(text.chars(), text.length(), result.data());
    result.setLength(text.length());
    return result;
}

// The table is read in the loop itself, not through upcased.
void upcaseCopy(const char* from, uint32_t count, char* to) {
    // Each byte is read before the same position is written, which is what lets upcaseInPlace pass
    // one buffer as both from and to.
    for (uint32_t i = 0; i < count; ++i) to[i] = upcaseTable.map[static_cast<uint8_t>(from[i])];
}

void upcaseInPlace(ShortText& text) { upcaseCopy(text.chars(), text.length(), text.data()); }

ShortText trimLeftChars(const ShortText& text, const CharSet& set) {
    uint32_t start = 0;
    while (start < text.length() && set.contains(text[start])) ++start;
    return text.slice(start, ShortText::maxLength);
}

ShortText trimRightChars(const ShortText& text, const CharSet& set) {
    uint32_t end = text.length();
    while (end > 0 && set.contains(text[end - 1])) --end;
    return text.slice(0, end);
}

ShortText trimChars(const ShortText& text, const CharSet& set) {
    return trimRightChars(trimLeftChars(text, set), set);
}

ShortText trimLeftBlanks(const ShortText& text) { return trimLeftChars(text, BlankChars); }

void trimBlanks(ShortText& text) { text = trimChars(text, BlankChars); }

// A run of delimiters counts as one, and those in front of the first word are skipped: two blanks
// and then "ab cd" give 6 for k = 2. With k zero or negative no word matches and the result is 0.
int32_t wordStart(const ShortText& text, const CharSet& delimiters, int32_t k) {
    const uint32_t n = text.length();
    const char* c = text.chars();
    uint32_t i = 0;  // 0-based here; the result is 1-based
    int32_t count = 0;
    while (i < n && count != k) {
        while (i < n && delimiters.contains(c[i])) ++i;
        if (i >= n) break;
        ++count;
        if (count == k) return static_cast<int32_t>(i + 1);
        while (i < n && !delimiters.contains(c[i])) ++i;
    }
    return 0;
}

ShortText extractWord(const ShortText& text, const CharSet& delimiters, int32_t k) {
    const int32_t start = wordStart(text, delimiters, k);
    // Without this return, start - 1 would wrap to a huge unsigned offset.
    if (start == 0) return ShortText();
    const uint32_t first = static_cast<uint32_t>(start - 1);
    uint32_t end = first;
    while (end < text.length() && !delimiters.contains(text[end])) ++end;
    return ShortText(text.chars() + first, end - first);
}

// Unlike wordStart, this counts each delimiter by itself: after one blank of "a", two blanks, "b",
// the rest still begins with a blank. With n zero or less the whole text comes back.
ShortText textAfterDelimiters(const ShortText& text, const CharSet& delimiters, int32_t n) {
    uint32_t i = 0;
    int32_t counted = 0;
    while (counted < n && i < text.length()) {
        if (delimiters.contains(text[i])) ++counted;
        ++i;
    }
    // Fewer than n delimiters give an empty text, not the part scanned so far.
    if (counted < n) return ShortText();
    return text.slice(i, ShortText::maxLength);
}

ShortText textAfterBlanks(const ShortText& text, int32_t n) { return textAfterDelimiters(text, BlankChars, n); }

ShortText textFromZeroTerminated(const char* chars, uint32_t maxCount) {
    if (chars == nullptr) return ShortText();
    uint32_t n = 0;
    while (n < ShortText::maxLength && n < maxCount && chars[n] != 0) ++n;
    return ShortText(chars, n);
}

ShortText heapTextValue(const HeapText& text) { return text.value(); }

void setHeapText(HeapText& variable, const ShortText& text) { variable.set(text); }

namespace {

// twoDigitText appended in place, with no text made for it: every log line asks the clock.
void appendTwoDigits(ShortText& text, int32_t value) {
    // The two-digit arithmetic below holds only for 0 to 99; other values take the slower way and
    // get the same text as twoDigitText gives.
    if (value < 0 || value > 99) {
        text += twoDigitText(value);
        return;
    }
    const char digits[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    text.append(digits, 2);
}

}  // namespace

ShortText dateTimeText() { return dateTimeText(platform::localDateTime()); }

ShortText dateTimeText(const platform::LocalDateTime& now) {
    // A month above 12 takes entry 0 as well, and each entry has three letters, so the append of 3
    // below fits them all.
    const char* month = monthNames[now.month <= 12 ? now.month : 0];
    ShortText text;
    appendTwoDigits(text, now.day);
    text += ' ';
    text.append(month, 3);
    text += ' ';
    appendTwoDigits(text, shortYear(now.year));
    text += ' ';
    appendTwoDigits(text, now.hour);
    text += ':';
    appendTwoDigits(text, now.minute);
    text += ':';
    appendTwoDigits(text, now.second);
    return text;
}

// 1999 gives 99 and 2005 gives 5, which dateTimeText then writes as 05.
int32_t shortYear(int32_t year) { return year < 2000 ? year - 1900 : year - 2000; }
