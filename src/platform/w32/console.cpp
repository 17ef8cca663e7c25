// Standard output and standard error of velkor-w32: kernel32 calls only. Raw bytes, one
// WriteFile for what is handed over; failures are ignored.
#include "platform/platform.h"
#include "platform/w32/interruption.h"
#include "platform/w32/kernel32.h"

namespace platform {
namespace {

using namespace win32;

void writeTo(DWORD which, const void* bytes, uint32_t count) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == invalidHandleValue()) return;
    DWORD written = 0;
    WriteFile(h, bytes, count, &written, nullptr);
}

}  // namespace

void writeStandardOutput(const void* bytes, uint32_t count) {
    w32::takeInterruption();
    writeTo(STD_OUTPUT_HANDLE, bytes, count);
}

void writeStandardError(const void* bytes, uint32_t count) {
    w32::takeInterruption();
    writeTo(STD_ERROR_HANDLE, bytes, count);
}

// The last words of the end path: no Ctrl-C is taken here.
void writeFallbackLine(const char* text, uint32_t length) { writeTo(STD_ERROR_HANDLE, text, length); }

}  // namespace platform
