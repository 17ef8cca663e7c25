// Our own declarations of the calls of the extender's RTM module that velkor-dpmi imports by
// ordinal: memory blocks and the free-memory figure. On the host, platform/host/rtm.cpp
// stands in for them with a simulated DPMI memory pool.
#pragma once

#include <cstdint>

namespace rtm {

// Ordinal 5: a block of size bytes, or null when the request cannot be met.
void* allocateBlock(uint32_t size);

// Ordinal 6: gives a block from ordinal 5 back; 0, or an error code when it is not one.
uint16_t freeBlock(void* block);

// Ordinal 21: a 32-bit figure of free memory. The build asks with the arguments 2 and 0,
// which give the free bytes of the memory the extender manages.
uint32_t memoryFigure(uint16_t which, uint16_t flags);

constexpr uint16_t freeBytesFigure = 2;

}  // namespace rtm
