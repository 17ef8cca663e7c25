// The RTM stand-in: ordinals 5, 6 and 21 of platform/dpmi/rtm.h over the C heap, counted
// against a simulated DPMI memory pool. Host code only.
//
// Host-layer setting: VELKOR_HOST_MEMORY=<bytes> is the size of the pool (64 MiB when unset),
// read at every call.
#include "platform/dpmi/rtm.h"

#include "platform/host/hostmemory.h"

namespace rtm {
namespace {

hostmemory::Account& memoryAccount() { return hostmemory::account(hostmemory::Owner::rtm); }

constexpr uint64_t defaultPoolSize = uint64_t{64} << 20;

uint64_t poolSize() {
    uint64_t size = defaultPoolSize;
    hostmemory::cap(size);
    return size;
}

constexpr uint16_t invalidBlock = 9;  // the DOS code for a memory block address that is not one

}  // namespace

void* allocateBlock(uint32_t size) {
    return size == 0 ? nullptr : hostmemory::take(memoryAccount(), size, poolSize());
}

uint16_t freeBlock(void* block) {
    return hostmemory::give(memoryAccount(), block) ? 0 : invalidBlock;
}

uint32_t memoryFigure(uint16_t which, uint16_t flags) {
    if (which != freeBytesFigure || flags != 0) return 0;
    const uint64_t total = poolSize(), used = memoryAccount().liveBytes;
    const uint64_t left = total > used ? total - used : 0;
    return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left);
}

}  // namespace rtm
