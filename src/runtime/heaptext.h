// HeapText: an owning pointer to a heap copy of a ShortText; null stands for the empty text,
// which is never stored. The copy holds only the characters it needs.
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
    HeapText(HeapText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }

    bool isNull() const { return block_ == nullptr; }
    ShortText value() const;
    uint32_t length() const { return block_ == nullptr ? 0 : block_[0]; }
    const char* chars() const { return block_ == nullptr ? "" : reinterpret_cast<const char*>(block_ + 1); }
    bool equals(const char* chars, uint32_t count) const;

    void set(const ShortText& text) { set(text.chars(), text.length()); }  // frees the old copy first
    void set(const char* chars, uint32_t count);  // at most 255 of the characters
    void clear();

private:
    uint8_t* block_ = nullptr;  // length byte, then the characters
};
