// How velkor-w32 takes Windows exceptions: the run-time error number of each. No calls; kept
// in a header so that the host tests check this very table.
#pragma once

#include <cstdint>

#include "platform/w32/kernel32.h"

namespace win32 {

// The one mapping of exception codes onto run-time error numbers.
inline int32_t runErrorOfException(DWORD code) {
    switch (code) {
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return 201;
        case EXCEPTION_FLT_DENORMAL_OPERAND: return 209;
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return 200;
        case EXCEPTION_FLT_INEXACT_RESULT: return 208;
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_STACK_CHECK: return 207;
        case EXCEPTION_FLT_OVERFLOW: return 205;
        case EXCEPTION_FLT_UNDERFLOW: return 206;
        case EXCEPTION_INT_OVERFLOW: return 215;
        case EXCEPTION_PRIV_INSTRUCTION: return 218;
        case EXCEPTION_ACCESS_VIOLATION: return 216;
        case EXCEPTION_STACK_OVERFLOW: return 202;
        default: return 217;
    }
}

}  // namespace win32
