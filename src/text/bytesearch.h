// Where the first of one or two byte values lies among a run of characters: sixteen bytes a
// step where the processor has SSE2, eight otherwise (the Windows program is built for
// processors that may lack it), the last few one by one. Nothing is read past count.
// Freestanding.
#pragma once

#include <cstdint>

// Index of the first byte equal to a, count when there is none.
uint32_t findByte(const char* chars, uint32_t count, char a);
// Index of the first byte equal to a or to b, count when there is none.
uint32_t findEitherByte(const char* chars, uint32_t count, char a, char b);
