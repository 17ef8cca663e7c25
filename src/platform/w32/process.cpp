// Process services of velkor-w32: entry, end, clock, program path, faults and code addresses.
// kernel32 calls only.
#include "platform/platform.h"
#include "platform/w32/kernel32.h"

namespace platform {
namespace {

using namespace win32;

constinit FaultHandler faultHandler = nullptr;

// The one mapping of exception codes onto run-time error numbers.
int32_t runErrorOfException(DWORD code) {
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

LONG W32_API unhandledException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    if (faultHandler == nullptr || record == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    faultHandler(runErrorOfException(record->ExceptionCode), codeAddress(record->ExceptionAddress),
                 record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ctrl-C and Ctrl-Break end the run as run-time error 217; there is no code address to give.
BOOL W32_API consoleControl(DWORD event) {
    if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || faultHandler == nullptr) return FALSE;
    faultHandler(217, 0, 0);
    return TRUE;
}

SYSTEMTIME now() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return t;
}

}  // namespace

LocalDate localDate() {
    const SYSTEMTIME t = now();
    return LocalDate{t.wYear, static_cast<uint8_t>(t.wMonth), static_cast<uint8_t>(t.wDay)};
}

LocalTime localTime() {
    const SYSTEMTIME t = now();
    return LocalTime{static_cast<uint8_t>(t.wHour), static_cast<uint8_t>(t.wMinute), static_cast<uint8_t>(t.wSecond)};
}

void programPath(char* result, size_t resultSize) {
    if (resultSize == 0) return;
    const DWORD size = resultSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(resultSize);
    const DWORD n = GetModuleFileNameA(nullptr, result, size);
    if (n == 0 || n >= size) result[0] = 0;  // failed, or cut short
}

void exitProcess(uint32_t exitCode) { ExitProcess(exitCode); }

void installFaultHandler(FaultHandler handler) {
    faultHandler = handler;
    SetUnhandledExceptionFilter(unhandledException);
    SetConsoleCtrlHandler(consoleControl, TRUE);
}

uint32_t codeAddress(const void* returnAddress) {
    auto address = reinterpret_cast<uintptr_t>(returnAddress);
    if constexpr (sizeof(uintptr_t) > 4) {
        // The 64-bit host: an address does not fit 32 bits, so the offset from the program
        // image's base stands for it. On Windows the address itself is the code address.
        address -= reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    }
    return static_cast<uint32_t>(address);
}

}  // namespace platform

// The process entry. On Windows the linker makes it the program's entry point (the stack
// alignment there is not promised); on the host main() calls it.
extern "C" __attribute__((force_align_arg_pointer)) void velkorStart() { velkorMain(); }
