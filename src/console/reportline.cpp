// Report lines and their way to standard output, through the console.
#include "console/reportline.h"

#include "console/console.h"
#include "runtime/memory.h"
#include "text/codepages.h"

namespace report {
namespace {

// Shared by all lines and looked at while text is added, not when a line is emitted: it must be
// set before the first line is built.
constinit bool utf8Console = false;

constexpr char hexDigits[] = "0123456789ABCDEF";

}  // namespace

// The two bytes beyond capacity let emit put CR LF behind even a full line.
Line::Line() : chars_(static_cast<char*>(mem::allocate(capacity + 2))) {}

Line::~Line() { mem::release(chars_); }

Line::Line(const Line& other) : Line() { *this = other; }

// Needs no new memory, because every line's buffer has the same size.
Line& Line::operator=(const Line& other) {
    if (this == &other) return *this;
    __builtin_memcpy(chars_, other.chars_, other.length_);
    length_ = other.length_;
    return *this;
}

// What goes beyond 1024 characters is dropped without a sign, so an overlong line comes out cut.
void Line::put(char c) {
    if (length_ < capacity) chars_[length_++] = c;
}

Line& Line::add(const char* words) {
    while (*words != 0) put(*words++);
    return *this;
}

Line& Line::text(const ShortText& text) { return this->text(text.chars(), text.length()); }

Line& Line::text(const char* chars, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const auto code = static_cast<uint8_t>(chars[i]);
        if (code == '\r') {
            add("<CR>");
        } else if (code == '\n') {
            add("<LF>");
        } else if (code == '\t') {
            add("<TAB>");
        } else if (code < 0x20 || code == 0x7F) {
            // Two hex digits, high half first: 1Bh gives 1 and 11, shown as <1B>.
            put('<');
            put(hexDigits[code >> 4]);
            put(hexDigits[code & 15]);
            put('>');
        } else if (code >= 0x80 && utf8Console) {
            char bytes[3];
            const uint32_t n = utf8Of866(code, bytes);
            for (uint32_t k = 0; k < n; ++k) put(bytes[k]);
        } else {
            put(static_cast<char>(code));
        }
    }
    return *this;
}

Line& Line::raw(const char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) put(bytes[i]);
    return *this;
}

Line& Line::quoted(const ShortText& text) {
    put('"');
    this->text(text);
    put('"');
    return *this;
}

// Digits come out last one first and are put in reverse: 305 is stored as 5, 0, 3. Twenty places
// hold the largest 64-bit value, and the loop runs once even for 0, which prints as "0".
Line& Line::number(uint64_t value) {
    char digits[20];
    uint32_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) put(digits[--n]);
    return *this;
}

void setUtf8Console(bool utf8) { utf8Console = utf8; }

// The line end is written behind length_, which stays as it was, so the line can be added to or
// emitted again.
void emit(Line& line) {
    // One call for the line and its end, as the run's console lines go out.
    line.chars_[line.length_] = '\r';
    line.chars_[line.length_ + 1] = '\n';
    Console::write(line.chars_, line.length_ + 2);
}

void emit(const char* words) {
    Line line;
    emit(line.add(words));
}

}  // namespace report
