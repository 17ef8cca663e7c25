// ShortText: text of at most 255 8-bit characters with its length; every result is cut at 255.
// Language support layer: freestanding, no library code.
#pragma once

#include <cstdint>
#include <type_traits>

class ShortText {
public:
    static constexpr uint32_t maxLength = 255;

    // Constant-initializable, so a global ShortText needs no constructor at run time; at run
    // time only the terminator is written.
    constexpr ShortText() : length_(0) {
        if (std::is_constant_evaluated()) {
            for (char& c : chars_) c = 0;
        } else {
            chars_[0] = 0;
        }
    }
    ShortText(const char* zeroTerminated);  // NOLINT: literals convert on purpose
    ShortText(const char* chars, uint32_t count);
    static ShortText ofChar(char c) { return ShortText(&c, 1); }

    uint32_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    const char* chars() const { return chars_; }
    // Zero-terminated; an embedded NUL ends it early, as for any name handed to the platform.
    const char* cstr() const { return chars_; }
    char operator[](uint32_t index) const { return chars_[index]; }  // 0-based
    char* data() { return chars_; }

    ShortText& operator+=(const ShortText& other) { return append(other.chars_, other.length_); }
    ShortText& operator+=(char c) { return append(&c, 1); }
    ShortText& append(const char* chars, uint32_t count);

    // Keeps the first count characters (no effect when the text is shorter).
    void truncate(uint32_t count);
    // Removes count characters from 0-based position start.
    void erase(uint32_t start, uint32_t count);
    // Sets the length after data() was written; cut at 255.
    void setLength(uint32_t count) {
        length_ = static_cast<uint8_t>(count < maxLength ? count : maxLength);
        chars_[length_] = 0;
    }

    // Characters from 0-based position start, at most count of them.
    ShortText slice(uint32_t start, uint32_t count) const;

    bool operator==(const ShortText& other) const;
    bool operator!=(const ShortText& other) const { return !(*this == other); }

private:
    uint8_t length_;
    char chars_[maxLength + 1];  // chars_[length_] is always 0
};

ShortText operator+(const ShortText& left, const ShortText& right);
