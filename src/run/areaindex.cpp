// AreaIndex: open addressing with linear probing over a table at most half full.
#include "run/areaindex.h"

#include "runtime/memory.h"

namespace {

// FNV-1a.
uint32_t hashOf(const char* chars, uint32_t count) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < count; ++i) {
        hash ^= static_cast<uint8_t>(chars[i]);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

AreaIndex::AreaIndex(const ItemList<AreaEntry>& areas) : areas_(areas) {
    const uint32_t count = static_cast<uint32_t>(areas.count());
    uint32_t slotCount = 16;
    while (slotCount < count * 2) slotCount *= 2;
    mask_ = slotCount - 1;
    slots_ = static_cast<int32_t*>(mem::allocate(slotCount * sizeof(int32_t)));
    __builtin_memset(slots_, 0xFF, slotCount * sizeof(int32_t));

    for (int32_t i = 0; i < areas.count(); ++i) {
        const HeapText& name = areas.at(i).name;
        uint32_t slot = hashOf(name.chars(), name.length()) & mask_;
        // A name met again keeps the slot of its first area.
        while (slots_[slot] >= 0 && !areas.at(slots_[slot]).name.equals(name.chars(), name.length()))
            slot = (slot + 1) & mask_;
        if (slots_[slot] < 0) slots_[slot] = i;
    }
}

AreaIndex::~AreaIndex() { mem::release(slots_); }

int32_t AreaIndex::find(const ShortText& name) const {
    uint32_t slot = hashOf(name.chars(), name.length()) & mask_;
    while (slots_[slot] >= 0) {
        if (areas_.at(slots_[slot]).name.equals(name.chars(), name.length())) return slots_[slot];
        slot = (slot + 1) & mask_;
    }
    return -1;
}
