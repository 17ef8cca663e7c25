// Host signals shared by the stand-ins: fault contexts, the alternate stack, deferred Ctrl-C.
// Host code only.
#include "platform/host/hostsignals.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

namespace hostsignals {
namespace {

alignas(16) char alternateStack[1 << 20];  // room for the end path of the run
constinit uintptr_t stackLow = 0;          // lowest address the main stack may grow to

void findStackLow() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) stackLow = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attributes);
}

// sigaltstack is per thread, so it is set on every installation.
void useAlternateStack() {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
}

// takenAgain: taken, and another came while the program's handler had it.
enum : int { none, waiting, taken, takenAgain, held };
constinit int interruption = none;

void onInterrupt(int) {
    int expected = none;
    if (__atomic_compare_exchange_n(&interruption, &expected, waiting, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
        return;
    if (expected == taken)
        __atomic_compare_exchange_n(&interruption, &expected, takenAgain, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    // waiting, takenAgain or held: nothing more to record
}

}  // namespace

const int faultSignals[faultSignalCount] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

uintptr_t programCounter(const ucontext_t* context) {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

uintptr_t stackPointer(const ucontext_t* context) {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(context->uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

bool writeAccess(const ucontext_t* context) {
#if defined(__x86_64__) || defined(__i386__)
    return (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)context;
    return false;
#endif
}

void catchFaults(void (*handler)(int, siginfo_t*, void*), bool blockInterruption,
                 struct sigaction (*previous)[faultSignalCount]) {
    useAlternateStack();
    findStackLow();
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : faultSignals) sigaddset(&action.sa_mask, s);
    if (blockInterruption) sigaddset(&action.sa_mask, SIGINT);
    for (int i = 0; i < faultSignalCount; ++i)
        sigaction(faultSignals[i], &action, previous != nullptr ? &(*previous)[i] : nullptr);
}

void restoreFaults(const struct sigaction (&previous)[faultSignalCount]) {
    for (int i = 0; i < faultSignalCount; ++i) sigaction(faultSignals[i], &previous[i], nullptr);
}

bool stackExhausted(uintptr_t address, uintptr_t sp) {
    constexpr uintptr_t reach = 1 << 20;
    if (sp != 0 && address < sp + 256 && address + reach > sp) return true;
    return stackLow != 0 && address + 65536 > stackLow && address < stackLow + 65536;
}

void catchInterruption() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // A call the signal breaks into goes on: Ctrl-C is taken at the next one.
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool takeInterruption() {
    int expected = waiting;
    return __atomic_compare_exchange_n(&interruption, &expected, taken, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

void interruptionHandled() {
    int expected = taken;
    if (__atomic_compare_exchange_n(&interruption, &expected, none, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) return;
    if (expected == takenAgain)
        __atomic_compare_exchange_n(&interruption, &expected, waiting, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

void holdInterruption() { __atomic_store_n(&interruption, held, __ATOMIC_SEQ_CST); }

void endByInterruption() {
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
    // Inside a handler that blocks SIGINT it is only pending so far.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    _exit(128 + SIGINT);  // not reached: the default action ends the process
}

}  // namespace hostsignals
