// HeapText: the heap copy holds a length byte and exactly the characters of the text.
#include "runtime/heaptext.h"

#include "runtime/memory.h"

// Keeps a text as one heap block, a length byte followed by the characters with no terminator. A
// null block means empty, so the readers check for null or a zero count before they touch it.
ShortText HeapText::value() const {
    if (block_ == nullptr) return ShortText();
    return ShortText(reinterpret_cast<const char*>(block_ + 1), block_[0]);
}

bool HeapText::equals(const char* chars, uint32_t count) const {
    if (length() != count) return false;
    return count == 0 || __builtin_memcmp(block_ + 1, chars, count) == 0;
}

void HeapText::set(const char* chars, uint32_t count) {
    // The old block is released before chars is read, so chars must not point into this object's
    // own copy.
    clear();
    if (count > ShortText::maxLength) count = ShortText::maxLength;
    if (count == 0) return;
    block_ = static_cast<uint8_t*>(mem::allocate(count + 1));
    block_[0] = static_cast<uint8_t>(count);
    __builtin_memcpy(block_ + 1, chars, count);
}

void HeapText::clear() {
    mem::release(block_);
    block_ = nullptr;
}
