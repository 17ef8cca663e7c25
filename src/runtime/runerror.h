// Numbered run-time errors, the chain of end-of-run handlers and the one end path.
// Language support layer: freestanding.
#pragma once

#include <cstdint>

namespace rt {

// The pending run-time error: the number is also the exit code; the address is 0 when the run
// ends without a run-time error, and is set back to 0 by a handler that reports the error.
struct PendingError {
    int32_t exitCode;
    uint32_t errorAddress;
    uint32_t exceptionCode;  // the platform's exception code, 0 when the error is not a fault
};
PendingError& pending();

using ExitHandler = void (*)();
ExitHandler exitHandler();
void setExitHandler(ExitHandler handler);

// Hooks the platform's faults to run-time errors. Called once at start-up.
void installFaultHandling();

// The normal end path: handlers (each unhooked before it is called), the fallback line for an
// error still unhandled, then the platform's exit with the exit code. Every end takes this
// path, and from its start on Ctrl-C is ignored.
[[noreturn]] void halt(int32_t exitCode);

// Run-time error at the caller's code address.
[[noreturn]] __attribute__((noinline)) void runError(int32_t number);
[[noreturn]] void runErrorAt(int32_t number, uint32_t address, uint32_t exceptionCode);

// Decimal and upper-case hexadecimal digits into out; return the count written (no NUL).
uint32_t formatDecimal(char* out, int32_t value);
uint32_t formatHex(char* out, uint32_t value, uint32_t digits);

}  // namespace rt
