// AreaIndex: open addressing with linear probing over a table at most half full, behind a
// one-bit filter.
#include "run/areaindex.h"

#include "runtime/memory.h"

namespace {

// Eight bytes a step, then the rest; never reads past count, as a HeapText holds no more.
uint32_t hashOf(const char* chars, uint32_t count) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ count;
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        uint64_t word;
        __builtin_memcpy(&word, chars + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    uint64_t tail = 0;
    for (; i < count; ++i) tail = (tail << 8) | static_cast<uint8_t>(chars[i]);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(hash ^ (hash >> 29));
}

constexpr uint32_t entryHead = 5;  // area and length

bool entryEquals(const char* entry, const char* chars, uint32_t count) {
    if (static_cast<uint8_t>(entry[4]) != count) return false;
    return count == 0 || __builtin_memcmp(entry + entryHead, chars, count) == 0;
}

int32_t entryArea(const char* entry) {
    int32_t area;
    __builtin_memcpy(&area, entry, 4);
    return area;
}

}  // namespace

AreaIndex::AreaIndex(const ItemList<AreaEntry>& areas) {
    const uint32_t count = static_cast<uint32_t>(areas.count());
    uint32_t slotCount = 16;
    uint32_t slotBits = 4;
    while (slotCount < count * 2) {
        slotCount *= 2;
        ++slotBits;
    }
    mask_ = slotCount - 1;
    slots_ = static_cast<Slot*>(mem::allocate(slotCount * sizeof(Slot)));
    for (uint32_t s = 0; s < slotCount; ++s) slots_[s] = Slot{0, 0};
    // 8 bits per slot, so 16 per area or more.
    filterShift_ = 32 - (slotBits + 3);
    const uint32_t filterWords = slotCount * 8 / 64 + 1;
    filter_ = static_cast<uint64_t*>(mem::allocate(filterWords * sizeof(uint64_t)));
    for (uint32_t w = 0; w < filterWords; ++w) filter_[w] = 0;

    // A name is shorter than its 190-byte record, so these sums stay far below 2^32 for any
    // list the heap could hold; past that the request fails as a heap overflow.
    uint64_t namesSize = 0;
    for (int32_t i = 0; i < areas.count(); ++i) namesSize += entryHead + areas.at(i).name.length();
    names_ = static_cast<char*>(mem::allocate(namesSize < 0xFFFFFFFFu ? static_cast<uint32_t>(namesSize) : 0xFFFFFFFFu));

    uint32_t used = 0;
    for (int32_t i = 0; i < areas.count(); ++i) {
        const HeapText& name = areas.at(i).name;
        const uint32_t length = name.length();
        const uint32_t hash = hashOf(name.chars(), length);
        uint32_t slot = hash & mask_;
        // A name met again keeps the slot of its first area.
        while (slots_[slot].entry != 0 &&
               !(slots_[slot].hash == hash && entryEquals(names_ + slots_[slot].entry - 1, name.chars(), length)))
            slot = (slot + 1) & mask_;
        if (slots_[slot].entry != 0) continue;
        char* entry = names_ + used;
        __builtin_memcpy(entry, &i, 4);
        entry[4] = static_cast<char>(length);
        if (length > 0) __builtin_memcpy(entry + entryHead, name.chars(), length);
        slots_[slot] = Slot{hash, used + 1};
        used += entryHead + length;
        const uint32_t bit = (hash * 0x9E3779B1u) >> filterShift_;
        filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
}

AreaIndex::~AreaIndex() {
    mem::release(names_);
    mem::release(filter_);
    mem::release(slots_);
}

bool AreaIndex::mayHold(uint32_t hash) const {
    const uint32_t bit = (hash * 0x9E3779B1u) >> filterShift_;
    return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
}

int32_t AreaIndex::find(const ShortText& name) const {
    const uint32_t hash = hashOf(name.chars(), name.length());
    if (!mayHold(hash)) return -1;
    for (uint32_t slot = hash & mask_; slots_[slot].entry != 0; slot = (slot + 1) & mask_) {
        const Slot& s = slots_[slot];
        if (s.hash == hash && entryEquals(names_ + s.entry - 1, name.chars(), name.length()))
            return entryArea(names_ + s.entry - 1);
    }
    return -1;
}
