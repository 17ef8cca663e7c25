// ItemList: an ordered, growable list of owned items, read by 0-based index. A list made as a
// borrowing one holds items whose storage its maker keeps, and never destroys them.
// It doubles from its initial capacity (by at least its growth step) up to the build's
// capacity; growing past that is run-time error 214, an index out of range 213.
// Language support layer: freestanding.
#pragma once

#include <cstdint>

#include "runtime/memory.h"
#include "runtime/runerror.h"

namespace rt {
int32_t listCapacityLimit();  // the build's capacity
}

template <class T>
class ItemList {
public:
    ItemList(int32_t initialCapacity, int32_t growthStep, int32_t capacityLimit = rt::listCapacityLimit())
        : step_(growthStep < 1 ? 1 : growthStep), limit_(capacityLimit) {
        if (initialCapacity > 0) grow(initialCapacity);
    }
    enum Borrowing { borrowing };
    ItemList(int32_t initialCapacity, int32_t growthStep, Borrowing)
        : ItemList(initialCapacity, growthStep) {
        owns_ = false;
    }
    ~ItemList() { removeAll(); mem::release(items_); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }

    T& at(int32_t index) const {
        if (index < 0 || index >= count_) rt::runError(213);
        return *items_[index];
    }

    // Takes ownership of the item, unless the list is a borrowing one.
    void append(T* item) {
        if (count_ == capacity_) grow(nextCapacity());
        items_[count_++] = item;
    }

    template <class F>
    void forEach(F&& operation) const {
        for (int32_t i = 0; i < count_; ++i) operation(*items_[i]);
    }

    template <class F>
    T* firstThat(F&& test) const {
        for (int32_t i = 0; i < count_; ++i)
            if (test(*items_[i])) return items_[i];
        return nullptr;
    }

    // Destroys every item (a borrowing list only lets go of them); the capacity stays.
    void removeAll() {
        if (owns_)
            for (int32_t i = 0; i < count_; ++i) mem::destroy(items_[i]);
        count_ = 0;
    }

private:
    int32_t nextCapacity() const {
        if (capacity_ >= limit_) rt::runError(214);
        int64_t next = static_cast<int64_t>(capacity_) * 2;
        if (next < static_cast<int64_t>(capacity_) + step_) next = static_cast<int64_t>(capacity_) + step_;
        if (next > limit_) next = limit_;
        return static_cast<int32_t>(next);
    }

    // The capacity changes only once the new table is in hand.
    void grow(int32_t newCapacity) {
        if (newCapacity > limit_) rt::runError(214);
        T** table = static_cast<T**>(mem::allocate(static_cast<uint32_t>(newCapacity) * sizeof(T*)));
        for (int32_t i = 0; i < count_; ++i) table[i] = items_[i];
        mem::release(items_);
        items_ = table;
        capacity_ = newCapacity;
    }

    T** items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t step_;
    int32_t limit_;
    bool owns_ = true;
};
