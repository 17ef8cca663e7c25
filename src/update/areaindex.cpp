// AreaIndex: open addressing with linear probing over a table at most half full, behind a
// one-bit filter.
#include "update/areaindex.h"

#include "runtime/memory.h"

namespace {

uint64_t mixed(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 32);
}

// Eight bytes a step; from eight bytes on, the last step takes the last eight, so that no
// byte is read past count, as a HeapText holds no more.
uint32_t hashOf(const char* chars, uint32_t count) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ count;
    uint64_t last = 0;
    if (count >= 8) {
        for (uint32_t i = 0; count - i > 8; i += 8) {
            uint64_t word;
            __builtin_memcpy(&word, chars + i, 8);
            hash = mixed(hash, word);
        }
        __builtin_memcpy(&last, chars + count - 8, 8);
    } else {
        for (uint32_t i = 0; i < count; ++i) last = (last << 8) | static_cast<uint8_t>(chars[i]);
    }
    hash = (hash ^ last) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(hash ^ (hash >> 29));
}

uint32_t filterBit(uint32_t hash, uint32_t shift) { return (hash * 0x9E3779B1u) >> shift; }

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
    for (uint32_t s = 0; s < slotCount; ++s) slots_[s] = Slot{0, 0, nullptr};
    // 8 bits per slot, so 16 per area or more.
    filterShift_ = 32 - (slotBits + 3);
    const uint32_t filterWords = slotCount * 8 / 64 + 1;
    filter_ = static_cast<uint64_t*>(mem::allocate(filterWords * sizeof(uint64_t)));
    for (uint32_t w = 0; w < filterWords; ++w) filter_[w] = 0;

    for (int32_t i = 0; i < areas.count(); ++i) {
        const AreaEntry& area = areas.at(i);
        const uint32_t hash = hashOf(area.name.chars(), area.name.length());
        uint32_t slot = hash & mask_;
        // A name met again keeps the slot of its first area.
        while (slots_[slot].area != nullptr &&
               !(slots_[slot].hash == hash && slots_[slot].area->name.equals(area.name.chars(), area.name.length())))
            slot = (slot + 1) & mask_;
        if (slots_[slot].area != nullptr) continue;
        slots_[slot] = Slot{hash, i, &area};
        const uint32_t bit = filterBit(hash, filterShift_);
        filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
}

AreaIndex::~AreaIndex() {
    mem::release(filter_);
    mem::release(slots_);
}

bool AreaIndex::mayHold(uint32_t hash) const {
    const uint32_t bit = filterBit(hash, filterShift_);
    return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
}

AreaIndex::Lookup AreaIndex::begin(const char* chars, uint32_t count) const {
    Lookup lookup;
    lookup.hash = hashOf(chars, count);
    lookup.slot = lookup.hash & mask_;
    __builtin_prefetch(&filter_[filterBit(lookup.hash, filterShift_) / 64]);
    __builtin_prefetch(&slots_[lookup.slot]);
    return lookup;
}

void AreaIndex::advance(Lookup& lookup) const {
    if (!mayHold(lookup.hash)) {
        lookup.slot = noSlot;
        return;
    }
    uint32_t slot = lookup.slot;
    while (slots_[slot].area != nullptr && slots_[slot].hash != lookup.hash) slot = (slot + 1) & mask_;
    if (slots_[slot].area == nullptr) {
        lookup.slot = noSlot;
        return;
    }
    lookup.slot = slot;
    __builtin_prefetch(slots_[slot].area);
}

int32_t AreaIndex::finish(const Lookup& lookup, const char* chars, uint32_t count) const {
    if (lookup.slot == noSlot) return -1;
    for (uint32_t slot = lookup.slot; slots_[slot].area != nullptr; slot = (slot + 1) & mask_) {
        const Slot& s = slots_[slot];
        if (s.hash == lookup.hash && s.area->name.equals(chars, count)) return s.index;
    }
    return -1;
}

int32_t AreaIndex::find(const ShortText& name) const {
    Lookup lookup = begin(name.chars(), name.length());
    advance(lookup);
    return finish(lookup, name.chars(), name.length());
}
