// The DOSCALLS stand-in: the calls declared in platform/os2/doscalls.h, over POSIX and hostfs,
// with OS/2 return codes. Host code only.
//
// File handles are the host descriptors (0, 1 and 2 are the standard ones, as on OS/2). Every
// block DosAllocMem hands out is committed; VELKOR_HOST_MEMORY caps the live bytes and sets the
// free-memory figures. Processor faults arrive on an alternate stack and go to the registered
// exception handlers, latest first, as OS/2 exceptions; SIGINT is recorded and raised as
// XCPT_SIGNAL at the start of the next DOSCALLS call. When none takes one, the host's own
// default ends the process.
#include "platform/os2/doscalls.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/hostfs.h"
#include "platform/host/hostsession.h"
#include "platform/host/hostmemory.h"
#include "platform/host/hostsignals.h"
#include "platform/packing.h"

extern "C" char** environ;

namespace os2 {
namespace {

hostmemory::Account& memoryAccount() { return hostmemory::account(hostmemory::Owner::doscalls); }

// The one translation of host outcomes into OS/2 return codes. An open whose flags say to fail
// when the file is missing or when it exists fails with ERROR_OPEN_FAILED.
APIRET os2Code(hostfs::Outcome o, bool opening = false) {
    using hostfs::Outcome;
    switch (o) {
        case Outcome::ok: return NO_ERROR;
        case Outcome::fileNotFound: return opening ? ERROR_OPEN_FAILED : ERROR_FILE_NOT_FOUND;
        case Outcome::pathNotFound: return ERROR_PATH_NOT_FOUND;
        case Outcome::accessDenied: return ERROR_ACCESS_DENIED;
        case Outcome::invalidHandle: return ERROR_INVALID_HANDLE;
        case Outcome::noMatch: return ERROR_NO_MORE_FILES;
        case Outcome::fileExists: return ERROR_OPEN_FAILED;
        case Outcome::alreadyExists: return ERROR_ACCESS_DENIED;  // DosCreateDir of a directory that is there
        case Outcome::diskFull: return ERROR_DISK_FULL;
        case Outcome::tooManyOpenFiles: return ERROR_TOO_MANY_OPEN_FILES;
        case Outcome::invalidName: return ERROR_INVALID_NAME;
        case Outcome::invalidParameter: return ERROR_INVALID_PARAMETER;
        case Outcome::negativeSeek: return ERROR_NEGATIVE_SEEK;
        case Outcome::brokenPipe: return ERROR_BROKEN_PIPE;
        case Outcome::failure: return ERROR_GEN_FAILURE;
    }
    return ERROR_GEN_FAILURE;
}

int descriptorOf(HFILE h) { return h > static_cast<HFILE>(INT_MAX) ? -1 : static_cast<int>(h); }

bool isUnchanged(const FDATE& date, const FTIME& time) { return packedOf(date, time) == 0; }

void stampOf(int64_t utcSeconds, FDATE& date, FTIME& time) {
    uint32_t packed = 0;
    if (!hostfs::packLocal(utcSeconds, packed)) packed = packing::packStamp({1980, 1, 1, 0, 0, 0});  // the earliest
    unpackInto(packed, date, time);
}

ULONG clamp32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(value); }

void fillStatus(const hostfs::EntryStatus& entry, FILESTATUS3& status) {
    std::memset(&status, 0, sizeof status);
    stampOf(entry.times.change.seconds, status.fdateCreation, status.ftimeCreation);
    stampOf(entry.times.access.seconds, status.fdateLastAccess, status.ftimeLastAccess);
    stampOf(entry.times.modification.seconds, status.fdateLastWrite, status.ftimeLastWrite);
    status.cbFile = clamp32(entry.size);
    status.cbFileAlloc = clamp32(entry.allocated);
    status.attrFile = entry.attributes;
}

// A stamp of a FILESTATUS3 as a host time; false when it cannot be one. unchanged: it is 0,
// which leaves the time as it is.
bool timeOf(const FDATE& date, const FTIME& time, hostfs::Timestamp& t, bool& unchanged) {
    unchanged = isUnchanged(date, time);
    t = hostfs::Timestamp{0, 0};
    return unchanged || hostfs::unpackLocal(packedOf(date, time), t.seconds);
}

constexpr ULONG settableAttributes = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

// Directory searches: the handles DosFindFirst gives out (HDIR_SYSTEM among them).
struct Searches {
    std::set<HDIR> open;
};
Searches& searches() {
    static Searches* s = new Searches;  // never destroyed: usable to the very end
    return *s;
}


// The process and thread information blocks, made once.
constexpr HMODULE programModule = 1;

struct InfoBlocks {
    TIB2 tib2{1, 0x0200, 20, 0, 0};
    TIB tib{};
    PIB pib{};
    std::string commandArea;  // the program's name, its arguments, two zeros
    std::string environment;  // "name=value" texts, each with its zero, then one more zero
};
InfoBlocks& infoBlocks() {
    static InfoBlocks* blocksMade = [] {
        auto* b = new InfoBlocks;
        std::string name;
        if (hostfs::programPath(name) != hostfs::Outcome::ok) name.clear();
        b->commandArea = name + '\0' + hostsession::argumentText() + '\0' + '\0';
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) b->environment += std::string(*e) + '\0';
        b->environment += '\0';
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* low = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
                b->tib.tib_pstacklimit = static_cast<char*>(low) + size;
                b->tib.tib_pstack = low;
            }
            pthread_attr_destroy(&attributes);
        }
        b->tib.tib_ptib2 = &b->tib2;
        b->tib.tib_version = 20;
        b->tib.tib_ordinal = 1;
        b->pib.pib_ulpid = static_cast<ULONG>(getpid());
        b->pib.pib_ulppid = static_cast<ULONG>(getppid());
        b->pib.pib_hmte = programModule;
        b->pib.pib_pchcmd = b->commandArea.data();
        b->pib.pib_pchenv = b->environment.data();
        b->pib.pib_ultype = 2;  // a text-mode program in a window
        return b;
    }();
    return *blocksMade;
}

// Exceptions: the chain of registration records, latest first, and the host signals behind it.
constinit EXCEPTIONREGISTRATIONRECORD* chainHead = nullptr;  // null: END_OF_CHAIN
constinit bool signalsInstalled = false;
constinit bool handlingFault = false;  // handlers have a fault: a Ctrl-C waits, as SIGINT does

EXCEPTIONREGISTRATIONRECORD* endOfChain() {
    return reinterpret_cast<EXCEPTIONREGISTRATIONRECORD*>(static_cast<intptr_t>(-1));
}

// Linux reports a general-protection fault as SIGSEGV without an address; OS/2 tells a
// privileged instruction apart. The instruction is looked at past its prefixes.
bool privilegedInstructionAt(uintptr_t pc) {
#if defined(__x86_64__) || defined(__i386__)
    const auto* code = reinterpret_cast<const unsigned char*>(pc);
    size_t i = 0;
    const auto isPrefix = [](unsigned char c) {
        return c == 0x66 || c == 0x67 || c == 0xF2 || c == 0xF3 || (sizeof(void*) == 8 && (c & 0xF0) == 0x40);
    };
    while (i < 4 && isPrefix(code[i])) ++i;
    const unsigned char op = code[i];
    if (op == 0xF4 || op == 0xFA || op == 0xFB) return true;                   // hlt, cli, sti
    if ((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF)) return true;  // in, out
    if (op >= 0x6C && op <= 0x6F) return true;                                  // ins, outs
    if (op != 0x0F) return false;
    const unsigned char op2 = code[i + 1];
    // clts, invd, wbinvd, moves to and from control and debug registers, wrmsr, rdmsr
    return op2 == 0x06 || op2 == 0x08 || op2 == 0x09 || (op2 >= 0x20 && op2 <= 0x23) || op2 == 0x30 || op2 == 0x32;
#else
    (void)pc;
    return false;
#endif
}

ULONG exceptionOf(int signal, const siginfo_t* info, const ucontext_t* uc) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            if (info->si_code == SI_KERNEL && privilegedInstructionAt(hostsignals::programCounter(uc)))
                return XCPT_PRIVILEGED_INSTRUCTION;
            return hostsignals::stackExhausted(reinterpret_cast<uintptr_t>(info->si_addr),
                                               hostsignals::stackPointer(uc))
                       ? XCPT_UNABLE_TO_GROW_STACK
                       : XCPT_ACCESS_VIOLATION;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: return XCPT_INTEGER_DIVIDE_BY_ZERO;
                case FPE_INTOVF: return XCPT_INTEGER_OVERFLOW;
                case FPE_FLTDIV: return XCPT_FLOAT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF: return XCPT_FLOAT_OVERFLOW;
                case FPE_FLTUND: return XCPT_FLOAT_UNDERFLOW;
                case FPE_FLTRES: return XCPT_FLOAT_INEXACT_RESULT;
                case FPE_FLTSUB: return XCPT_ARRAY_BOUNDS_EXCEEDED;
                default: return XCPT_FLOAT_INVALID_OPERATION;
            }
        default:
            return info->si_code == ILL_PRVOPC ? XCPT_PRIVILEGED_INSTRUCTION : XCPT_ILLEGAL_INSTRUCTION;
    }
}

// Offers an exception to the registered handlers, latest first; true when one lets the thread
// go on.
bool offerException(EXCEPTIONREPORTRECORD& report) {
    for (EXCEPTIONREGISTRATIONRECORD* r = chainHead; r != nullptr && r != endOfChain(); r = r->prev_structure) {
        if (r->ExceptionHandler != nullptr && r->ExceptionHandler(&report, r, nullptr, nullptr) == XCPT_CONTINUE_EXECUTION)
            return true;
    }
    return false;
}

void onSignal(int signal, siginfo_t* info, void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    EXCEPTIONREPORTRECORD report{};
    report.ExceptionNum = exceptionOf(signal, info, uc);
    report.ExceptionAddress = reinterpret_cast<PVOID>(hostsignals::programCounter(uc));
    if (report.ExceptionNum == XCPT_ACCESS_VIOLATION) {
        report.cParameters = 2;
        report.ExceptionInfo[0] = hostsignals::writeAccess(uc) ? XCPT_WRITE_ACCESS : XCPT_READ_ACCESS;
        report.ExceptionInfo[1] = static_cast<ULONG>(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    handlingFault = true;
    const bool handled = offerException(report);
    handlingFault = false;
    if (handled) return;
    // Nobody took it: the host's default ends the process once the fault comes again.
    ::signal(signal, SIG_DFL);
}

// A Ctrl-C recorded since the last call becomes XCPT_SIGNAL here, on the calling thread, as
// OS/2 raises it when thread 1 comes back from the system. Inlined into every call, so the
// address is where the program goes on. Nobody taking it ends the process by SIGINT.
__attribute__((always_inline)) inline void takeSignal() {
    if (handlingFault || !hostsignals::takeInterruption()) return;
    EXCEPTIONREPORTRECORD report{};
    report.ExceptionNum = XCPT_SIGNAL;
    report.ExceptionAddress = __builtin_return_address(0);
    report.cParameters = 1;
    report.ExceptionInfo[0] = XCPT_SIGNAL_INTR;
    if (!offerException(report)) hostsignals::endByInterruption();
    hostsignals::interruptionHandled();
}

// Fault handlers block SIGINT too: a fault inside a handler ends the run, and a Ctrl-C then waits.
void installSignals() {
    hostsignals::catchFaults(onSignal, true, nullptr);
    hostsignals::catchInterruption();
    signalsInstalled = true;
}

}  // namespace

APIRET DosOpen(PCSZ pszFileName, HFILE* pHf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute, ULONG fsOpenFlags,
               ULONG fsOpenMode, EAOP2* peaop2) {
    takeSignal();
    if (pszFileName == nullptr || pHf == nullptr || pulAction == nullptr) return ERROR_INVALID_PARAMETER;
    if (peaop2 != nullptr) return ERROR_EAS_NOT_SUPPORTED;
    const ULONG ifNew = fsOpenFlags >> 4 & 0xF, ifExists = fsOpenFlags & 0xF;
    if ((fsOpenFlags & ~0xFFu) != 0 || ifNew > 1 || ifExists > 2) return ERROR_INVALID_PARAMETER;
    if ((ulAttribute & ~settableAttributes) != 0) return ERROR_INVALID_PARAMETER;
    hostfs::Access access = hostfs::Access::read;
    switch (fsOpenMode & 7) {
        case OPEN_ACCESS_READONLY: access = hostfs::Access::read; break;
        case OPEN_ACCESS_WRITEONLY: access = hostfs::Access::write; break;
        case OPEN_ACCESS_READWRITE: access = hostfs::Access::readWrite; break;
        default: return ERROR_INVALID_ACCESS;
    }
    // One of the four sharing modes is required: OS/2 has no compatibility mode.
    const ULONG sharing = fsOpenMode & 0x70;
    if (sharing == 0 || sharing > OPEN_SHARE_DENYNONE || (fsOpenMode & 0x08) != 0) return ERROR_INVALID_PARAMETER;
    if ((fsOpenMode & OPEN_FLAGS_DASD) != 0) return ERROR_INVALID_PARAMETER;  // no raw drives here
    // The three actions the os2 part asks for: open an existing file, create or replace, create
    // new. An open that can never succeed, and the two others, are refused.
    hostfs::Disposition disposition = hostfs::Disposition::openExisting;
    if (ifNew == 0 && ifExists == 1) {
        disposition = hostfs::Disposition::openExisting;
    } else if (ifNew == 1 && ifExists == 2) {
        disposition = hostfs::Disposition::createAlways;
    } else if (ifNew == 1 && ifExists == 0) {
        disposition = hostfs::Disposition::createNew;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    const bool sizes = ifNew == 1 || ifExists == 2;
    if (sizes && cbFile != 0 && access == hostfs::Access::read) return ERROR_INVALID_PARAMETER;
    uint32_t before = 0;
    const bool existed = hostfs::attributes(pszFileName, before) == hostfs::Outcome::ok;
    int fd = -1;
    const bool inheritable = (fsOpenMode & OPEN_FLAGS_NOINHERIT) == 0;
    const hostfs::Outcome o = hostfs::open(pszFileName, access, disposition, sharing, inheritable, fd);
    if (o != hostfs::Outcome::ok) return os2Code(o, true);
    const bool created = !existed;
    const bool replaced = existed && ifExists == 2;
    if ((created || replaced) && cbFile != 0) {
        uint64_t at = 0;
        hostfs::Outcome grown = hostfs::seek(fd, cbFile, hostfs::Origin::begin, at);
        if (grown == hostfs::Outcome::ok) grown = hostfs::truncate(fd);
        if (grown == hostfs::Outcome::ok) grown = hostfs::seek(fd, 0, hostfs::Origin::begin, at);
        if (grown != hostfs::Outcome::ok) {
            hostfs::close(fd);
            return os2Code(grown);
        }
    }
    // Attributes apply to a file that is made; of them the host keeps read-only.
    if (created && (ulAttribute & FILE_READONLY) != 0) hostfs::setAttributes(fd, FILE_READONLY);
    *pHf = static_cast<HFILE>(fd);
    *pulAction = created ? FILE_CREATED : replaced ? FILE_TRUNCATED : FILE_EXISTED;
    return NO_ERROR;
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual) {
    takeSignal();
    if (pcbActual == nullptr || (pBuffer == nullptr && cbRead != 0)) return ERROR_INVALID_PARAMETER;
    uint32_t done = 0;
    const int fd = descriptorOf(hFile);
    const hostfs::Outcome o = fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::read(fd, pBuffer, cbRead, done);
    *pcbActual = done;
    return os2Code(o);
}

APIRET DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual) {
    takeSignal();
    if (pcbActual == nullptr || (pBuffer == nullptr && cbWrite != 0)) return ERROR_INVALID_PARAMETER;
    uint32_t done = 0;
    const int fd = descriptorOf(hFile);
    const hostfs::Outcome o = fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::write(fd, pBuffer, cbWrite, done);
    *pcbActual = done;
    return os2Code(o);
}

APIRET DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, ULONG* ibActual) {
    takeSignal();
    if (ibActual == nullptr) return ERROR_INVALID_PARAMETER;
    const int fd = descriptorOf(hFile);
    if (fd < 0 || !hostfs::isOpen(fd)) return ERROR_INVALID_HANDLE;
    int64_t base = 0;
    uint64_t value = 0;
    switch (method) {
        case FILE_BEGIN: break;
        case FILE_CURRENT:
            if (const hostfs::Outcome o = hostfs::seek(fd, 0, hostfs::Origin::current, value); o != hostfs::Outcome::ok)
                return os2Code(o);
            base = static_cast<int64_t>(value);
            break;
        case FILE_END:
            if (const hostfs::Outcome o = hostfs::size(fd, value); o != hostfs::Outcome::ok) return os2Code(o);
            base = static_cast<int64_t>(value);
            break;
        default: return ERROR_INVALID_FUNCTION;
    }
    const int64_t target = base + ib;
    if (target < 0) return ERROR_NEGATIVE_SEEK;
    if (target > 0xFFFFFFFFll) return ERROR_INVALID_PARAMETER;  // past what a ULONG can tell
    uint64_t position = 0;
    const hostfs::Outcome o = hostfs::seek(fd, target, hostfs::Origin::begin, position);
    if (o != hostfs::Outcome::ok) return os2Code(o);
    *ibActual = static_cast<ULONG>(position);
    return NO_ERROR;
}

APIRET DosResetBuffer(HFILE hFile) {
    takeSignal();
    const int fd = descriptorOf(hFile);
    return os2Code(fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::flush(fd));
}

APIRET DosSetFileSize(HFILE hFile, ULONG cbSize) {
    takeSignal();
    const int fd = descriptorOf(hFile);
    if (fd < 0 || !hostfs::isOpen(fd)) return ERROR_INVALID_HANDLE;
    uint64_t kept = 0, at = 0;
    hostfs::Outcome o = hostfs::seek(fd, 0, hostfs::Origin::current, kept);
    if (o != hostfs::Outcome::ok) return os2Code(o);
    o = hostfs::seek(fd, cbSize, hostfs::Origin::begin, at);
    if (o == hostfs::Outcome::ok) o = hostfs::truncate(fd);
    // The file pointer stays where it was.
    hostfs::seek(fd, static_cast<int64_t>(kept), hostfs::Origin::begin, at);
    return os2Code(o);
}

APIRET DosClose(HFILE hFile) {
    takeSignal();
    const int fd = descriptorOf(hFile);
    return os2Code(fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::close(fd));
}

APIRET DosDelete(PCSZ pszFile) {
    takeSignal();
    if (pszFile == nullptr) return ERROR_INVALID_PARAMETER;
    return os2Code(hostfs::remove(pszFile));
}

APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
    takeSignal();
    if (pszOld == nullptr || pszNew == nullptr) return ERROR_INVALID_PARAMETER;
    return os2Code(hostfs::rename(pszOld, pszNew, false));
}

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
    takeSignal();
    if (pszPathName == nullptr || pInfoBuf == nullptr) return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    hostfs::EntryStatus entry{};
    if (const hostfs::Outcome o = hostfs::status(pszPathName, entry); o != hostfs::Outcome::ok) return os2Code(o);
    fillStatus(entry, *static_cast<FILESTATUS3*>(pInfoBuf));
    return NO_ERROR;
}

APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf, ULONG flOptions) {
    takeSignal();
    constexpr ULONG DSPI_WRTTHRU = 0x10;
    if (pszPathName == nullptr || pInfoBuf == nullptr || (flOptions & ~DSPI_WRTTHRU) != 0) return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
    const auto& status = *static_cast<const FILESTATUS3*>(pInfoBuf);
    if ((status.attrFile & ~settableAttributes) != 0) return ERROR_INVALID_PARAMETER;
    // The os2 part sets attributes by name and times by handle: stamps here are refused.
    if (!isUnchanged(status.fdateCreation, status.ftimeCreation) ||
        !isUnchanged(status.fdateLastAccess, status.ftimeLastAccess) ||
        !isUnchanged(status.fdateLastWrite, status.ftimeLastWrite))
        return ERROR_INVALID_PARAMETER;
    return os2Code(hostfs::setAttributes(pszPathName, status.attrFile));
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf) {
    takeSignal();
    if (pInfo == nullptr) return ERROR_INVALID_PARAMETER;
    const int fd = descriptorOf(hf);
    if (fd < 0 || !hostfs::isOpen(fd)) return ERROR_INVALID_HANDLE;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    hostfs::EntryStatus entry{};
    if (const hostfs::Outcome o = hostfs::status(fd, entry); o != hostfs::Outcome::ok) return os2Code(o);
    fillStatus(entry, *static_cast<FILESTATUS3*>(pInfo));
    return NO_ERROR;
}

APIRET DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr) {
    takeSignal();
    if (pType == nullptr || pAttr == nullptr) return ERROR_INVALID_PARAMETER;
    const int fd = descriptorOf(hFile);
    hostfs::HandleKind kind = hostfs::HandleKind::disk;
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (const hostfs::Outcome o = hostfs::handleKind(fd, kind); o != hostfs::Outcome::ok) return os2Code(o);
    constexpr ULONG characterDevice = 0x8000;  // the device attribute word's bit 15
    *pType = kind == hostfs::HandleKind::pipe     ? HANDTYPE_PIPE
             : kind == hostfs::HandleKind::device ? HANDTYPE_DEVICE
                                                  : HANDTYPE_FILE;
    *pAttr = kind == hostfs::HandleKind::device ? characterDevice : 0;
    return NO_ERROR;
}

APIRET DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
    takeSignal();
    if (pInfoBuf == nullptr) return ERROR_INVALID_PARAMETER;
    const int fd = descriptorOf(hf);
    if (fd < 0 || !hostfs::isOpen(fd)) return ERROR_INVALID_HANDLE;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
    // A handle opened for reading only may not change the file.
    const hostfs::OpenRecord* record = hostfs::openRecord(fd);
    if (record != nullptr && record->access == hostfs::Access::read) return ERROR_ACCESS_DENIED;
    const auto& status = *static_cast<const FILESTATUS3*>(pInfoBuf);
    if ((status.attrFile & ~settableAttributes) != 0) return ERROR_INVALID_PARAMETER;
    hostfs::Timestamp access{}, written{};
    bool keepAccess = true, keepWritten = true;
    if (!timeOf(status.fdateLastAccess, status.ftimeLastAccess, access, keepAccess) ||
        !timeOf(status.fdateLastWrite, status.ftimeLastWrite, written, keepWritten))
        return ERROR_INVALID_PARAMETER;
    if (!keepAccess || !keepWritten) {
        const hostfs::Outcome o =
            hostfs::setFileTimes(fd, keepAccess ? nullptr : &access, keepWritten ? nullptr : &written);
        if (o != hostfs::Outcome::ok) return os2Code(o);
    }
    return os2Code(hostfs::setAttributes(fd, status.attrFile));
}

APIRET DosCreateDir(PCSZ pszDirName, EAOP2* peaop2) {
    takeSignal();
    if (pszDirName == nullptr) return ERROR_INVALID_PARAMETER;
    if (peaop2 != nullptr) return ERROR_EAS_NOT_SUPPORTED;
    return os2Code(hostfs::createDirectory(pszDirName));
}

APIRET DosFindFirst(PCSZ pszPattern, HDIR* phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf, ULONG* pcFileNames,
                    ULONG ulInfoLevel) {
    takeSignal();
    if (pszPattern == nullptr || phdir == nullptr || pfindbuf == nullptr || pcFileNames == nullptr || *pcFileNames == 0)
        return ERROR_INVALID_PARAMETER;
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    // The volume label cannot be searched for (bit 3 and the bits above the must-have ones
    // are reserved).
    constexpr ULONG mayHave = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
    if ((flAttribute & ~(mayHave | mayHave << 8)) != 0) return ERROR_INVALID_PARAMETER;
    std::set<HDIR>& open = searches().open;
    HDIR handle = *phdir;
    if (handle == HDIR_CREATE) {
        handle = 2;
        while (open.count(handle) != 0) ++handle;
    } else if (handle != HDIR_SYSTEM && open.count(handle) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    open.erase(handle);  // a handle used again ends its earlier search
    std::vector<hostfs::DirEntry> entries;
    const hostfs::Outcome o = hostfs::findEntries(pszPattern, flAttribute & mayHave, entries);
    if (o != hostfs::Outcome::ok) return os2Code(o);
    const ULONG mustHave = flAttribute >> 8 & mayHave;
    const hostfs::DirEntry* e = nullptr;
    for (const hostfs::DirEntry& candidate : entries) {
        if ((candidate.attributes & mustHave) == mustHave) {
            e = &candidate;
            break;
        }
    }
    if (e == nullptr) return ERROR_NO_MORE_FILES;
    // One entry per call, however many are asked for: all the os2 part asks for, and as OS/2
    // may give fewer than asked.
    const size_t nameLength = e->name.size() < CCHMAXPATHCOMP - 1 ? e->name.size() : CCHMAXPATHCOMP - 1;
    const size_t length = offsetof(FILEFINDBUF3, achName) + nameLength + 1;
    if (length > cbBuf) return ERROR_BUFFER_OVERFLOW;
    FILEFINDBUF3 entry;
    std::memset(&entry, 0, sizeof entry);
    FDATE date{};
    FTIME time{};
    stampOf(e->modification.seconds, date, time);
    entry.fdateCreation = entry.fdateLastAccess = entry.fdateLastWrite = date;
    entry.ftimeCreation = entry.ftimeLastAccess = entry.ftimeLastWrite = time;
    entry.cbFile = clamp32(e->size);
    entry.cbFileAlloc = clamp32(e->allocated);
    entry.attrFile = e->attributes;
    entry.cchName = static_cast<UCHAR>(nameLength);
    std::memcpy(entry.achName, e->name.data(), nameLength);
    std::memcpy(pfindbuf, &entry, length);
    open.insert(handle);
    *phdir = handle;
    *pcFileNames = 1;
    return NO_ERROR;
}

APIRET DosFindClose(HDIR hDir) {
    takeSignal();
    if (searches().open.erase(hDir) == 0) return ERROR_INVALID_HANDLE;
    return NO_ERROR;
}

APIRET DosQueryCurrentDisk(ULONG* pdisknum, ULONG* plogical) {
    takeSignal();
    if (pdisknum == nullptr || plogical == nullptr) return ERROR_INVALID_PARAMETER;
    ULONG drives = 1u << 25;  // Z:
    std::string directory;
    for (char letter = 'A'; letter < 'Z'; ++letter)
        if (hostfs::driveDirectory(letter, directory) == hostfs::Outcome::ok) drives |= 1u << (letter - 'A');
    *pdisknum = 26;
    *plogical = drives;
    return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG disknum, BYTE* pBuf, ULONG* pcbBuf) {
    takeSignal();
    if (pBuf == nullptr || pcbBuf == nullptr) return ERROR_INVALID_PARAMETER;
    if (disknum == 0) disknum = 26;
    if (disknum > 26) return ERROR_INVALID_DRIVE;
    std::string directory;
    if (hostfs::driveDirectory(static_cast<char>('A' + disknum - 1), directory) != hostfs::Outcome::ok)
        return disknum == 26 ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_DRIVE;
    if (*pcbBuf < directory.size() + 1) {
        *pcbBuf = static_cast<ULONG>(directory.size() + 1);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(pBuf, directory.c_str(), directory.size() + 1);
    *pcbBuf = static_cast<ULONG>(directory.size());
    return NO_ERROR;
}

APIRET DosGetDateTime(DATETIME* pdt) {
    takeSignal();
    if (pdt == nullptr) return ERROR_INVALID_PARAMETER;
    hostfs::LocalClock now{};
    hostfs::localNow(now);
    const struct tm& local = now.fields;
    pdt->hours = static_cast<UCHAR>(local.tm_hour);
    pdt->minutes = static_cast<UCHAR>(local.tm_min);
    pdt->seconds = static_cast<UCHAR>(local.tm_sec > 59 ? 59 : local.tm_sec);
    pdt->hundredths = static_cast<UCHAR>(now.nanoseconds / 10000000);
    pdt->day = static_cast<UCHAR>(local.tm_mday);
    pdt->month = static_cast<UCHAR>(local.tm_mon + 1);
    pdt->year = static_cast<USHORT>(local.tm_year + 1900);
    pdt->timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);  // positive west of UTC
    pdt->weekday = static_cast<UCHAR>(local.tm_wday);
    return NO_ERROR;
}

APIRET DosGetInfoBlocks(TIB** pptib, PIB** pppib) {
    takeSignal();
    InfoBlocks& b = infoBlocks();
    b.tib.tib_pexchain = chainHead != nullptr ? chainHead : endOfChain();
    if (pptib != nullptr) *pptib = &b.tib;
    if (pppib != nullptr) *pppib = &b.pib;
    return NO_ERROR;
}

APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch) {
    takeSignal();
    if (hmod != programModule) return ERROR_INVALID_HANDLE;
    if (pch == nullptr) return ERROR_INVALID_PARAMETER;
    std::string path;
    if (const hostfs::Outcome o = hostfs::programPath(path); o != hostfs::Outcome::ok) return os2Code(o);
    if (path.size() + 1 > cbName) return ERROR_BAD_LENGTH;
    std::memcpy(pch, path.c_str(), path.size() + 1);
    return NO_ERROR;
}

APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG flag) {
    takeSignal();
    constexpr ULONG known = PAG_READ | PAG_WRITE | PAG_EXECUTE | PAG_GUARD | PAG_COMMIT | OBJ_TILE;
    if (ppb == nullptr || cb == 0 || (flag & ~known) != 0 || (flag & (PAG_READ | PAG_WRITE | PAG_EXECUTE)) == 0)
        return ERROR_INVALID_PARAMETER;
    uint64_t cap = UINT64_MAX;
    hostmemory::cap(cap);
    void* block = hostmemory::take(memoryAccount(), cb, cap);
    if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    *ppb = block;
    return NO_ERROR;
}

APIRET DosFreeMem(PVOID pb) {
    takeSignal();
    return hostmemory::give(memoryAccount(), pb) ? NO_ERROR : ERROR_INVALID_ADDRESS;
}

// Only the memory figures are kept here.
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
    takeSignal();
    if (pBuf == nullptr || iStart > iLast || iStart < QSV_TOTAVAILMEM || iLast > QSV_MAXPRMEM)
        return ERROR_INVALID_PARAMETER;
    if (cbBuf < (iLast - iStart + 1) * sizeof(ULONG)) return ERROR_BUFFER_OVERFLOW;
    ULONG totalAvailable = 0, privateAvailable = 0;
    uint64_t cap = 0;
    if (hostmemory::cap(cap)) {
        const uint64_t live = memoryAccount().liveBytes;
        totalAvailable = privateAvailable = clamp32(cap > live ? cap - live : 0);
    } else {
        totalAvailable = clamp32(hostmemory::memInfo("MemAvailable") + hostmemory::memInfo("SwapFree"));
        privateAvailable = clamp32(hostmemory::addressSpaceLeft());
    }
    auto* out = static_cast<ULONG*>(pBuf);
    for (ULONG item = iStart; item <= iLast; ++item)
        *out++ = item == QSV_TOTAVAILMEM ? totalAvailable : privateAvailable;
    return NO_ERROR;
}

void DosExit(ULONG, ULONG result) { std::exit(static_cast<int>(result)); }

APIRET DosSetExceptionHandler(EXCEPTIONREGISTRATIONRECORD* pERegRec) {
    takeSignal();
    if (pERegRec == nullptr) return ERROR_INVALID_PARAMETER;
    pERegRec->prev_structure = chainHead != nullptr ? chainHead : endOfChain();
    chainHead = pERegRec;
    if (!signalsInstalled) installSignals();
    return NO_ERROR;
}

// Signal exceptions wait until the section is left, a pending one too. No caller leaves it
// here (the program enters it for the end of its run), so they are held back for good.
APIRET DosEnterMustComplete(ULONG* pulNesting) {
    static constinit ULONG nesting = 0;
    hostsignals::holdInterruption();
    if (pulNesting != nullptr) *pulNesting = ++nesting;
    return NO_ERROR;
}

}  // namespace os2
