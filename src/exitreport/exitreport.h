// ExitReport: the end-of-run handler that reports a run-time error on the console and in the
// error file in the root of the program's drive. Silent on every controlled stop.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

namespace ExitReport {

void install();

// Line 2's parts for an error number; false when the number is outside the four classes.
bool classify(int32_t errorNumber, const char*& classPrefix, const char*& message);

}  // namespace ExitReport
