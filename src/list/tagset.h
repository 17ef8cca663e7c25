// The tags velkor-list has taken, upper-cased as the run compares them, each with the list that
// gave it and its description's hash: a table of slots into blocks of tag texts, grown by
// doubling, with no limit but memory (a list may hold more tags than velkor-dpmi's item list).
// Freestanding.
#pragma once

#include <cstdint>

namespace list {

class TagSet {
public:
    TagSet();
    ~TagSet();
    TagSet(const TagSet&) = delete;
    TagSet& operator=(const TagSet&) = delete;

    struct Found {
        bool added;                // the tag was new and is now in the set
        uint32_t input;            // the list that holds it
        uint64_t descriptionHash;  // of the description it came with
    };
    // The tag (already upper-cased) is looked up, and added when new.
    Found take(const char* tag, uint32_t length, uint32_t input, uint64_t descriptionHash) {
        return take(tag, length, hashOf(tag, length), input, descriptionHash);
    }
    // The same with the tag's hashOf, and the slot of a tag to be taken soon brought into the
    // cache ahead of it: with a list's worth of tags the slots are far more than it holds.
    static uint32_t hashOf(const char* tag, uint32_t length);
    Found take(const char* tag, uint32_t length, uint32_t hash, uint32_t input, uint64_t descriptionHash);
    void prefetch(uint32_t hash) const { __builtin_prefetch(slots_ + (hash & slotMask_)); }
    uint32_t count() const { return count_; }

private:
    struct Slot {
        uint32_t hash;
        uint32_t record;  // 1 + index into records_, 0 for a free slot
    };
    struct Record {
        const char* tag;
        uint32_t length;
        uint32_t input;
        uint64_t descriptionHash;
    };
    void grow();
    const char* store(const char* tag, uint32_t length);

    Slot* slots_ = nullptr;
    uint32_t slotMask_ = 0;
    Record* records_ = nullptr;
    uint32_t recordRoom_ = 0;
    uint32_t count_ = 0;
    // Tag texts, in blocks chained through their first word.
    char* block_ = nullptr;
    uint32_t blockUsed_ = 0;
};

uint64_t textHash(const char* chars, uint32_t length);

}  // namespace list
