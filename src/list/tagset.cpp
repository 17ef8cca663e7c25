// The tags velkor-list has taken. Freestanding.
#include "list/tagset.h"

#include "runtime/memory.h"

namespace list {
namespace {

constexpr uint32_t firstSlots = 1024;
constexpr uint32_t blockSize = 65536;
constexpr uint32_t blockHeader = sizeof(char*);

}  // namespace

uint32_t TagSet::hashOf(const char* chars, uint32_t length) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(chars[i])) * 16777619u;
    return hash;
}

uint64_t textHash(const char* chars, uint32_t length) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(chars[i])) * 1099511628211ull;
    return hash;
}

TagSet::TagSet() {
    slots_ = static_cast<Slot*>(mem::allocate(firstSlots * sizeof(Slot)));
    __builtin_memset(slots_, 0, firstSlots * sizeof(Slot));
    slotMask_ = firstSlots - 1;
    recordRoom_ = firstSlots / 2;
    records_ = static_cast<Record*>(mem::allocate(recordRoom_ * sizeof(Record)));
}

TagSet::~TagSet() {
    mem::release(slots_);
    mem::release(records_);
    while (block_ != nullptr) {
        char* previous;
        __builtin_memcpy(&previous, block_, sizeof previous);
        mem::release(block_);
        block_ = previous;
    }
}

const char* TagSet::store(const char* tag, uint32_t length) {
    if (block_ == nullptr || blockUsed_ + length > blockSize) {
        // A tag has at most 255 characters: it always fits a new block.
        char* fresh = static_cast<char*>(mem::allocate(blockSize));
        __builtin_memcpy(fresh, &block_, sizeof block_);
        block_ = fresh;
        blockUsed_ = blockHeader;
    }
    char* at = block_ + blockUsed_;
    __builtin_memcpy(at, tag, length);
    blockUsed_ += length;
    return at;
}

// Twice the slots and the room for records, taken before the old ones are given back.
void TagSet::grow() {
    const uint32_t slotCount = (slotMask_ + 1) * 2;
    Slot* slots = static_cast<Slot*>(mem::allocate(slotCount * static_cast<uint32_t>(sizeof(Slot))));
    __builtin_memset(slots, 0, slotCount * sizeof(Slot));
    Record* records = static_cast<Record*>(mem::allocate(recordRoom_ * 2 * static_cast<uint32_t>(sizeof(Record))));
    __builtin_memcpy(records, records_, count_ * sizeof(Record));
    const uint32_t mask = slotCount - 1;
    for (uint32_t k = 0; k <= slotMask_; ++k) {
        if (slots_[k].record == 0) continue;
        uint32_t at = slots_[k].hash & mask;
        while (slots[at].record != 0) at = (at + 1) & mask;
        slots[at] = slots_[k];
    }
    mem::release(slots_);
    mem::release(records_);
    slots_ = slots;
    records_ = records;
    slotMask_ = mask;
    recordRoom_ *= 2;
}

TagSet::Found TagSet::take(const char* tag, uint32_t length, uint32_t hash, uint32_t input, uint64_t descriptionHash) {
    uint32_t at = hash & slotMask_;
    for (;;) {
        const Slot& slot = slots_[at];
        if (slot.record == 0) break;
        if (slot.hash == hash) {
            const Record& record = records_[slot.record - 1];
            if (record.length == length && __builtin_memcmp(record.tag, tag, length) == 0)
                return Found{false, record.input, record.descriptionHash};
        }
        at = (at + 1) & slotMask_;
    }
    if (count_ == recordRoom_) {
        grow();
        at = hash & slotMask_;
        while (slots_[at].record != 0) at = (at + 1) & slotMask_;
    }
    records_[count_] = Record{store(tag, length), length, input, descriptionHash};
    ++count_;
    slots_[at] = Slot{hash, count_};
    return Found{true, input, descriptionHash};
}

}  // namespace list
