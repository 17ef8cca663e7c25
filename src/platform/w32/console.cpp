// Standard output and standard error of velkor-w32: kernel32 calls only. Raw bytes, one
// WriteFile for what is handed over; a failure is told only to the caller.
#include "platform/platform.h"
#include "platform/w32/interruption.h"
#include "platform/w32/kernel32.h"

namespace platform {
namespace {

using namespace win32;

bool writeTo(DWORD which, const void* bytes, uint32_t count) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == invalidHandleValue()) return false;
    DWORD written = 0;
    return WriteFile(h, bytes, count, &written, nullptr) != 0 && written == count;
}

}  // namespace

bool writeStandardOutput(const void* bytes, uint32_t count) {
    w32::takeInterruption();
    return writeTo(STD_OUTPUT_HANDLE, bytes, count);
}

void writeStandardError(const void* bytes, uint32_t count) {
    w32::takeInterruption();
    writeTo(STD_ERROR_HANDLE, bytes, count);
}

// The last words of the end path: no Ctrl-C is taken here.
void writeFallbackLine(const char* text, uint32_t length) { writeTo(STD_ERROR_HANDLE, text, length); }

}  // namespace platform
