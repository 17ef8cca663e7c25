// Host signals under the kernel32, DOSCALLS and DOS stand-ins: what a fault signal's context
// tells, the alternate stack the fault handlers run on, and Ctrl-C recorded in its handler and
// taken at the next platform call. Each stand-in maps these onto its own platform's exceptions.
// Host code: libc and POSIX allowed.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstdint>

namespace hostsignals {

// The interrupted context of a fault.
uintptr_t programCounter(const ucontext_t* context);
uintptr_t stackPointer(const ucontext_t* context);
bool writeAccess(const ucontext_t* context);  // a page fault caused by a write; false where unknown

// The processor fault signals: SIGSEGV, SIGBUS, SIGFPE, SIGILL.
constexpr int faultSignalCount = 4;
extern const int faultSignals[faultSignalCount];

// Puts handler on every fault signal, on the alternate stack (a stack fault leaves no room on
// the stack itself), with the fault signals blocked while it runs, so that a fault inside the
// report ends the process; blockInterruption blocks SIGINT as well. Keeps the earlier actions
// in previous when it is not null. Also notes where the main thread's stack ends.
void catchFaults(void (*handler)(int, siginfo_t*, void*), bool blockInterruption,
                 struct sigaction (*previous)[faultSignalCount]);
void restoreFaults(const struct sigaction (&previous)[faultSignalCount]);

// A fault at or just below the stack pointer, or at the lowest reach of the main thread's stack
// (noted by catchFaults), is the stack that cannot grow.
bool stackExhausted(uintptr_t address, uintptr_t stackPointer);

// Ctrl-C the way DOS and OS/2 deliver it: the SIGINT handler only records it, and the stand-in
// takes it at the start of its next call, outside the handler, where the program's end path
// may run (the end path is not async-signal-safe). Ctrl-Cs do not pile up: one that comes while
// another waits is the same one. One that comes while the program's handler has the last one
// waits until the handler comes back (OS/2 holds a signal back until the one before it is
// acknowledged, DOS sees the key at its next check). Once held, none counts any more.
void catchInterruption();    // SIGINT recorded from here on
bool takeInterruption();     // true once for a waiting Ctrl-C
void interruptionHandled();  // the program's handler came back: a Ctrl-C since then now waits
void holdInterruption();     // none is taken and none ends the process, a waiting one included
[[noreturn]] void endByInterruption();  // the host default of SIGINT, as if nobody caught it

}  // namespace hostsignals
