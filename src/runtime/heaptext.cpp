// HeapText: the heap copy holds a length byte and exactly the characters of the text.
#include "runtime/heaptext.h"

#include "runtime/memory.h"

ShortText HeapText::value() const {
    if (bits_ == 0) return ShortText();
    const uint8_t* b = block();
    return ShortText(reinterpret_cast<const char*>(b + 1), b[0]);
}

bool HeapText::equals(const char* chars, uint32_t count) const {
    if (length() != count) return false;
    return count == 0 || __builtin_memcmp(block() + 1, chars, count) == 0;
}

void HeapText::set(const char* chars, uint32_t count) {
    clear();
    if (count > ShortText::maxLength) count = ShortText::maxLength;
    if (count == 0) return;
    auto* copy = static_cast<uint8_t*>(mem::allocate(count + 1));
    copy[0] = static_cast<uint8_t>(count);
    __builtin_memcpy(copy + 1, chars, count);
    bits_ = reinterpret_cast<uintptr_t>(copy);
}

void HeapText::borrow(const uint8_t* lengthThenChars) {
    clear();
    bits_ = reinterpret_cast<uintptr_t>(lengthThenChars) | borrowedBit;
}

void HeapText::clear() {
    if ((bits_ & borrowedBit) == 0) mem::release(reinterpret_cast<void*>(bits_));
    bits_ = 0;
}
