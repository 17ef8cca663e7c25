// The update plan: the field writes of a run, in the run's order, each with the 52 bytes it
// puts into the field. The scan makes it; the writer carries it out and velkor-check shows it.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "runtime/arena.h"
#include "runtime/itemlist.h"

struct PlannedWrite {
    int32_t areaIndex;
    char field[DescriptionFieldSize];  // as written: the text, then zeros to the end

    // The characters before the field's first zero.
    uint32_t textLength() const;
};
// The writes in order. They lie in an arena, a heap block per few hundred writes; the list
// holds them up to the build's capacity, as any list (past it, run-time error 214).
class UpdatePlan {
public:
    UpdatePlan() : writes_(16, 1, ItemList<PlannedWrite>::borrowing) {}
    // A new write at the end, for the area, with the field all zeros.
    PlannedWrite& add(int32_t areaIndex);

    int32_t count() const { return writes_.count(); }
    PlannedWrite& at(int32_t index) { return writes_.at(index); }
    const PlannedWrite& at(int32_t index) const { return writes_.at(index); }
    template <class F>
    void forEach(F&& f) const {
        writes_.forEach(f);
    }

private:
    ItemList<PlannedWrite> writes_;
    Arena store_{16384};
};

// The 52 bytes of a field for a description: its first 51 characters up to any NUL, the first
// one upper-cased when asked, zero-filled. Gives the length of the text.
uint32_t descriptionField(const char* chars, uint32_t count, bool upcaseFirst, char (&field)[DescriptionFieldSize]);
