// Two packed forms met in more than one layer, each written once here: numbers kept
// little-endian, as fastecho.cfg and DOS keep them, and the DOS date and time of a time stamp,
// as every build's platform part hands it over. Freestanding; no platform code.
#pragma once

#include <cstdint>

namespace packing {

// The number in the width bytes (1 to 4) from bytes on, lowest first.
constexpr uint32_t littleEndian(const uint8_t* bytes, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = width; i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

// A stamp's fields; packing keeps years 1980-2107 and even seconds (an odd one is taken down)
// and masks nothing, so a field past its range shows as such when it is unpacked and checked.
struct Stamp {
    uint32_t year, month, day, hour, minute, second;
};

// The date in the upper 16 bits (day in bits 0-4, month 5-8, years since 1980 9-15), the time
// in the lower (two-second steps 0-4, minute 5-10, hour 11-15).
constexpr uint32_t packStamp(const Stamp& s) {
    const uint32_t date = (s.year - 1980) << 9 | s.month << 5 | s.day;
    const uint32_t time = s.hour << 11 | s.minute << 5 | s.second / 2;
    return date << 16 | time;
}

constexpr Stamp unpackStamp(uint32_t packed) {
    return {1980 + (packed >> 25), packed >> 21 & 15, packed >> 16 & 31,
            packed >> 11 & 31,     packed >> 5 & 63,  (packed & 31) * 2};
}

}  // namespace packing
