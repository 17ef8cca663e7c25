// The RTM stand-in: ordinals 5, 6 and 21 of platform/dpmi/rtm.h over the C heap, counted
// against a simulated DPMI memory pool. Host code only.
//
// Host-layer setting: VELKOR_HOST_MEMORY=<bytes> is the size of the pool (64 MiB when unset),
// read at every call.
#include "platform/dpmi/rtm.h"

#include <cstdlib>
#include <map>

namespace rtm {
namespace {

constexpr uint64_t defaultPoolSize = uint64_t{64} << 20;

struct Pool {
    std::map<void*, uint32_t> live;
    uint64_t liveBytes = 0;
};
Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: usable to the very end
    return *p;
}

uint64_t poolSize() {
    const char* text = std::getenv("VELKOR_HOST_MEMORY");
    if (text == nullptr || *text == 0) return defaultPoolSize;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == 0 ? value : defaultPoolSize;
}

constexpr uint16_t invalidBlock = 9;  // the DOS code for a memory block address that is not one

}  // namespace

void* allocateBlock(uint32_t size) {
    Pool& p = pool();
    const uint64_t total = poolSize();
    if (size == 0 || p.liveBytes > total || size > total - p.liveBytes) return nullptr;
    void* block = std::calloc(1, size);
    if (block == nullptr) return nullptr;
    p.live[block] = size;
    p.liveBytes += size;
    return block;
}

uint16_t freeBlock(void* block) {
    Pool& p = pool();
    auto it = p.live.find(block);
    if (it == p.live.end()) return invalidBlock;
    p.liveBytes -= it->second;
    p.live.erase(it);
    std::free(block);
    return 0;
}

uint32_t memoryFigure(uint16_t which, uint16_t flags) {
    if (which != freeBytesFigure || flags != 0) return 0;
    const uint64_t total = poolSize(), used = pool().liveBytes;
    const uint64_t left = total > used ? total - used : 0;
    return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left);
}

}  // namespace rtm
