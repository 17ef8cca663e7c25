// CharSet: a set of 8-bit character codes, 256 possible members.
// Language support layer: freestanding.
#pragma once

#include <cstdint>

class CharSet {
public:
    constexpr CharSet() : bits_{} {}
    // The members are the characters of a zero-terminated text.
    constexpr explicit CharSet(const char* members) : bits_{} {
        for (; *members != 0; ++members) add(static_cast<uint8_t>(*members));
    }
    constexpr void add(uint8_t code) { bits_[code >> 5] |= 1u << (code & 31); }
    constexpr bool contains(char c) const {
        const uint8_t code = static_cast<uint8_t>(c);
        return (bits_[code >> 5] >> (code & 31)) & 1u;
    }

private:
    uint32_t bits_[8];
};
