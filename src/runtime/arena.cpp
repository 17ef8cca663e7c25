// Arena: a chain of heap blocks, each 16-aligned and led by the link to the one before it.
#include "runtime/arena.h"

#include "runtime/memory.h"

namespace {

constexpr uint32_t link = 16;  // keeps the first piece of a block 16-aligned

}  // namespace

void* Arena::take(uint32_t size, uint32_t align) {
    uint32_t skip = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(next_)) & (align - 1);
    if (next_ == nullptr || left_ < skip + size) {
        auto* block = static_cast<uint8_t*>(mem::allocate(blockSize_));
        *reinterpret_cast<void**>(block) = blocks_;
        blocks_ = block;
        next_ = block + link;
        left_ = blockSize_ - link;
        skip = 0;
    }
    void* piece = next_ + skip;
    next_ += skip + size;
    left_ -= skip + size;
    return piece;
}

void Arena::release() {
    while (blocks_ != nullptr) {
        void* before = *static_cast<void**>(blocks_);
        mem::release(blocks_);
        blocks_ = before;
    }
    next_ = nullptr;
    left_ = 0;
}
