// The report lines of velkor-check and their way to standard output. No platform code beyond
// writeStandardOutput.
#include "check/report.h"

#include "platform/platform.h"
#include "runtime/memory.h"

namespace check {
namespace {

constinit bool utf8Console = false;

// Code points of 80h-FFh in code page 866.
constexpr uint16_t cp866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr char hexDigits[] = "0123456789ABCDEF";

}  // namespace

// Only for codes of 80h and up: the mask drops the top bit, so a lower code would be looked up as
// the one 80h above it. The return value says how many bytes of out were set.
uint32_t utf8Of866(uint8_t code, char (&out)[3]) {
    const uint16_t point = cp866[code & 0x7F];
    // The table's lowest point is A0h, so a one-byte form is never needed. Code 80h is point 0410h
    // and gives D0 90.
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    // Code B0h is point 2591h and gives E2 96 91. No entry needs a fourth byte.
    out[0] = static_cast<char>(0xE0 | (point >> 12));
    out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (point & 0x3F));
    return 3;
}

// The two extra bytes are for the CR LF that emit puts in. No ending zero is stored, so readers of
// chars() must go by length().
Line::Line() : chars_(static_cast<char*>(mem::allocate(capacity + 2))) {}

Line::~Line() { mem::release(chars_); }

// Gets a buffer of its own first and then copies into it; a shared pointer would be released
// twice.
Line::Line(const Line& other) : Line() { *this = other; }

// All buffers have the same size, so the copy fits without a new allocation.
Line& Line::operator=(const Line& other) {
    if (this == &other) return *this;
    __builtin_memcpy(chars_, other.chars_, other.length_);
    length_ = other.length_;
    return *this;
}

// Characters past the capacity are dropped silently, which keeps the line end's two bytes free.
// The limit counts stored bytes: a CR shown as <CR> takes four.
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
        // Without the unsigned cast, bytes of 80h and up could be negative where char is signed,
        // and would pass for control codes below.
        const auto code = static_cast<uint8_t>(chars[i]);
        if (code == '\r') {
            add("<CR>");
        } else if (code == '\n') {
            add("<LF>");
        } else if (code == '\t') {
            add("<TAB>");
        } else if (code < 0x20 || code == 0x7F) {
            // Two hex digits, high half first: 1Bh shows as <1B>.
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

// The largest 64-bit value has 20 digits, so the array suffices. Digits are stored last first and
// put out backwards; the loop runs at least once, so 0 shows as "0". Signed callers must pass no
// negative value.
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

// The line end is written behind the text without changing length_, so the line can be added to or
// emitted again afterwards.
void emit(Line& line) {
    // One call for the line and its end, as the run's console lines go out.
    line.chars_[line.length_] = '\r';
    line.chars_[line.length_ + 1] = '\n';
    platform::writeStandardOutput(line.chars_, line.length_ + 2);
}

void emit(const char* words) {
    Line line;
    emit(line.add(words));
}

Problems::~Problems() {
    while (first_ != nullptr) {
        // Read before the entry is destroyed, since the pointer goes with it.
        Entry* next = first_->next;
        mem::destroy(first_);
        first_ = next;
    }
}

// Keeps a copy, so callers may pass a line that lives only in their own block. The tail pointer
// appends in the order found without walking the list.
void Problems::add(const Line& line) {
    Entry* entry = mem::create<Entry>();
    entry->line = line;
    if (last_ == nullptr) {
        first_ = entry;
    } else {
        last_->next = entry;
    }
    last_ = entry;
    ++count_;
}

void Problems::emitAll() const {
    for (Entry* entry = first_; entry != nullptr; entry = entry->next) {
        Line line;
        // Uses raw because the entry's text was converted when it was built; text would take its
        // UTF-8 bytes for code page 866 and convert them again.
        line.add("  - ").raw(entry->line.chars(), entry->line.length());
        emit(line);
    }
}

}  // namespace check
