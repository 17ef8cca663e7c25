// The fault trigger of velkor-w32-faults.exe, the Windows program the Wine cases run; the
// shipped velkor-w32.exe has none. The faults build links the shipped services with
// --wrap on platform::writeStandardOutput, so that every line of standard output comes here
// first, and the first line (the banner, once the exit report is in place) does what
// VELKOR_FAULT asks: "access" writes to an address no program owns, "divide" divides an
// integer by zero, "stack" recurses until the stack is gone, and "interrupt" says "waiting
// for Ctrl-C" on standard error and waits up to 30 seconds for one. "interrupt again" does the
// same, and the next console line, the first of the report, then says "waiting for another
// Ctrl-C" and waits up to 30 seconds until another has come and been answered ("no other
// Ctrl-C came" when none did). "interrupt twice" takes no Ctrl-C until a second one has come
// and been answered: after the first it says "waiting for another Ctrl-C", then takes the
// first at the end of the wait. Freestanding, kernel32 calls only.
#include "platform/platform.h"
#include "platform/w32/interruption.h"
#include "platform/w32/kernel32.h"

namespace platform::w32 {
namespace {

constinit bool triggerUsed = false;
constinit bool waitAgain = false;
constinit int32_t requestsSeen = 0;
volatile uintptr_t unownedAddress = 16;
volatile int zero = 0;
volatile int dividend = 7;  // 1 / x would be turned into a comparison
volatile int sink = 0;
volatile int neverDepth = -1;

__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == neverDepth) return 0;
    return recurse(depth + 1) + pad[0];
}

// Waits up to 30 seconds until the handlers have been asked more than `seen` times, and gives
// the program's handler, asked after ours, time to answer; false when none came.
bool anotherRequest(int32_t seen) {
    for (int i = 0; i < 1500 && __atomic_load_n(&requestsSeen, __ATOMIC_SEQ_CST) == seen; ++i) win32::Sleep(20);
    if (__atomic_load_n(&requestsSeen, __ATOMIC_SEQ_CST) == seen) return false;
    win32::Sleep(200);
    return true;
}

bool asked(const char* value, const char* word) {
    while (*word != 0 && *value == *word) ++value, ++word;
    return *word == 0 && *value == 0;
}

// Added after the program's own handler, so Windows calls it first: it counts the request
// and hands it on, and the program's handler answers it.
win32::BOOL W32_API countRequest(win32::DWORD event) {
    if (event == win32::CTRL_C_EVENT || event == win32::CTRL_BREAK_EVENT)
        __atomic_add_fetch(&requestsSeen, 1, __ATOMIC_SEQ_CST);
    return win32::FALSE;
}

void faultTrigger() {
    if (waitAgain) {
        waitAgain = false;
        static constexpr char waiting[] = "waiting for another Ctrl-C\r\n";
        const int32_t before = __atomic_load_n(&requestsSeen, __ATOMIC_SEQ_CST);
        writeStandardError(waiting, sizeof waiting - 1);
        static constexpr char none[] = "no other Ctrl-C came\r\n";
        if (!anotherRequest(before)) writeStandardError(none, sizeof none - 1);
        return;
    }
    if (triggerUsed) return;
    triggerUsed = true;
    char value[16];
    const win32::DWORD n = win32::GetEnvironmentVariableA("VELKOR_FAULT", value, sizeof value);
    if (n == 0 || n >= sizeof value) return;
    if (asked(value, "access")) *reinterpret_cast<volatile int*>(unownedAddress) = 1;
    if (asked(value, "divide")) sink = dividend / zero;
    if (asked(value, "stack")) sink = recurse(0);
    if (asked(value, "interrupt twice")) {
        win32::SetConsoleCtrlHandler(countRequest, win32::TRUE);
        static constexpr char waiting[] = "waiting for Ctrl-C\r\n";
        writeStandardError(waiting, sizeof waiting - 1);
        // Written without taking the Ctrl-C that has come, as the end path writes.
        static constexpr char another[] = "waiting for another Ctrl-C\r\n";
        static constexpr char none[] = "no other Ctrl-C came\r\n";
        if (!anotherRequest(0)) return;
        writeFallbackLine(another, sizeof another - 1);
        if (!anotherRequest(1)) writeFallbackLine(none, sizeof none - 1);
        takeInterruption();
    }
    if (asked(value, "interrupt") || asked(value, "interrupt again")) {
        waitAgain = asked(value, "interrupt again");
        win32::SetConsoleCtrlHandler(countRequest, win32::TRUE);
        static constexpr char waiting[] = "waiting for Ctrl-C\r\n";
        writeStandardError(waiting, sizeof waiting - 1);
        for (int i = 0; i < 1500; ++i) {
            win32::Sleep(20);
            takeInterruption();
        }
    }
}

}  // namespace
}  // namespace platform::w32

// platform::writeStandardOutput(const void*, uint32_t) under the linker's --wrap (see
// cmake/windows-program.cmake): its callers reach __wrap_<name>, and __real_<name> is the
// shipped function itself.
extern "C" bool __real__ZN8platform19writeStandardOutputEPKvj(const void* bytes, uint32_t count);
extern "C" bool __wrap__ZN8platform19writeStandardOutputEPKvj(const void* bytes, uint32_t count);
bool __wrap__ZN8platform19writeStandardOutputEPKvj(const void* bytes, uint32_t count) {
    platform::w32::faultTrigger();
    return __real__ZN8platform19writeStandardOutputEPKvj(bytes, count);
}
