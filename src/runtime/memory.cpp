// The memory manager. Small requests are carved from chunks the platform hands out and kept on
// free lists by size class; large ones get a platform block each. Every block carries a
// header with its size and a tag, so that a pointer that is not a live block is caught (204).
#include "runtime/memory.h"

#include "platform/platform.h"
#include "runtime/runerror.h"

namespace mem {
namespace {

constexpr uint32_t unit = 16;            // size step and alignment
constexpr uint32_t headerSize = 16;      // keeps the caller's block 16-byte aligned
constexpr uint32_t smallLimit = 4096;    // largest small block, header included
constexpr uint32_t classCount = smallLimit / unit + 1;
constexpr uint32_t chunkSize = 256 * 1024;

constexpr uint32_t tagLive = 0x5A170000u;  // | size class; class 0 marks a platform block
constexpr uint32_t tagFree = 0xF4EE0000u;

struct Header {
    uint32_t requested;
    uint32_t tag;
    uint32_t blockSize;  // bytes of the whole block, header included
    uint32_t unused;
};
static_assert(sizeof(Header) == headerSize);

struct FreeBlock {
    FreeBlock* next;
};

struct Heap {
    FreeBlock* freeLists[classCount];
    char* chunkNext;
    uint32_t chunkLeft;
    uint32_t inUse;
    uint32_t freeListBytes;
    uint32_t scrapBytes;  // chunk tails too small to hold a free-list link
    bool passThrough;
    uint32_t failCountdown;
};

#ifdef VELKOR_PASS_THROUGH_HEAP
constexpr bool passThroughByDefault = true;
#else
constexpr bool passThroughByDefault = false;
#endif

constinit Heap heap{{}, nullptr, 0, 0, 0, 0, passThroughByDefault, 0};

uint32_t roundUp(uint32_t size) { return (size + unit - 1) & ~(unit - 1); }

[[noreturn]] void heapOverflow(const void* caller) {
    rt::runErrorAt(203, platform::codeAddress(caller), 0);
}

bool injectedFailure() {
#ifdef VELKOR_TESTING
    if (heap.failCountdown != 0 && --heap.failCountdown == 0) return true;
#endif
    return false;
}

void* carveSmall(uint32_t blockSize) {
    if (heap.chunkLeft < blockSize) {
        // The tail of the old chunk goes onto the free lists rather than being lost.
        while (heap.chunkLeft >= unit) {
            uint32_t piece = heap.chunkLeft < smallLimit ? heap.chunkLeft : smallLimit;
            Header* h = reinterpret_cast<Header*>(heap.chunkNext);
            h->blockSize = piece;
            FreeBlock* f = reinterpret_cast<FreeBlock*>(heap.chunkNext + headerSize);
            if (piece >= headerSize + sizeof(FreeBlock)) {
                f->next = heap.freeLists[piece / unit];
                heap.freeLists[piece / unit] = f;
                heap.freeListBytes += piece;
                h->tag = tagFree;
            } else {
                // Held by nobody: still free memory, or the heap figure would show it as a leak.
                heap.scrapBytes += piece;
            }
            heap.chunkNext += piece;
            heap.chunkLeft -= piece;
        }
        char* chunk = static_cast<char*>(platform::allocateBlock(chunkSize));
        if (chunk == nullptr) return nullptr;
        heap.chunkNext = chunk;
        heap.chunkLeft = chunkSize;
    }
    char* block = heap.chunkNext;
    heap.chunkNext += blockSize;
    heap.chunkLeft -= blockSize;
    return block;
}

__attribute__((noinline)) void* allocateFrom(uint32_t size, const void* caller) {
    if (size > 0xFFFFFFFFu - headerSize - unit || injectedFailure()) heapOverflow(caller);
    // Room for the free-list link once the block is given back, also for a request of 0 bytes.
    const uint32_t blockSize = roundUp((size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size) + headerSize);
    char* block = nullptr;
    uint32_t sizeClass = 0;
    if (!heap.passThrough && blockSize <= smallLimit) {
        sizeClass = blockSize / unit;
        FreeBlock* f = heap.freeLists[sizeClass];
        if (f != nullptr) {
            heap.freeLists[sizeClass] = f->next;
            heap.freeListBytes -= blockSize;
            block = reinterpret_cast<char*>(f) - headerSize;
        } else {
            block = static_cast<char*>(carveSmall(blockSize));
        }
    } else {
        block = static_cast<char*>(platform::allocateBlock(blockSize));
    }
    if (block == nullptr) heapOverflow(caller);
    Header* h = reinterpret_cast<Header*>(block);
    h->requested = size;
    h->tag = tagLive | sizeClass;
    h->blockSize = blockSize;
    heap.inUse += size;
    return block + headerSize;
}

}  // namespace

__attribute__((noinline)) void* allocate(uint32_t size) {
    return allocateFrom(size, __builtin_return_address(0));
}

__attribute__((noinline)) void release(void* pointer) {
    if (pointer == nullptr) return;
    char* block = static_cast<char*>(pointer) - headerSize;
    Header* h = reinterpret_cast<Header*>(block);
    if ((h->tag & 0xFFFF0000u) != tagLive) {
        rt::runErrorAt(204, platform::codeAddress(__builtin_return_address(0)), 0);
    }
    const uint32_t sizeClass = h->tag & 0xFFFFu;
    if (sizeClass == 0) {
        // The platform call may end the run (Ctrl-C is taken at the next call), and the end of
        // the run may then let go of the same owner again: the block stays live until the
        // platform has it back.
        const uint32_t requested = h->requested;
        platform::releaseBlock(block, h->blockSize);
        heap.inUse -= requested;
        return;
    }
    heap.inUse -= h->requested;
    h->tag = tagFree;
    FreeBlock* f = reinterpret_cast<FreeBlock*>(pointer);
    f->next = heap.freeLists[sizeClass];
    heap.freeLists[sizeClass] = f;
    heap.freeListBytes += h->blockSize;
}

uint32_t bytesInUse() { return heap.inUse; }

uint32_t ownFreeBytes() { return heap.freeListBytes + heap.chunkLeft + heap.scrapBytes; }

uint32_t largestFreeBlock() {
    uint32_t own = heap.chunkLeft > headerSize ? heap.chunkLeft - headerSize : 0;
    for (uint32_t c = classCount - 1; c > 0; --c) {
        if (heap.freeLists[c] != nullptr) {
            if (c * unit - headerSize > own) own = c * unit - headerSize;
            break;
        }
    }
    // A request from the platform takes its header too, and a whole number of units.
    const uint32_t platformBytes = platform::freeMemory() & ~(unit - 1);
    const uint32_t platformFigure = platformBytes > headerSize ? platformBytes - headerSize : 0;
    return platformFigure > own ? platformFigure : own;
}

void setPassThrough(bool on) { heap.passThrough = on; }

void failRequest(uint32_t nth) { heap.failCountdown = nth; }

}  // namespace mem
