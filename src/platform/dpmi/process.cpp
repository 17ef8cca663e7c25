// Process services of velkor-dpmi: entry on the program's own stack and the stack check, end,
// clock, program path, faults, Ctrl-C and code addresses. DOS, DPMI host and KERNEL calls only.
#include "platform/dpmi/dos.h"
#include "platform/dpmi/exceptions.h"
#include "platform/packing.h"
#include "platform/platform.h"

namespace platform {
namespace {

using dos::DosRegisters;

// The program's stack. The 16-bit program this build stands for has 16384 bytes; this one is
// 64-bit code and gets twice that. Measured on x86-64: a normal run peaks near 5.5 KiB (near
// 14 KiB in the sanitizer build, whose frames carry red zones), and each settings file nested
// through INCLUDE adds 64 bytes (about 180 with the sanitizer), so a chain of some 450 files
// (120) ends in run-time error 202, well below the host's limit of open files. The stand-in's
// own calls run below the limit and are not counted.
constexpr uint32_t programStackBytes = 2 * 16384;

// Every routine of the program checks in its prologue that its frame lies above the limit: the
// build compiles it with -fsplit-stack, whose prologue compares the stack pointer less the frame
// with the thread's stack-limit word and calls __morestack below it (a compare and a branch,
// inlined; no call while the frame fits). The word is 0, no limit, until the program runs on its
// stack and again once the end path runs. Routines that run with the check off, or on another
// stack, carry no_split_stack.
__attribute__((no_split_stack)) void setStackLimit(uintptr_t limit);
void setStackLimit(uintptr_t limit) {
#if defined(__x86_64__)
    asm volatile("movq %0, %%fs:0x70" : : "r"(limit) : "memory");
#elif defined(__i386__)
    asm volatile("movl %0, %%gs:0x30" : : "r"(limit) : "memory");
#else
#error "the stack check needs the split-stack limit word of this processor"
#endif
}

constinit FaultHandler faultHandler = nullptr;

constexpr int32_t stackOverflowError = 202;

// A fault ends the run. The check is off first: the end path runs wherever the fault left the
// stack, and the address is worked out by a checked routine.
[[noreturn]] __attribute__((no_split_stack)) void endWithFault(int32_t number, const void* where,
                                                               uint32_t exceptionCode);
void endWithFault(int32_t number, const void* where, uint32_t exceptionCode) {
    setStackLimit(0);
    const uint32_t address = where != nullptr ? codeAddress(where) : 0;
    if (faultHandler != nullptr) faultHandler(number, address, exceptionCode);
    exitProcess(static_cast<uint32_t>(number));
}

// The handlers run on the stand-in's own stack, so the check is off before any checked routine.
__attribute__((no_split_stack)) void onException(const dos::ExceptionFrame& frame);
void onException(const dos::ExceptionFrame& frame) {
    setStackLimit(0);
    endWithFault(dos::runErrorOfException(frame.exception), frame.instruction, frame.exception);
}

// Ctrl-C ends the run as run-time error 217; there is no code address to give.
__attribute__((no_split_stack)) void onCtrlC();
void onCtrlC() { endWithFault(217, nullptr, 0); }

// Once the end path runs, a Ctrl-C handler that comes back (an IRET): DOS goes on with its call.
__attribute__((no_split_stack)) void passOverCtrlC();
void passOverCtrlC() {}

[[noreturn]] __attribute__((no_split_stack)) void programEntry();
void programEntry() {
    setStackLimit(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - programStackBytes);
    velkorMain();
}

DosRegisters call(uint8_t function, uint8_t subFunction = 0) {
    DosRegisters r;
    r.setAx(function, subFunction);
    dos::int21(r);
    return r;
}

}  // namespace

// DOS reads the date and the time in two calls. The date is read again behind the time; when
// midnight came between them, the time is read once more, so that it belongs to the new date.
LocalDateTime localDateTime() {
    DosRegisters date = call(dos::getDate);
    DosRegisters time = call(dos::getTime);
    const DosRegisters dateAfter = call(dos::getDate);
    if (dateAfter.cx != date.cx || dateAfter.dx != date.dx) {
        date = dateAfter;
        time = call(dos::getTime);
    }
    return LocalDateTime{date.cx, date.dh(), date.dl(), time.ch(), time.cl(), time.dh()};
}

// DOS 3.0 and later store the program's path behind the environment strings: after the empty
// string that ends them comes a word count, then the path.
void programPath(char* result, size_t resultSize) {
    if (resultSize == 0) return;
    result[0] = 0;
    if (call(dos::getVersion).al() < 3) return;
    const char* at = dos::environmentBlock();
    if (at == nullptr) return;
    while (*at != 0) {
        while (*at != 0) ++at;
        ++at;
    }
    ++at;
    const uint32_t count = packing::littleEndian(reinterpret_cast<const uint8_t*>(at), 2);
    if (count == 0) return;
    at += 2;
    size_t n = 0;
    while (at[n] != 0 && n + 1 < resultSize) {
        result[n] = at[n];
        ++n;
    }
    result[at[n] == 0 ? n : 0] = 0;  // a path cut short is no path
}

void exitProcess(uint32_t exitCode) {
    DosRegisters r;
    r.setAx(dos::exitProcess, static_cast<uint8_t>(exitCode & 0xFFu));
    dos::int21(r);
    __builtin_trap();  // DOS does not come back from 4Ch
}

void installFaultHandler(FaultHandler handler) {
    faultHandler = handler;
    constexpr uint8_t exceptions[] = {dos::divideError,   dos::overflow,          dos::boundRange,
                                      dos::invalidOpcode, dos::stackFault,        dos::generalProtection,
                                      dos::pageFault,     dos::floatingPointError};
    for (uint8_t e : exceptions) dos::setExceptionHandler(e, onException);
    dos::setInterruptVector(dos::ctrlCInterrupt, onCtrlC);
}

void ignoreInterruptions() { dos::setInterruptVector(dos::ctrlCInterrupt, passOverCtrlC); }

// Code segment number (from 1) in the upper 16 bits, the offset within it in the lower 16;
// the program's code is counted in segments of 64 KiB from its start.
uint32_t codeAddress(const void* returnAddress) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(returnAddress) - reinterpret_cast<uintptr_t>(dos::codeBase());
    const auto segment = static_cast<uint32_t>(offset / 65536 + 1);
    return segment << 16 | static_cast<uint32_t>(offset % 65536);
}

}  // namespace platform

extern "C" {

// Called by a routine's prologue when its frame would reach below the limit, with the return
// address into that prologue on top of the stack; it does not return. The end of the run takes
// its room from below the limit.
__attribute__((no_split_stack, noreturn, used)) void velkorStackOverflow(const void* where);
void velkorStackOverflow(const void* where) { platform::endWithFault(platform::stackOverflowError, where, 0); }

#if defined(__x86_64__)
asm(".text\n"
    ".globl __morestack\n"
    ".type __morestack, @function\n"
    "__morestack:\n"
    "    movq (%rsp), %rdi\n"
    "    andq $-16, %rsp\n"
    "    call velkorStackOverflow\n"
    "    ud2\n"
    ".size __morestack, . - __morestack\n");
#elif defined(__i386__)
asm(".text\n"
    ".globl __morestack\n"
    ".type __morestack, @function\n"
    "__morestack:\n"
    "    movl (%esp), %eax\n"
    "    andl $-16, %esp\n"
    "    subl $12, %esp\n"
    "    pushl %eax\n"
    "    call velkorStackOverflow\n"
    "    ud2\n"
    ".size __morestack, . - __morestack\n");
#endif

// The process entry: the program runs on its own stack from the first of its routines.
void velkorStart() { dos::startProgram(platform::programEntry, platform::programStackBytes); }

}  // extern "C"
