// The exception tables of the three builds, as their platform parts hold them: which run-time
// error each fault ends in. One row a kind of fault, a column per build; a build without that
// fault leaves its column empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/dpmi/exceptions.h"
#include "platform/os2/exceptions.h"
#include "platform/w32/exceptions.h"

namespace {

struct Fault {
    const char* what;
    int32_t number;
    std::optional<win32::DWORD> w32;
    std::optional<os2::ULONG> os2;
    std::optional<uint8_t> dpmi;
};

constexpr std::nullopt_t none = std::nullopt;

const Fault faults[] = {
    {"integer division by zero", 200, win32::EXCEPTION_INT_DIVIDE_BY_ZERO, os2::XCPT_INTEGER_DIVIDE_BY_ZERO,
     dos::divideError},
    {"floating-point division by zero", 200, win32::EXCEPTION_FLT_DIVIDE_BY_ZERO, os2::XCPT_FLOAT_DIVIDE_BY_ZERO, none},
    {"array bounds exceeded", 201, win32::EXCEPTION_ARRAY_BOUNDS_EXCEEDED, os2::XCPT_ARRAY_BOUNDS_EXCEEDED,
     dos::boundRange},
    {"stack overflow", 202, win32::EXCEPTION_STACK_OVERFLOW, os2::XCPT_UNABLE_TO_GROW_STACK, dos::stackFault},
    {"floating-point overflow", 205, win32::EXCEPTION_FLT_OVERFLOW, os2::XCPT_FLOAT_OVERFLOW, none},
    {"floating-point underflow", 206, win32::EXCEPTION_FLT_UNDERFLOW, os2::XCPT_FLOAT_UNDERFLOW, none},
    {"invalid floating-point operation", 207, win32::EXCEPTION_FLT_INVALID_OPERATION,
     os2::XCPT_FLOAT_INVALID_OPERATION, none},
    {"floating-point stack check", 207, win32::EXCEPTION_FLT_STACK_CHECK, os2::XCPT_FLOAT_STACK_CHECK, none},
    {"x87 floating-point error", 207, none, none, dos::floatingPointError},
    {"inexact floating-point result", 208, win32::EXCEPTION_FLT_INEXACT_RESULT, os2::XCPT_FLOAT_INEXACT_RESULT, none},
    {"denormal floating-point operand", 209, win32::EXCEPTION_FLT_DENORMAL_OPERAND, os2::XCPT_FLOAT_DENORMAL_OPERAND,
     none},
    {"integer overflow", 215, win32::EXCEPTION_INT_OVERFLOW, os2::XCPT_INTEGER_OVERFLOW, dos::overflow},
    {"access violation", 216, win32::EXCEPTION_ACCESS_VIOLATION, os2::XCPT_ACCESS_VIOLATION, dos::generalProtection},
    {"page fault", 216, none, none, dos::pageFault},
    {"privileged instruction", 218, win32::EXCEPTION_PRIV_INSTRUCTION, os2::XCPT_PRIVILEGED_INSTRUCTION, none},
    // Everything else is 217.
    {"illegal instruction", 217, win32::EXCEPTION_ILLEGAL_INSTRUCTION, os2::XCPT_ILLEGAL_INSTRUCTION,
     dos::invalidOpcode},
    {"in-page error", 217, 0xC0000006u, os2::XCPT_IN_PAGE_ERROR, none},
    {"breakpoint", 217, 0x80000003u, 0xC000009Fu, 0x03},
    // Ctrl-C reaches velkor-w32 and velkor-dpmi otherwise than as an exception.
    {"Ctrl-C", 217, none, os2::XCPT_SIGNAL, none},
};

TEST(ExceptionTableTest, EveryFaultEndsInItsRunTimeErrorInEveryBuild) {
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        if (f.w32) {
            EXPECT_EQ(win32::runErrorOfException(*f.w32), f.number) << "velkor-w32, " << std::hex << *f.w32;
        }
        if (f.os2) {
            EXPECT_EQ(os2::runErrorOfException(*f.os2), f.number) << "velkor-os2, " << std::hex << *f.os2;
            // Only Ctrl-C, which comes at no place of the program, goes without a code address.
            EXPECT_EQ(os2::hasCodeAddress(*f.os2), *f.os2 != os2::XCPT_SIGNAL) << "velkor-os2, " << std::hex << *f.os2;
        }
        if (f.dpmi) {
            EXPECT_EQ(dos::runErrorOfException(*f.dpmi), f.number) << "velkor-dpmi, " << int(*f.dpmi);
        }
    }
}

}  // namespace
