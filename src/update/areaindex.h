// AreaIndex: the area names of the loaded list, hashed once, so that matching an echolist tag
// costs the same with 65535 areas as with ten. Memory comes from the program's own heap.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "runtime/itemlist.h"
#include "runtime/shorttext.h"
#include "text/bytesearch.h"
#include "text/text.h"

namespace areahash {

// The hash goes sixteen bytes a step over the text, the last step's bytes behind the text as
// zeros: a tag's hash is made in the pass that upper-cases it, and an area's name gets the
// same hash as the tag that equals it.
inline uint64_t mixed(uint64_t hash, uint64_t low, uint64_t high) {
    return ((hash ^ low) * 0x9E3779B97F4A7C15ull ^ high) * 0xC2B2AE3D27D4EB4Full;
}

inline uint32_t finished(uint64_t hash, uint32_t count) {
    hash = (hash ^ count) * 0xFF51AFD7ED558CCDull;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// The hash of count characters as they stand; no byte is read past count.
uint32_t of(const char* chars, uint32_t count);

#if defined(__SSE2__)
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Chars16 = char __attribute__((vector_size(16)));
using Words16 = uint64_t __attribute__((vector_size(16)));

// From keep + 16 - n: n bytes of 0xFF, then zeros.
alignas(16) constexpr uint8_t keep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
#endif

// The hash of the tag that starts at chars and runs to its first comma or to end, made in the
// one pass that upper-cases it into tag, which has room for 16 bytes more than a line holds;
// its length goes to length. The bytes up to readable (not before end) may be read. Inline,
// so that a scan keeps its constants across the lines; the steps are written out, as
// velkor-dpmi checks its stack on entry to every routine, inlined ones too.
inline uint32_t ofTag(const char* chars, const char* end, const char* readable, char* tag, uint32_t& length) {
#if defined(__SSE2__)
    // Each step: the bytes, where a comma or the end stops the tag, the bytes upper-cased
    // (code page 866: a-z and Cyrillic a-pe less 32, er-ya less 80, io less 1), stored and
    // hashed. Steps without a byte from 128 up leave the Cyrillic letters out.
    uint64_t hash = 0;
    for (uint32_t at = 0;; at += 16) {
        const uint32_t left = static_cast<uint32_t>(end - chars) - at;
        Bytes16 bytes;
        if (chars + at + 16 <= readable) {
            __builtin_memcpy(&bytes, chars + at, 16);
        } else {
            bytes = Bytes16{};
            __builtin_memcpy(&bytes, chars + at, left);  // near the end of the buffer: left < 16
        }
        uint32_t stops = static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(bytes == ',')));
        if (left < 16) stops |= 1u << left;
        Bytes16 less = reinterpret_cast<Bytes16>(bytes - 'a' < 26) & 32;
        if (__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(bytes)) != 0)
            less |= (reinterpret_cast<Bytes16>(bytes - 0xA0 < 16) & 32) | (reinterpret_cast<Bytes16>(bytes - 0xE0 < 16) & 80) |
                    (reinterpret_cast<Bytes16>(bytes == 0xF1) & 1);
        bytes -= less;
        if (stops != 0) {
            const uint32_t n = static_cast<uint32_t>(__builtin_ctz(stops));
            Bytes16 kept;
            __builtin_memcpy(&kept, keep + 16 - n, 16);
            bytes &= kept;
            __builtin_memcpy(tag + at, &bytes, 16);
            length = at + n;
            const Words16 words = reinterpret_cast<Words16>(bytes);
            return finished(mixed(hash, words[0], words[1]), length);
        }
        __builtin_memcpy(tag + at, &bytes, 16);
        const Words16 words = reinterpret_cast<Words16>(bytes);
        hash = mixed(hash, words[0], words[1]);
    }
#else
    (void)readable;
    length = findByte(chars, static_cast<uint32_t>(end - chars), ',');
    upcaseCopy(chars, length, tag);
    return of(tag, length);
#endif
}

}  // namespace areahash

class AreaIndex {
public:
    // The index reads the names through the list: while it is in use, the list and its
    // entries must stay as they are.
    explicit AreaIndex(const ItemList<AreaEntry>& areas);
    ~AreaIndex();
    AreaIndex(const AreaIndex&) = delete;
    AreaIndex& operator=(const AreaIndex&) = delete;

    // A look-up in three steps, so that a scan can start many of them before it needs their
    // answers: each step asks for the memory that the next one reads.
    struct Lookup {
        uint32_t hash = 0;
        uint32_t slot = 0;  // after advance: the first slot that may hold the name, or noSlot
        // After advance: no area has the name.
        bool missed() const { return slot == noSlot; }
    };
    // The first step, with the hash of the characters to look for (areahash).
    Lookup begin(uint32_t hash) const {
        Lookup lookup;
        lookup.hash = hash;
        lookup.slot = hash & mask_;
        __builtin_prefetch(&filter_[filterBit(hash) / 64]);
        __builtin_prefetch(&slots_[lookup.slot]);
        return lookup;
    }
    void advance(Lookup& lookup) const {
        const uint32_t bit = filterBit(lookup.hash);
        if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) {
            lookup.slot = noSlot;
            return;
        }
        uint32_t slot = lookup.slot;
        while (slots_[slot].index != freeSlot && slots_[slot].hash != lookup.hash) slot = (slot + 1) & mask_;
        if (slots_[slot].index == freeSlot) {
            lookup.slot = noSlot;
            return;
        }
        lookup.slot = slot;
        __builtin_prefetch(&areas_.at(slots_[slot].index));
    }
    // The first area in file order whose name equals the characters byte for byte, or -1.
    int32_t finish(const Lookup& lookup, const char* chars, uint32_t count) const;

    // All three steps at once.
    int32_t find(const ShortText& name) const;

private:
    static constexpr uint32_t noSlot = 0xFFFFFFFFu;

    // The name's hash beside its area, so that a probe past another name rarely has to look
    // at that name.
    struct Slot {
        uint32_t hash;
        int32_t index;  // of the area in the list, or freeSlot
    };
    static constexpr int32_t freeSlot = -1;

    const ItemList<AreaEntry>& areas_;

    uint32_t filterBit(uint32_t hash) const { return (hash * 0x9E3779B1u) >> filterShift_; }

    Slot* slots_ = nullptr;
    uint32_t mask_ = 0;  // slot count minus 1; the count is a power of two
    // One bit per hash value class, 16 bits per area: most echolist tags name no area, and
    // this small table turns nearly all of them away.
    uint64_t* filter_ = nullptr;
    uint32_t filterShift_ = 0;
};
