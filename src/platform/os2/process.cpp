// Process services of velkor-os2: entry, end, clock, program path, faults, Ctrl-C and code
// addresses. DOSCALLS calls only.
#include "platform/os2/doscalls.h"
#include "platform/os2/exceptions.h"
#include "platform/platform.h"

namespace platform {
namespace {

using namespace os2;

constinit FaultHandler faultHandler = nullptr;
constinit bool reportingFault = false;

ULONG OS2_API exceptionHandler(EXCEPTIONREPORTRECORD* report, EXCEPTIONREGISTRATIONRECORD*, CONTEXTRECORD*, PVOID) {
    // One report per process: a second exception while the run ends is the system's.
    if (report == nullptr || faultHandler == nullptr || reportingFault || !reportsException(*report))
        return XCPT_CONTINUE_SEARCH;
    reportingFault = true;
    const ULONG code = report->ExceptionNum;
    faultHandler(runErrorOfException(code), hasCodeAddress(code) ? codeAddress(report->ExceptionAddress) : 0, code);
    return XCPT_CONTINUE_EXECUTION;  // not reached: the fault handler ends the process
}

}  // namespace

LocalDateTime localDateTime() {
    DATETIME t{};
    DosGetDateTime(&t);
    return LocalDateTime{t.year, t.month, t.day, t.hours, t.minutes, t.seconds};
}

// The module name of the program, which the process information block names.
void programPath(char* result, size_t resultSize) {
    if (resultSize == 0) return;
    result[0] = 0;
    TIB* thread = nullptr;
    PIB* process = nullptr;
    if (DosGetInfoBlocks(&thread, &process) != NO_ERROR || process == nullptr) return;
    const ULONG size = resultSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(resultSize);
    if (DosQueryModuleName(process->pib_hmte, size, result) != NO_ERROR) result[0] = 0;
}

void exitProcess(uint32_t exitCode) { DosExit(EXIT_PROCESS, exitCode); }

// The exception handler is registered at the process entry; from here on it reports.
void installFaultHandler(FaultHandler handler) { faultHandler = handler; }

// The end path is a section that must complete: OS/2 holds Ctrl-C and Ctrl-Break back while it
// runs (a fault still comes to the handler), and the process ends before leaving it.
void ignoreInterruptions() {
    ULONG nesting = 0;
    DosEnterMustComplete(&nesting);
}

uint32_t codeAddress(const void* returnAddress) {
    auto address = reinterpret_cast<uintptr_t>(returnAddress);
    if constexpr (sizeof(uintptr_t) > 4) address -= codeBase();
    return static_cast<uint32_t>(address);
}

}  // namespace platform

// The process entry. The registration record of the exception handler must lie on the stack
// of the thread it guards, in a frame that outlives the run: this one never returns.
extern "C" __attribute__((force_align_arg_pointer)) void velkorStart() {
    os2::EXCEPTIONREGISTRATIONRECORD registration{nullptr, platform::exceptionHandler};
    os2::DosSetExceptionHandler(&registration);
    velkorMain();
}
