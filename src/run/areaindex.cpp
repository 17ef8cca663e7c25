// AreaIndex: open addressing with linear probing over a table at most half full.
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

}  // namespace

AreaIndex::AreaIndex(const ItemList<AreaEntry>& areas) : areas_(areas) {
    const uint32_t count = static_cast<uint32_t>(areas.count());
    uint32_t slotCount = 16;
    while (slotCount < count * 2) slotCount *= 2;
    mask_ = slotCount - 1;
    slots_ = static_cast<Slot*>(mem::allocate(slotCount * sizeof(Slot)));
    for (uint32_t s = 0; s < slotCount; ++s) slots_[s] = Slot{-1, 0};

    for (int32_t i = 0; i < areas.count(); ++i) {
        const HeapText& name = areas.at(i).name;
        const uint32_t hash = hashOf(name.chars(), name.length());
        uint32_t slot = hash & mask_;
        // A name met again keeps the slot of its first area.
        while (slots_[slot].area >= 0 &&
               !(slots_[slot].hash == hash && areas.at(slots_[slot].area).name.equals(name.chars(), name.length())))
            slot = (slot + 1) & mask_;
        if (slots_[slot].area < 0) slots_[slot] = Slot{i, hash};
    }
}

AreaIndex::~AreaIndex() { mem::release(slots_); }

int32_t AreaIndex::find(const ShortText& name) const {
    const uint32_t hash = hashOf(name.chars(), name.length());
    for (uint32_t slot = hash & mask_; slots_[slot].area >= 0; slot = (slot + 1) & mask_) {
        const Slot& s = slots_[slot];
        if (s.hash == hash && areas_.at(s.area).name.equals(name.chars(), name.length())) return s.area;
    }
    return -1;
}
