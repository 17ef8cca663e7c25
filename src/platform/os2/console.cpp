// Standard output and standard error of velkor-os2: DOSCALLS calls only. Raw bytes, one
// DosWrite for what is handed over; failures are ignored.
#include "platform/os2/doscalls.h"
#include "platform/platform.h"

namespace platform {
namespace {

using namespace os2;

constexpr HFILE standardOutput = 1;
constexpr HFILE standardError = 2;

void writeTo(HFILE handle, const void* bytes, uint32_t count) {
    ULONG written = 0;
    DosWrite(handle, bytes, count, &written);
}

}  // namespace

void writeStandardOutput(const void* bytes, uint32_t count) { writeTo(standardOutput, bytes, count); }

void writeStandardError(const void* bytes, uint32_t count) { writeTo(standardError, bytes, count); }

void writeFallbackLine(const char* text, uint32_t length) { writeTo(standardError, text, length); }

}  // namespace platform
