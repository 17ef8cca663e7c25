// AreaIndex: the area names of the loaded list, hashed once, so that matching an echolist tag
// costs the same with 65535 areas as with ten. Memory comes from the program's own heap.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "runtime/itemlist.h"
#include "runtime/shorttext.h"

class AreaIndex {
public:
    // The list must outlive the index and keep its names while the index is used.
    explicit AreaIndex(const ItemList<AreaEntry>& areas);
    ~AreaIndex();
    AreaIndex(const AreaIndex&) = delete;
    AreaIndex& operator=(const AreaIndex&) = delete;

    // The first area in file order whose name equals the text byte for byte, or -1.
    int32_t find(const ShortText& name) const;

private:
    // The name's hash beside its area, so that a probe past another name rarely has to
    // follow the list to that name.
    struct Slot {
        int32_t area;  // -1 for a free slot
        uint32_t hash;
    };

    const ItemList<AreaEntry>& areas_;
    Slot* slots_ = nullptr;
    uint32_t mask_ = 0;  // slot count minus 1; the count is a power of two
};
