// HeapText: an owning pointer to a heap copy of a ShortText; null stands for the empty text,
// which is never stored. The copy holds only the characters it needs. A HeapText may instead
// borrow its characters from a block another owner keeps for longer (the area list keeps the
// texts of all its records in a few large blocks): the borrowed text is never freed by it, and
// setting the HeapText anew makes a copy of its own as always.
// Language support layer: freestanding.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

class HeapText {
public:
    HeapText() = default;
    explicit HeapText(const ShortText& text) { set(text); }
    ~HeapText() { clear(); }
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    HeapText(HeapText&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }

    bool isNull() const { return bits_ == 0; }
    ShortText value() const;
    uint32_t length() const { return bits_ == 0 ? 0 : block()[0]; }
    const char* chars() const { return bits_ == 0 ? "" : reinterpret_cast<const char*>(block() + 1); }
    bool equals(const char* chars, uint32_t count) const;

    void set(const ShortText& text) { set(text.chars(), text.length()); }  // frees the old copy first
    void set(const char* chars, uint32_t count);  // at most 255 of the characters
    // Borrows the text at lengthThenChars (a length byte, 1 to 255, then the characters), which
    // must lie at an even address and outlive this HeapText or its next set or clear.
    void borrow(const uint8_t* lengthThenChars);
    void clear();

private:
    // The block's address; the lowest bit set for a borrowed text. A heap block is aligned to
    // 16 bytes, so that bit is free.
    static constexpr uintptr_t borrowedBit = 1;
    const uint8_t* block() const { return reinterpret_cast<const uint8_t*>(bits_ & ~borrowedBit); }

    uintptr_t bits_ = 0;
};
