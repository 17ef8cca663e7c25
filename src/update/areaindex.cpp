// AreaIndex: open addressing with linear probing over a table at most half full, behind a
// one-bit filter.
#include "update/areaindex.h"

#include "runtime/memory.h"

// Hashes names sixteen bytes a step and finds an area by name through a table that the constructor
// fills once. A look-up goes from the hash to a filter bit and a first slot, then along the slots
// until a name matches or a free slot ends the search. The slots hold list indexes, so the names
// are compared in the list itself.
uint32_t areahash::of(const char* chars, uint32_t count) {
    uint64_t hash = 0;
    uint64_t words[2];
    uint32_t i = 0;
    for (; count - i >= 16; i += 16) {
        __builtin_memcpy(words, chars + i, 16);
        hash = mixed(hash, words[0], words[1]);
    }
    // This last step runs even when no bytes are left, as for an empty name or one of 16
    // characters. ofTag does the same, and the two must stay alike or equal names would get
    // different hashes.
    words[0] = words[1] = 0;
    __builtin_memcpy(words, chars + i, count - i);
    return finished(mixed(hash, words[0], words[1]), count);
}

AreaIndex::AreaIndex(const ItemList<AreaEntry>& areas) : areas_(areas) {
    const uint32_t count = static_cast<uint32_t>(areas.count());
    uint32_t slotCount = 16;
    uint32_t slotBits = 4;
    // 100 areas need 200 slots and get 256. The free half is what ends each probe loop.
    while (slotCount < count * 2) {
        slotCount *= 2;
        ++slotBits;
    }
    mask_ = slotCount - 1;
    slots_ = static_cast<Slot*>(mem::allocate(slotCount * sizeof(Slot)));
    for (uint32_t s = 0; s < slotCount; ++s) slots_[s] = Slot{0, freeSlot};
    // 8 bits per slot, so 16 per area or more.
    filterShift_ = 32 - (slotBits + 3);
    // 16 slots give a shift of 25 and so bit numbers 0 to 127, which these words cover.
    const uint32_t filterWords = slotCount * 8 / 64 + 1;
    filter_ = static_cast<uint64_t*>(mem::allocate(filterWords * sizeof(uint64_t)));
    for (uint32_t w = 0; w < filterWords; ++w) filter_[w] = 0;

    for (int32_t i = 0; i < areas.count(); ++i) {
        const AreaEntry& area = areas.at(i);
        const uint32_t hash = areahash::of(area.name.chars(), area.name.length());
        uint32_t slot = hash & mask_;
        // A name met again keeps the slot of its first area.
        while (slots_[slot].index != freeSlot &&
               !(slots_[slot].hash == hash &&
                 areas.at(slots_[slot].index).name.equals(area.name.chars(), area.name.length())))
            slot = (slot + 1) & mask_;
        // Skipping the later duplicate makes find give the first area in list order.
        if (slots_[slot].index != freeSlot) continue;
        slots_[slot] = Slot{hash, i};
        const uint32_t bit = filterBit(hash);
        filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
}

AreaIndex::~AreaIndex() {
    mem::release(filter_);
    mem::release(slots_);
}

int32_t AreaIndex::finish(const Lookup& lookup, const char* chars, uint32_t count) const {
    if (lookup.slot == noSlot) return -1;
    for (uint32_t slot = lookup.slot; slots_[slot].index != freeSlot; slot = (slot + 1) & mask_) {
        const Slot& s = slots_[slot];
        // The cheap hash comparison comes first; equal hashes alone prove nothing, so the name
        // decides.
        if (s.hash == lookup.hash && areas_.at(s.index).name.equals(chars, count)) return s.index;
    }
    return -1;
}

int32_t AreaIndex::find(const ShortText& name) const {
    Lookup lookup = begin(areahash::of(name.chars(), name.length()));
    advance(lookup);
    return finish(lookup, name.chars(), name.length());
}
