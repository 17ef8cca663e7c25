// Arena: memory handed out in pieces from large heap blocks and given back all at once, for
// many small items that live and die together (the area list's entries and texts, the update
// plan's writes): a few heap blocks in place of one per item.
// Language support layer: freestanding.
#pragma once

#include <cstdint>

class Arena {
public:
    explicit Arena(uint32_t blockSize) : blockSize_(blockSize) {}
    ~Arena() { release(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // size bytes at an address that is a multiple of align (a power of two, at most 16); size
    // is at most blockSize less 16. Past the heap, run-time error 203 as for any allocation.
    void* take(uint32_t size, uint32_t align);
    // Every block back to the heap; what was taken is gone.
    void release();

private:
    uint32_t blockSize_;
    void* blocks_ = nullptr;  // each begins with the address of the one taken before it
    uint8_t* next_ = nullptr;
    uint32_t left_ = 0;
};
