// AreaIndex: the area names of the loaded list, hashed once, so that matching an echolist tag
// costs the same with 65535 areas as with ten. Memory comes from the program's own heap.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "runtime/itemlist.h"
#include "runtime/shorttext.h"

class AreaIndex {
public:
    // The index points at the entries and their names: while it is in use, the entries must
    // stay where they are and their names unchanged.
    explicit AreaIndex(const ItemList<AreaEntry>& areas);
    ~AreaIndex();
    AreaIndex(const AreaIndex&) = delete;
    AreaIndex& operator=(const AreaIndex&) = delete;

    // A look-up in three steps, so that a scan can start many of them before it needs their
    // answers: each step asks for the memory that the next one reads.
    struct Lookup {
        uint32_t hash = 0;
        uint32_t slot = 0;  // after advance: the first slot that may hold the name, or noSlot
    };
    Lookup begin(const char* chars, uint32_t count) const;
    void advance(Lookup& lookup) const;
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
        int32_t index;     // of the area in the list
        const AreaEntry* area;  // null for a free slot
    };

    bool mayHold(uint32_t hash) const;

    Slot* slots_ = nullptr;
    uint32_t mask_ = 0;  // slot count minus 1; the count is a power of two
    // One bit per hash value class, 16 bits per area: most echolist tags name no area, and
    // this small table turns nearly all of them away.
    uint64_t* filter_ = nullptr;
    uint32_t filterShift_ = 0;
};
