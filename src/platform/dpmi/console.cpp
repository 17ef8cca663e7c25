// Standard output and standard error of velkor-dpmi, and the fallback line: DOS interrupt 21h
// functions only. Raw bytes, handed on at once; a failure is told only to the caller.
#include "platform/dpmi/dos.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr uint16_t standardOutput = 1;
constexpr uint16_t standardError = 2;

// Function 40h; one call for what is handed over unless it passes the 16-bit count.
// A full disk is no error to DOS: fewer bytes written than asked says it.
bool writeTo(uint16_t handle, const void* bytes, uint32_t count) {
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const uint32_t piece = count < 0xFFFFu ? count : 0xFFFFu;
        dos::DosRegisters r;
        r.setAx(dos::writeFile, 0);
        r.bx = handle;
        r.cx = static_cast<uint16_t>(piece);
        r.dsDx = const_cast<char*>(at);
        dos::int21(r);
        if (r.carry() || r.ax == 0) return false;
        at += r.ax;
        count -= r.ax;
    }
    return true;
}

}  // namespace

bool writeStandardOutput(const void* bytes, uint32_t count) { return writeTo(standardOutput, bytes, count); }

void writeStandardError(const void* bytes, uint32_t count) { writeTo(standardError, bytes, count); }

// Function 09h writes up to a '$'; the line itself holds none.
void writeFallbackLine(const char* text, uint32_t length) {
    char line[128];
    uint32_t at = 0;
    while (at < length) {
        uint32_t n = 0;
        while (n + 1 < sizeof line && at < length) line[n++] = text[at++];
        line[n] = '$';
        dos::DosRegisters r;
        r.setAx(dos::displayString, 0);
        r.dsDx = line;
        dos::int21(r);
    }
}

}  // namespace platform
