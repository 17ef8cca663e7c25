// The update plan's fields.
#include "update/plan.h"

#include "text/bytesearch.h"
#include "text/text.h"

namespace {

constexpr uint32_t longestDescription = DescriptionFieldSize - 1;  // the field ends in a zero

}  // namespace

PlannedWrite& UpdatePlan::add(int32_t areaIndex) {
    auto* write = new (store_.take(sizeof(PlannedWrite), alignof(PlannedWrite))) PlannedWrite();
    write->areaIndex = areaIndex;
    writes_.append(write);
    return *write;
}

uint32_t PlannedWrite::textLength() const { return findByte(field, DescriptionFieldSize, 0); }

uint32_t descriptionField(const char* chars, uint32_t count, bool upcaseFirst, char (&field)[DescriptionFieldSize]) {
    __builtin_memset(field, 0, DescriptionFieldSize);
    uint32_t n = count < longestDescription ? count : longestDescription;
    // The field is zero-terminated and zero-filled: an echolist NUL ends the text there, so no
    // bytes are left behind the terminator.
    n = findByte(chars, n, 0);
    __builtin_memcpy(field, chars, n);
    if (upcaseFirst && n > 0) field[0] = upcaseChar(field[0]);
    return n;
}
