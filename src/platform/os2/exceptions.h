// How velkor-os2 takes OS/2 exceptions: which ones its handler reports, and the run-time error
// number of each. No calls; kept in a header so that the host tests check this very table.
#pragma once

#include <cstdint>

#include "platform/os2/doscalls.h"

namespace os2 {

// The one mapping of exception codes onto run-time error numbers.
inline int32_t runErrorOfException(ULONG code) {
    switch (code) {
        case XCPT_ARRAY_BOUNDS_EXCEEDED: return 201;
        case XCPT_FLOAT_DENORMAL_OPERAND: return 209;
        case XCPT_FLOAT_DIVIDE_BY_ZERO:
        case XCPT_INTEGER_DIVIDE_BY_ZERO: return 200;
        case XCPT_FLOAT_INEXACT_RESULT: return 208;
        case XCPT_FLOAT_INVALID_OPERATION:
        case XCPT_FLOAT_STACK_CHECK: return 207;
        case XCPT_FLOAT_OVERFLOW: return 205;
        case XCPT_FLOAT_UNDERFLOW: return 206;
        case XCPT_INTEGER_OVERFLOW: return 215;
        case XCPT_PRIVILEGED_INSTRUCTION: return 218;
        case XCPT_ACCESS_VIOLATION: return 216;
        case XCPT_UNABLE_TO_GROW_STACK: return 202;
        default: return 217;  // Ctrl-C (XCPT_SIGNAL) and every other exception
    }
}

// An asynchronous signal (Ctrl-C) comes at no place of the program, so it has no code address.
inline bool hasCodeAddress(ULONG code) { return code != XCPT_SIGNAL; }

// False for what the system must see through: unwinding calls, a fault inside a handler, the
// guard page below the stack (the system commits the next page), and the end of the process
// (DosExit raises it on the way out).
inline bool reportsException(const EXCEPTIONREPORTRECORD& report) {
    if ((report.fHandlerFlags & (EH_UNWINDING | EH_EXIT_UNWIND | EH_NESTED_CALL)) != 0) return false;
    switch (report.ExceptionNum) {
        case XCPT_GUARD_PAGE_VIOLATION:
        case XCPT_PROCESS_TERMINATE:
        case XCPT_ASYNC_PROCESS_TERMINATE: return false;
        default: return true;
    }
}

}  // namespace os2
