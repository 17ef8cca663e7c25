// Memory blocks and the free-memory figure of velkor-dpmi: the extender's RTM calls only.
#include "platform/dpmi/rtm.h"
#include "platform/platform.h"

namespace platform {

void* allocateBlock(uint32_t size) { return rtm::allocateBlock(size); }

void releaseBlock(void* block, uint32_t) { rtm::freeBlock(block); }

// RTM's figure of free bytes; the heap meter adds the free bytes inside the heap's own blocks.
uint32_t freeMemory() {
    const uint32_t figure = rtm::memoryFigure(rtm::freeBytesFigure, 0);
    return figure > 2147483647u ? 2147483647u : figure;
}

}  // namespace platform
