// Run-time errors and the end path. The chain cannot loop: each handler is unhooked before it
// is called. Nothing here allocates, so an out-of-memory stop can still be reported.
#include "runtime/runerror.h"

#include "platform/platform.h"

namespace rt {
namespace {

// Holds the one pending error and the one hooked handler, and brings every end of the run through
// endPath. halt and runErrorAt fill in the pending error and then enter that path, which calls
// handlers until none is hooked, prints a fallback line if the error address is still set, and
// exits with the stored code. Only one handler is held at a time, so a chain exists only as far as
// a running handler hooks the next one with setExitHandler.
constinit PendingError pendingError{0, 0, 0};
constinit ExitHandler installedHandler = nullptr;

void faultToRunError(int32_t number, uint32_t address, uint32_t exceptionCode) {
    runErrorAt(number, address, exceptionCode);
}

// Writes no terminator and checks no bound; the result is the position for the next piece.
uint32_t appendText(char* out, uint32_t at, const char* text) {
    while (*text != 0) out[at++] = *text++;
    return at;
}

// The language support layer's own report of an error that no handler took.
void writeFallbackLine() {
    const PendingError& e = pendingError;
    // The longest line is the second form with an exception code: 67 characters, counting an
    // 11-character number and the line end.
    char line[96];
    uint32_t n = 0;
    if (platform::thisBuild().fallbackLine == platform::FallbackLine::dosFixedWidth) {
        // "Runtime error 000 at 0000:0000." with the fields written over the zeros.
        n = appendText(line, n, "Runtime error ");
        // Keeps the number to exactly three digits: 7 prints as 007, 203 as 203.
        uint32_t number = static_cast<uint32_t>(e.exitCode) % 1000;
        line[n++] = static_cast<char>('0' + number / 100);
        line[n++] = static_cast<char>('0' + number / 10 % 10);
        line[n++] = static_cast<char>('0' + number % 10);
        n = appendText(line, n, " at ");
        // The high and low halves of the address are printed apart: 0x00120034 gives 0012:0034.
        n += formatHex(line + n, e.errorAddress >> 16, 4);
        line[n++] = ':';
        n += formatHex(line + n, e.errorAddress & 0xFFFFu, 4);
        line[n++] = '.';
    } else {
        n = appendText(line, n, "Runtime error ");
        n += formatDecimal(line + n, e.exitCode);
        n = appendText(line, n, " at ");
        n += formatHex(line + n, e.errorAddress, 8);
        if (e.exceptionCode != 0) {
            n = appendText(line, n, " (Exception ");
            n += formatHex(line + n, e.exceptionCode, 8);
            line[n++] = ')';
        }
        n = appendText(line, n, " TID=1.");
    }
    line[n++] = '\r';
    line[n++] = '\n';
    platform::writeFallbackLine(line, n);
}

[[noreturn]] void endPath() {
    platform::ignoreInterruptions();
    // A handler that raises a run-time error enters this path again with the new error; since it
    // is already unhooked, the loop goes on with whatever is hooked by then.
    while (installedHandler != nullptr) {
        ExitHandler handler = installedHandler;
        installedHandler = nullptr;
        handler();
    }
    // Tested after the handlers, because one that has reported the error clears the address
    // through pending(). The exit code is kept either way.
    if (pendingError.errorAddress != 0) writeFallbackLine();
    platform::exitProcess(static_cast<uint32_t>(pendingError.exitCode));
}

}  // namespace

PendingError& pending() { return pendingError; }

ExitHandler exitHandler() { return installedHandler; }
void setExitHandler(ExitHandler handler) { installedHandler = handler; }

void installFaultHandling() { platform::installFaultHandler(faultToRunError); }

void halt(int32_t exitCode) {
    // Replaces an error already pending, so a handler that calls halt also drops the fallback
    // line.
    pendingError.exitCode = exitCode;
    pendingError.errorAddress = 0;
    pendingError.exceptionCode = 0;
    endPath();
}

void runError(int32_t number) {
    // The return address is that of runError's caller only while this function is not inlined.
    runErrorAt(number, platform::codeAddress(__builtin_return_address(0)), 0);
}

void runErrorAt(int32_t number, uint32_t address, uint32_t exceptionCode) {
    pendingError.exitCode = number;
    // An error must never read as "no error", whatever its address.
    pendingError.errorAddress = address != 0 ? address : 1;
    pendingError.exceptionCode = exceptionCode;
    endPath();
}

uint32_t formatDecimal(char* out, int32_t value) {
    char digits[11];
    uint32_t count = 0;
    // Widened first, so that negating -2147483648 does not overflow.
    int64_t v = value;
    const bool negative = v < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    // The body runs at least once, so 0 gives the digit 0. Digits come out lowest first and are
    // reversed below.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    uint32_t n = 0;
    if (negative) out[n++] = '-';
    while (count > 0) out[n++] = digits[--count];
    return n;
}

uint32_t formatHex(char* out, uint32_t value, uint32_t digits) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    // Highest digit first: 0x1A2B with 4 digits shifts by 12, 8, 4 and 0. Digits above the
    // requested count are dropped, and digits must not exceed 8, or the shift would reach the
    // width of the value.
    for (uint32_t i = 0; i < digits; ++i) out[i] = hexDigits[(value >> (4 * (digits - 1 - i))) & 15];
    return digits;
}

}  // namespace rt
