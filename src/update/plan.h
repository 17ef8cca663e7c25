// The update plan: the field writes of a run, in the run's order, each with the 52 bytes it
// puts into the field. The scan makes it; the writer carries it out and velkor-check shows it.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "runtime/itemlist.h"

struct PlannedWrite {
    int32_t areaIndex;
    char field[DescriptionFieldSize];  // as written: the text, then zeros to the end

    // The characters before the field's first zero.
    uint32_t textLength() const;
};
using UpdatePlan = ItemList<PlannedWrite>;

// The 52 bytes of a field for a description: its first 51 characters up to any NUL, the first
// one upper-cased when asked, zero-filled. Gives the length of the text.
uint32_t descriptionField(const char* chars, uint32_t count, bool upcaseFirst, char (&field)[DescriptionFieldSize]);
