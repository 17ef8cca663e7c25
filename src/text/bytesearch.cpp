// The byte search. In a word, (x - ones) & ~x & highBits marks the zero bytes of x; the
// lowest mark is always a real zero byte (a borrow only runs upwards, past it), so x is the
// word XOR the value looked for and the lowest mark of either value gives the answer.
// The steps are written out in the loops, without helpers.
#include "text/bytesearch.h"

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lowest mark is the first byte");

constexpr uint64_t ones = 0x0101010101010101ull;
constexpr uint64_t highBits = ones * 0x80;

#if defined(__SSE2__)
using Bytes16 = char __attribute__((vector_size(16)));
#endif

// The search with either = a for a single value.
uint32_t search(const char* chars, uint32_t count, char a, char b) {
    uint32_t i = 0;
#if defined(__SSE2__)
    const Bytes16 as = Bytes16{} + a;
    const Bytes16 bs = Bytes16{} + b;
    for (; count - i >= 16; i += 16) {
        Bytes16 chunk;
        __builtin_memcpy(&chunk, chars + i, 16);
        const uint32_t marks = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((chunk == as) | (chunk == bs)));
        if (marks != 0) return i + static_cast<uint32_t>(__builtin_ctz(marks));
    }
#endif
    const uint64_t aa = ones * static_cast<uint8_t>(a);
    const uint64_t bb = ones * static_cast<uint8_t>(b);
    for (; count - i >= 8; i += 8) {
        uint64_t word;
        __builtin_memcpy(&word, chars + i, 8);
        const uint64_t xa = word ^ aa;
        const uint64_t xb = word ^ bb;
        const uint64_t marks = (((xa - ones) & ~xa) | ((xb - ones) & ~xb)) & highBits;
        if (marks != 0) return i + static_cast<uint32_t>(__builtin_ctzll(marks)) / 8;
    }
    while (i < count && chars[i] != a && chars[i] != b) ++i;
    return i;
}

}  // namespace

uint32_t findByte(const char* chars, uint32_t count, char a) { return search(chars, count, a, a); }

uint32_t findEitherByte(const char* chars, uint32_t count, char a, char b) { return search(chars, count, a, b); }
