// AreaIndex: the area names of the loaded list, hashed once, so that matching an echolist tag
// costs the same with 65535 areas as with ten. Memory comes from the program's own heap.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "runtime/itemlist.h"
#include "runtime/shorttext.h"

class AreaIndex {
public:
    // The names are copied: the list may change after the index is made.
    explicit AreaIndex(const ItemList<AreaEntry>& areas);
    ~AreaIndex();
    AreaIndex(const AreaIndex&) = delete;
    AreaIndex& operator=(const AreaIndex&) = delete;

    // The first area in file order whose name equals the text byte for byte, or -1.
    int32_t find(const ShortText& name) const;

private:
    // The name's hash beside the place of its copy, so that a probe past another name rarely
    // has to look at that name.
    struct Slot {
        uint32_t hash;
        uint32_t entry;  // 1 + offset of the name's entry in names_; 0 for a free slot
    };

    bool mayHold(uint32_t hash) const;

    // One entry per distinct name, in file order: the area (4 bytes), the length (1 byte),
    // the characters. A hit then costs two memory accesses, the slot and the entry, where
    // the list would take three (item, entry, name).
    char* names_ = nullptr;
    Slot* slots_ = nullptr;
    uint32_t mask_ = 0;  // slot count minus 1; the count is a power of two
    // One bit per hash value class, 16 bits per area: most echolist tags name no area, and
    // this small table, which stays in the cache, turns nearly all of them away.
    uint64_t* filter_ = nullptr;
    uint32_t filterShift_ = 0;
};
