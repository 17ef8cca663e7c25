// Process services of velkor-w32: entry, end, clock, program path, faults, Ctrl-C and code
// addresses. kernel32 calls only.
#include "platform/platform.h"
#include "platform/w32/exceptions.h"
#include "platform/w32/interruption.h"
#include "platform/w32/kernel32.h"

namespace platform {
namespace {

using namespace win32;

constinit FaultHandler faultHandler = nullptr;
// Set once a fault or an interruption has been handed to the handler: its end path is running,
// and nothing more is delivered.
constinit bool delivered = false;

#if defined(_WIN32) && defined(__i386__)
// Windows calls the filter on the faulting thread's own stack, and after a stack overflow
// too little of it is left for the end path (it faults again, and the process ends without a
// word): the end path runs on this reserve instead, as the host stand-in runs it on its
// alternate signal stack.
alignas(16) constinit unsigned char reserveStack[65536] = {};

[[noreturn]] void deliverFault(int32_t number, uint32_t address, uint32_t code) {
    unsigned char* top = reserveStack + sizeof reserveStack;
    // The thread's stack bounds in its information block (FS:4 the base, FS:8 the limit) move
    // to the reserve too, as a fiber switch moves them: system code that checks or probes the
    // stack against them must see the stack in use.
    __asm__ volatile("movl %0, %%fs:4\n\tmovl %1, %%fs:8" : : "r"(top), "r"(reserveStack) : "memory");
    // Three arguments and a pad keep the handler's stack 16-byte aligned. It never returns.
    __asm__ volatile(
        "movl %0, %%esp\n\t"
        "subl $4, %%esp\n\t"
        "pushl %3\n\t"
        "pushl %2\n\t"
        "pushl %1\n\t"
        "call *%4\n\t"
        "ud2"
        :
        : "r"(top), "r"(number), "r"(address), "r"(code), "r"(faultHandler)
        : "memory");
    __builtin_unreachable();
}
#endif

LONG W32_API unhandledException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    // A fault inside the end path of an earlier one is left to the system, which ends the
    // process: a second report could only repeat the first one's trouble.
    if (faultHandler == nullptr || record == nullptr || delivered) return EXCEPTION_CONTINUE_SEARCH;
    delivered = true;
    const int32_t number = runErrorOfException(record->ExceptionCode);
    const uint32_t address = codeAddress(record->ExceptionAddress);
#if defined(_WIN32) && defined(__i386__)
    deliverFault(number, address, record->ExceptionCode);
#else
    faultHandler(number, address, record->ExceptionCode);
    delivered = false;  // only a test's handler comes back
    return EXCEPTION_EXECUTE_HANDLER;
#endif
}

// Ctrl-C and Ctrl-Break. Windows calls this on a new thread for each event while the main
// thread goes on, so running the end path here would race the run: both could be ending at
// once, and the report would share the I/O status, the heap and the console with a thread still
// at work. The request is only recorded; the main thread takes it at its next service call (see
// takeInterruption), which is where DOS looks for Ctrl-C too. Every event is answered here, so
// the system's default never ends the process: one that comes while another waits, or once
// the end path runs, changes nothing.
constinit int32_t interruptionRequest = 0;  // 0 none, 1 waiting, 2 taken or ending
BOOL W32_API consoleControl(DWORD event) {
    if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || faultHandler == nullptr) return FALSE;
    int32_t none = 0;
    __atomic_compare_exchange_n(&interruptionRequest, &none, 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return TRUE;
}

}  // namespace

namespace w32 {

void takeInterruption() {
    if (__atomic_load_n(&interruptionRequest, __ATOMIC_SEQ_CST) != 1) return;
    __atomic_store_n(&interruptionRequest, 2, __ATOMIC_SEQ_CST);
    if (delivered) return;
    delivered = true;
    // There is no faulting instruction: the address is that of the service call that took it.
    faultHandler(217, codeAddress(__builtin_return_address(0)), 0);
}

}  // namespace w32

LocalDateTime localDateTime() {
    w32::takeInterruption();
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return LocalDateTime{t.wYear,
                         static_cast<uint8_t>(t.wMonth),
                         static_cast<uint8_t>(t.wDay),
                         static_cast<uint8_t>(t.wHour),
                         static_cast<uint8_t>(t.wMinute),
                         static_cast<uint8_t>(t.wSecond)};
}

void programPath(char* result, size_t resultSize) {
    w32::takeInterruption();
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

// A request still waiting is dropped as well: the run is ending another way.
void ignoreInterruptions() { __atomic_store_n(&interruptionRequest, 2, __ATOMIC_SEQ_CST); }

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
