// The memory manager: blocks from the platform, its own count of bytes in use.
// A request that cannot be met is run-time error 203; giving back a pointer that is not a
// live block is 204. Language support layer: freestanding.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

namespace mem {

void* allocate(uint32_t size);  // never null; size 0 gives a valid block
void release(void* block);      // null is ignored

// Bytes held in live blocks, as requested by the callers.
uint32_t bytesInUse();
// The largest block a request could get now: the platform's figure or the largest free block
// of the heap's own lists, whichever is larger.
uint32_t largestFreeBlock();
// Free bytes inside the heap's own blocks (free lists and unused chunk space).
uint32_t ownFreeBytes();

// Every request goes straight to the platform, so that a sanitizer sees each block.
void setPassThrough(bool on);

// Test builds only: the nth request from now fails (1 = the next one); 0 turns it off.
void failRequest(uint32_t nth);

template <class T, class... Args>
T* create(Args&&... args) {
    return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
}

// Runs the destructor, frees the block and clears the pointer; a null pointer is left alone.
template <class T>
void destroy(T*& object) {
    if (object != nullptr) {
        // Cleared first: a run-time error inside the destructor (Ctrl-C at a close, say) must
        // not leave the end-of-run handlers a pointer to a half-destroyed object.
        T* const doomed = object;
        object = nullptr;
        doomed->~T();
        release(doomed);
    }
}

}  // namespace mem
