// Standard output and standard error of velkor-os2: DOSCALLS calls only. Raw bytes, one
// DosWrite for what is handed over; a failure is told only to the caller.
#include "platform/os2/doscalls.h"
#include "platform/platform.h"

namespace platform {
namespace {

using namespace os2;

constexpr HFILE standardOutput = 1;
constexpr HFILE standardError = 2;

bool writeTo(HFILE handle, const void* bytes, uint32_t count) {
    ULONG written = 0;
    return DosWrite(handle, bytes, count, &written) == 0 && written == count;
}

}  // namespace

bool writeStandardOutput(const void* bytes, uint32_t count) { return writeTo(standardOutput, bytes, count); }

void writeStandardError(const void* bytes, uint32_t count) { writeTo(standardError, bytes, count); }

void writeFallbackLine(const char* text, uint32_t length) { writeTo(standardError, text, length); }

}  // namespace platform
