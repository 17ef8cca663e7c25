// ShortText operations; every result is cut at 255 characters.
#include "runtime/shorttext.h"

// Builds and edits texts in a fixed buffer of 255 characters plus a terminator. Each operation
// clamps its count to the room or characters there are, then sets the length and the closing zero
// together, so that chars_[length_] stays 0.
ShortText::ShortText(const char* zeroTerminated) : length_(0) {
    uint32_t n = 0;
    while (n < maxLength && zeroTerminated[n] != 0) ++n;
    __builtin_memcpy(chars_, zeroTerminated, n);
    length_ = static_cast<uint8_t>(n);
    chars_[n] = 0;
}

ShortText::ShortText(const char* chars, uint32_t count) : length_(0) {
    const uint32_t n = count < maxLength ? count : maxLength;
    __builtin_memcpy(chars_, chars, n);
    length_ = static_cast<uint8_t>(n);
    chars_[n] = 0;
}

ShortText& ShortText::append(const char* chars, uint32_t count) {
    const uint32_t room = maxLength - length_;
    const uint32_t n = count < room ? count : room;
    // memmove, since the source may be this text's own buffer, as when a text is appended to
    // itself.
    __builtin_memmove(chars_ + length_, chars, n);
    length_ = static_cast<uint8_t>(length_ + n);
    chars_[length_] = 0;
    return *this;
}

void ShortText::truncate(uint32_t count) {
    if (count < length_) {
        length_ = static_cast<uint8_t>(count);
        chars_[count] = 0;
    }
}

void ShortText::erase(uint32_t start, uint32_t count) {
    if (start >= length_) return;
    // Compared with what is left rather than as start + count, which could wrap for a huge count.
    if (count > length_ - start) count = length_ - start;
    // Erasing 2 from position 1 of "abcdef" moves the 3 characters "def" down, giving "adef".
    __builtin_memmove(chars_ + start, chars_ + start + count, length_ - start - count);
    length_ = static_cast<uint8_t>(length_ - count);
    chars_[length_] = 0;
}

ShortText ShortText::slice(uint32_t start, uint32_t count) const {
    if (start >= length_) return ShortText();
    if (count > length_ - start) count = length_ - start;
    return ShortText(chars_ + start, count);
}

bool ShortText::operator==(const ShortText& other) const {
    // The stored length decides, so characters after an embedded NUL are compared too.
    return length_ == other.length_ && __builtin_memcmp(chars_, other.chars_, length_) == 0;
}

ShortText operator+(const ShortText& left, const ShortText& right) {
    ShortText result = left;
    result += right;
    return result;
}
