// The kernel32 stand-in: the calls declared in platform/w32/kernel32.h, over POSIX and hostfs,
// with Windows error codes for GetLastError. Host code only.
#include "platform/w32/kernel32.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/host/hostfs.h"
#include "platform/host/hostmemory.h"
#include "platform/host/hostsignals.h"

// Carries out Win32 file, time, memory, fault and console calls on a POSIX host. A call that takes
// a HANDLE looks it up in one slot table, passes the descriptor found there to hostfs, and sends
// the resulting Outcome through outcome(), which gives TRUE, or FALSE with lastError set. Open
// files and searches share that table, and a lookup names the kind it expects, so a search handle
// does not pass as a file. Control also runs the other way: fault signals and SIGINT enter onFault
// and onInterrupt, which call the filter or handlers the program has registered. Those signals are
// first caught when the program registers something.
extern "C" char __executable_start[];  // the linker's name for the program image's base

namespace win32 {
namespace {

// VirtualAlloc, VirtualFree and GlobalMemoryStatus all work on this one account, so the live bytes
// the last reports belong to the blocks the first took.
hostmemory::Account& memoryAccount() { return hostmemory::account(hostmemory::Owner::kernel32); }

// One value for the whole process. Success through outcome() leaves it alone, so a call that must
// report ERROR_SUCCESS stores it explicitly.
constinit DWORD lastError = ERROR_SUCCESS;

// The one translation of host outcomes into Windows error codes.
DWORD windowsCode(hostfs::Outcome o) {
    using hostfs::Outcome;
    // There is no default label, which lets the compiler warn when an Outcome is added without a
    // code here. The return after the switch covers values outside the enumeration.
    switch (o) {
        case Outcome::ok: return ERROR_SUCCESS;
        case Outcome::fileNotFound: return ERROR_FILE_NOT_FOUND;
        case Outcome::pathNotFound: return ERROR_PATH_NOT_FOUND;
        case Outcome::accessDenied: return ERROR_ACCESS_DENIED;
        case Outcome::invalidHandle: return ERROR_INVALID_HANDLE;
        case Outcome::noMatch: return ERROR_FILE_NOT_FOUND;  // FindFirstFileA finding nothing
        case Outcome::fileExists: return ERROR_FILE_EXISTS;
        case Outcome::alreadyExists: return ERROR_ALREADY_EXISTS;
        case Outcome::diskFull: return ERROR_DISK_FULL;
        case Outcome::tooManyOpenFiles: return ERROR_TOO_MANY_OPEN_FILES;
        case Outcome::invalidName: return ERROR_INVALID_NAME;
        case Outcome::invalidParameter: return ERROR_INVALID_PARAMETER;
        case Outcome::negativeSeek: return ERROR_NEGATIVE_SEEK;
        // Windows describes ERROR_NO_DATA as the pipe being closed, which is what a writer meets
        // when the reader has gone.
        case Outcome::brokenPipe: return ERROR_NO_DATA;
        case Outcome::failure: return ERROR_GEN_FAILURE;
    }
    return ERROR_GEN_FAILURE;
}

// Stores the code and yields FALSE in one expression, so a BOOL call can fail with a single return
// statement.
BOOL fail(DWORD code) {
    lastError = code;
    return FALSE;
}

// The failure value of a call that does not return BOOL.
template <class T>
T failWith(DWORD code, T value) {
    // T comes from the value passed, so callers write DWORD{0} where the return type is DWORD; a
    // nullptr argument converts to whatever pointer type the caller returns.
    lastError = code;
    return value;
}

// Turns an Outcome into a BOOL and records the error code on the way. Calls with another failure
// value test the result and return that value themselves, lastError being set by then.
BOOL outcome(hostfs::Outcome o) {
    if (o != hostfs::Outcome::ok) return fail(windowsCode(o));
    return TRUE;
}

// Handles: a slot per open file or search; the handle value is (slot + 1) * 4, as Windows
// handles are multiples of four and never 0 or -1.
struct Slot {
    // unused marks the slot as free for newHandle. slotOf compares the kind, which is what keeps
    // file and search handles apart.
    enum Kind : uint8_t { unused, file, search } kind = unused;
    int fd = -1;
    // The whole result of a search, gathered when FindFirstFileA runs. FindNextFileA walks this
    // list and does not go back to the directory.
    std::vector<hostfs::DirEntry> entries;
    // Index of the entry FindNextFileA hands out next. It starts at 1, as entry 0 goes out with
    // FindFirstFileA.
    size_t next = 0;
    // The file a CreateFileA handle holds, for the sharing checks.
    bool identified = false;
    // Meaningful only while identified is true.
    hostfs::FileId id{};
};

// The slot vector grows and never shrinks; closing a handle frees its slot for reuse. Growth may
// move the slots, so a Slot pointer must not be kept across newHandle.
struct Handles {
    std::vector<Slot> slots;
    // Indexed by descriptor 0, 1 or 2. An entry is null until GetStdHandle is first asked for it,
    // and again after CloseHandle on it.
    HANDLE standard[3] = {nullptr, nullptr, nullptr};
};
Handles& handles() {
    static Handles* h = new Handles;  // never destroyed: usable to the very end
    return *h;
}

// Takes the lowest free slot, so the value of a closed handle can come back with the next open.
// With slots 0 and 2 in use, i stops at 1 and the handle is 8.
HANDLE newHandle(Slot slot) {
    std::vector<Slot>& slots = handles().slots;
    size_t i = 0;
    while (i < slots.size() && slots[i].kind != Slot::unused) ++i;
    // No slot was free: with three in use, i is 3, the table grows by one and the handle is 16.
    if (i == slots.size()) slots.emplace_back();
    slots[i] = std::move(slot);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((i + 1) * 4));
}

// The reverse of newHandle: 12 / 4 - 1 is slot 2. Zero is refused before the division because the
// subtraction would wrap, and -1 is refused as it is no multiple of four. A value past the table,
// or a slot of another kind, also gives nullptr, so a closed handle fails here until its slot is
// reused.
Slot* slotOf(HANDLE h, Slot::Kind kind) {
    const auto value = reinterpret_cast<uintptr_t>(h);
    if (value == 0 || value % 4 != 0) return nullptr;
    const size_t i = value / 4 - 1;
    std::vector<Slot>& slots = handles().slots;
    if (i >= slots.size() || slots[i].kind != kind) return nullptr;
    return &slots[i];
}

// Gives -1 for whatever is not an open file, including null and search handles. Callers test for a
// negative descriptor before they use hostfs.
int fileOf(HANDLE h) {
    const Slot* s = slotOf(h, Slot::file);
    return s != nullptr ? s->fd : -1;
}

// Sharing between the open handles of this process, checked as Windows and Wine check it: a
// new open must be shared what the others hold, and must share what they hold; deleting needs
// every open of the file to share deletion. Other processes are not seen.
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// What a new open, delete or move wants to do with a file, and in sharing, what it lets the
// existing holders go on doing.
struct Request {
    bool reads, writes, deletes;
    DWORD sharing;
};

// Compares the wanted access with the open file slots that carry the same file id. Matching goes
// by id rather than by spelling, so it doesn't depend on how the path is written. The tests run
// both ways, the holder's sharing against the request and the request's sharing against the
// holder's access.
bool sharingViolation(const char* name, const Request& wanted) {
    hostfs::FileId target{};
    // A name without an id can match no slot. No violation is reported, and the hostfs call that
    // follows decides the outcome.
    if (!hostfs::fileId(name, target)) return false;
    for (const Slot& slot : handles().slots) {
        // Slots made by GetStdHandle are never identified, so standard handles take no part in the
        // sharing checks.
        if (slot.kind != Slot::file || !slot.identified || slot.id != target) continue;
        const hostfs::OpenRecord* record = hostfs::openRecord(slot.fd);
        if (record == nullptr) continue;
        const bool heldReads = hostfs::reads(record->access);
        const bool heldWrites = hostfs::writes(record->access);
        // Say a file is held for reading with FILE_SHARE_READ. A request to write fails the second
        // test; a request to read that shares nothing passes the first three but fails the fourth,
        // because the holder's reading isn't shared.
        if ((wanted.reads && (record->sharing & FILE_SHARE_READ) == 0) ||
            (wanted.writes && (record->sharing & FILE_SHARE_WRITE) == 0) ||
            (wanted.deletes && (record->sharing & FILE_SHARE_DELETE) == 0) ||
            (heldReads && (wanted.sharing & FILE_SHARE_READ) == 0) ||
            (heldWrites && (wanted.sharing & FILE_SHARE_WRITE) == 0))
            return true;
    }
    return false;
}

// An empty name is a path that does not exist, for every call that takes one.
bool emptyName(LPCSTR name) { return name == nullptr || *name == 0; }

// FILETIME: 100-nanosecond steps since 1601-01-01.
constexpr int64_t secondsFrom1601To1970 = 11644473600;
constexpr int64_t ticksPerSecond = 10000000;

// The cast widens the high word before the shift, which would otherwise lose it; << binds tighter
// than |, so the low word fills the lower half.
uint64_t ticksOf(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

FILETIME fileTimeOfTicks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Moves the epoch from 1970 to 1601 and scales to ticks. 0 seconds and 150 nanoseconds become
// 116444736000000001, the odd 50 nanoseconds being dropped.
FILETIME fileTimeOf(const hostfs::Timestamp& t) {
    const int64_t seconds = t.seconds + secondsFrom1601To1970;
    // Times before 1601 can't be expressed and come out as zero, a value SetFileTime takes to mean
    // unchanged.
    if (seconds < 0) return FILETIME{0, 0};
    return fileTimeOfTicks(static_cast<uint64_t>(seconds) * ticksPerSecond + t.nanoseconds / 100);
}

// False for the values Windows refuses to convert (the top bit set).
bool secondsOf(const FILETIME& t, int64_t& seconds, uint64_t& remainder) {
    // Splits a FILETIME into seconds relative to 1970, which may be negative, and the ticks left
    // within the second, 0 to 9,999,999. For 15,000,000 ticks this gives -11644473599 seconds and
    // a remainder of 5,000,000.
    const uint64_t ticks = ticksOf(t);
    if (ticks >> 63 != 0) return false;
    // Dividing the unsigned count before the epoch is subtracted keeps the remainder non-negative
    // for dates before 1970 too.
    seconds = static_cast<int64_t>(ticks / ticksPerSecond) - secondsFrom1601To1970;
    remainder = ticks % ticksPerSecond;
    return true;
}

// Joins what secondsOf split. The seconds must not lie before 1601, or the unsigned cast wraps;
// both local time conversions check this first.
FILETIME fileTimeOfSeconds(int64_t seconds, uint64_t remainder) {
    return fileTimeOfTicks(static_cast<uint64_t>(seconds + secondsFrom1601To1970) * ticksPerSecond + remainder);
}

void fillFindData(const hostfs::DirEntry& e, WIN32_FIND_DATAA* data) {
    // Clearing first leaves the fields not set below at zero, and supplies the final NUL, since
    // strncpy copies at most one byte less than the array holds. Longer names are cut.
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = e.attributes;
    data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime = fileTimeOf(e.modification);
    // A size of 5368709120 bytes splits into a high word of 1 and a low word of 1073741824.
    data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFFu);
    std::strncpy(data->cFileName, e.name.c_str(), sizeof data->cFileName - 1);
}


// Faults: POSIX signals presented as Windows exceptions to the installed filter.
constinit LPTOP_LEVEL_EXCEPTION_FILTER exceptionFilter = nullptr;
// Guards previousActions: installing a second time would save onFault itself as the earlier
// action.
constinit bool faultSignalsInstalled = false;
// Filled by installFaultSignals and put back by removeFaultSignals.
struct sigaction previousActions[hostsignals::faultSignalCount];

constexpr DWORD STATUS_FLOAT_MULTIPLE_TRAPS = 0xC00002B5u;

// Chooses the Windows code by signal first and then by si_code, because the same si_code number
// means different things under different signals.
DWORD exceptionCodeOf(int signal, const siginfo_t* info, const ucontext_t* uc) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            // A stack overflow reaches the process as an ordinary memory fault, so the fault
            // address is weighed against the stack pointer to tell the two apart.
            return hostsignals::stackExhausted(reinterpret_cast<uintptr_t>(info->si_addr),
                                               hostsignals::stackPointer(uc))
                       ? EXCEPTION_STACK_OVERFLOW
                       : EXCEPTION_ACCESS_VIOLATION;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
                case FPE_FLTINV: return EXCEPTION_FLT_INVALID_OPERATION;
                case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
                // An arithmetic fault whose reason has no code of its own is reported under this
                // general one.
                default: return STATUS_FLOAT_MULTIPLE_TRAPS;
            }
        default:
            return info->si_code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    }
}

// Builds the exception record, asks the filter and acts on its answer: run the instruction again,
// end the process, or fall back to the host's default action.
void onFault(int signal, siginfo_t* info, void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = exceptionCodeOf(signal, info, uc);
    record.ExceptionAddress = reinterpret_cast<LPVOID>(hostsignals::programCounter(uc));
    // On Windows an access violation carries two parameters: 0 for a read or 1 for a write, then
    // the address touched.
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = hostsignals::writeAccess(uc) ? 1 : 0;
        record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    }
    // No CPU context is supplied, so a filter must not read through the context pointer.
    EXCEPTION_POINTERS pointers{&record, nullptr};
    const LONG result = exceptionFilter != nullptr ? exceptionFilter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
    // Returning resumes at the interrupted instruction, which faults again unless the filter has
    // removed the cause.
    if (result == EXCEPTION_CONTINUE_EXECUTION) return;
    // Windows ends the process with the exception code as its exit code.
    if (result == EXCEPTION_EXECUTE_HANDLER) _exit(static_cast<int>(record.ExceptionCode));
    // Searching on: the host's own default, once the instruction runs again.
    ::signal(signal, SIG_DFL);
}

// Callers check faultSignalsInstalled first, so that the saved actions are those from before
// onFault.
void installFaultSignals() {
    hostsignals::catchFaults(onFault, false, &previousActions);
    faultSignalsInstalled = true;
}

// Needs an earlier installFaultSignals, since it restores what that call saved.
void removeFaultSignals() {
    hostsignals::restoreFaults(previousActions);
    faultSignalsInstalled = false;
}

// Console control: SIGINT is Ctrl-C, and each one asks the handlers once, last-added first.
// Windows asks them on a thread of its own and the main thread's calls go on; here they are
// asked in the signal handler, and the call the signal breaks into goes on. The handlers
// must therefore be async-signal-safe, as velkor-w32's, which only records the event, is.
struct ControlHandlers {
    // Kept in the order added. A routine added twice is listed twice and takes two removals to be
    // gone.
    std::vector<PHANDLER_ROUTINE> list;
    // Set by a null routine. It is looked at after the listed handlers have all declined, so it
    // does not silence them.
    bool ignoreCtrlC = false;
    // Becomes true when onInterrupt is set as the SIGINT action, and stays true.
    bool installed = false;
};
// Never destroyed, so an interrupt during exit still finds the list. SetConsoleCtrlHandler calls
// this before it installs onInterrupt, so the object exists by the time a signal needs it.
ControlHandlers& controlHandlers() {
    static ControlHandlers* c = new ControlHandlers;
    return *c;
}

// When no handler takes it, Windows' default handler ends the process with this code.
constexpr DWORD STATUS_CONTROL_C_EXIT = 0xC000013Au;

// If A and then B were added, B is asked first, and A is not asked when B returns TRUE. With
// nobody taking the event and ignoring off, the process ends.
void onInterrupt(int) {
    const ControlHandlers& c = controlHandlers();
    for (auto it = c.list.rbegin(); it != c.list.rend(); ++it)
        if ((*it)(CTRL_C_EVENT)) return;
    if (c.ignoreCtrlC) return;
    // _exit skips the atexit functions and stdio flushing, which may not run inside a signal
    // handler. A POSIX parent sees the low eight bits of the code, 0x3A or 58.
    _exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

// Translates access and disposition, checks sharing, opens through hostfs, and enters the
// descriptor in the slot table. The checks come before the open because CREATE_ALWAYS would
// already have emptied a file that another handle protects. The flags and template arguments are
// ignored.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, SECURITY_ATTRIBUTES* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    // Appending alone, without FILE_WRITE_DATA, puts every write at the end of the file.
    const bool reads = (dwDesiredAccess & GENERIC_READ) != 0;
    // Either data-writing right outranks appending: GENERIC_WRITE with FILE_APPEND_DATA is a plain
    // write, FILE_APPEND_DATA alone appends. With no reading or writing right at all, the file is
    // opened for reading.
    const bool writesData = (dwDesiredAccess & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
    const bool appends = !writesData && (dwDesiredAccess & FILE_APPEND_DATA) != 0;
    const bool writes = writesData || appends;
    const hostfs::Access access = appends ? (reads ? hostfs::Access::readAppend : hostfs::Access::append)
                                  : reads && writes ? hostfs::Access::readWrite
                                  : writes          ? hostfs::Access::write
                                                    : hostfs::Access::read;
    hostfs::Disposition disposition = hostfs::Disposition::openExisting;
    switch (dwCreationDisposition) {
        case CREATE_NEW: disposition = hostfs::Disposition::createNew; break;
        case CREATE_ALWAYS: disposition = hostfs::Disposition::createAlways; break;
        case OPEN_EXISTING: disposition = hostfs::Disposition::openExisting; break;
        // Dispositions other than the three above are refused before the name is looked at.
        default: return failWith(ERROR_INVALID_PARAMETER, invalidHandleValue());
    }
    if (emptyName(lpFileName)) return failWith(ERROR_PATH_NOT_FOUND, invalidHandleValue());
    // CREATE_ALWAYS empties an existing file whatever access was asked for, so the sharing check
    // counts it as writing.
    const bool truncates = dwCreationDisposition == CREATE_ALWAYS;
    if (sharingViolation(lpFileName, Request{reads, writes || truncates, false, dwShareMode}))
        return failWith(ERROR_SHARING_VIOLATION, invalidHandleValue());
    const bool inheritable = lpSecurityAttributes != nullptr && lpSecurityAttributes->bInheritHandle;
    int fd = -1;
    if (!outcome(hostfs::open(lpFileName, access, disposition, dwShareMode, inheritable, fd))) return invalidHandleValue();
    lastError = ERROR_SUCCESS;
    Slot slot;
    slot.kind = Slot::file;
    slot.fd = fd;
    // If no id can be had the handle still works, but sharingViolation passes over it.
    slot.identified = hostfs::fileId(fd, slot.id);
    return newHandle(std::move(slot));
}

// The byte count is stored on failure too, so an invalid handle leaves 0 there and not an old
// value. The last argument is ignored.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead, LPVOID) {
    uint32_t done = 0;
    const int fd = fileOf(hFile);
    const hostfs::Outcome o = fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::read(fd, lpBuffer, nNumberOfBytesToRead, done);
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
    return outcome(o);
}

// Reports the count in the same way as ReadFile, whether or not the write succeeds.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten, LPVOID) {
    uint32_t done = 0;
    const int fd = fileOf(hFile);
    const hostfs::Outcome o =
        fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::write(fd, lpBuffer, nNumberOfBytesToWrite, done);
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
    return outcome(o);
}

// Joins the two halves of the distance through DWORD casts, so that a negative low half doesn't
// spread its sign over the high one: high 1 and low 0 give 4294967296, high -1 and low -1 give -1.
// Without a high pointer, a low of -1 is simply -1.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    const int fd = fileOf(hFile);
    if (fd < 0) return failWith(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
    hostfs::Origin origin = hostfs::Origin::begin;
    switch (dwMoveMethod) {
        case FILE_BEGIN: origin = hostfs::Origin::begin; break;
        case FILE_CURRENT: origin = hostfs::Origin::current; break;
        case FILE_END: origin = hostfs::Origin::end; break;
        default: return failWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    // Without the high word the distance is a signed 32-bit value; with it, 64 bits.
    const int64_t distance =
        lpDistanceToMoveHigh != nullptr
            ? static_cast<int64_t>(static_cast<uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32 |
                                   static_cast<DWORD>(lDistanceToMove))
            : lDistanceToMove;
    uint64_t position = 0;
    if (!outcome(hostfs::seek(fd, distance, origin, position))) return INVALID_SET_FILE_POINTER;
    // The high word is both input and output, so it is overwritten only after the seek has
    // succeeded.
    if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    const auto low = static_cast<DWORD>(position & 0xFFFFFFFFu);
    // Position 8589934591 has a low word of 0xFFFFFFFF, the same as the failure value. Clearing
    // the error lets a caller tell the two apart through GetLastError.
    if (low == INVALID_SET_FILE_POINTER) lastError = ERROR_SUCCESS;
    return low;
}

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh) {
    const int fd = fileOf(hFile);
    uint64_t bytes = 0;
    if (!outcome(fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::size(fd, bytes))) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(bytes >> 32);
    const auto low = static_cast<DWORD>(bytes & 0xFFFFFFFFu);
    // A file of 4294967295 bytes returns the failure value as its real low word; the cleared error
    // marks it as a success.
    if (low == INVALID_FILE_SIZE) lastError = ERROR_SUCCESS;
    return low;
}

DWORD GetFileType(HANDLE hFile) {
    const int fd = fileOf(hFile);
    hostfs::HandleKind kind = hostfs::HandleKind::disk;
    if (!outcome(fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::handleKind(fd, kind))) return FILE_TYPE_UNKNOWN;
    // Callers consult GetLastError to judge the type returned, so an older error must not linger.
    lastError = ERROR_SUCCESS;
    switch (kind) {
        case hostfs::HandleKind::pipe: return FILE_TYPE_PIPE;
        case hostfs::HandleKind::device: return FILE_TYPE_CHAR;
        default: return FILE_TYPE_DISK;
    }
}

// No length is passed on, so the caller first moves to the wanted end with SetFilePointer.
BOOL SetEndOfFile(HANDLE hFile) {
    const int fd = fileOf(hFile);
    return outcome(fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::truncate(fd));
}

BOOL FlushFileBuffers(HANDLE hFile) {
    const int fd = fileOf(hFile);
    return outcome(fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::flush(fd));
}

// Closes file handles, standard ones included; search handles are refused here and belong to
// FindClose.
BOOL CloseHandle(HANDLE hObject) {
    Slot* s = slotOf(hObject, Slot::file);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    // Copied out first because resetting the slot erases it. The slot is freed before the close,
    // so the handle is gone even if hostfs reports a failure.
    const int fd = s->fd;
    *s = Slot{};
    // Forgets a cached standard handle. Otherwise GetStdHandle would go on returning a value that
    // newHandle may since have given to another file.
    for (HANDLE& standard : handles().standard)
        if (standard == hObject) standard = nullptr;
    return outcome(hostfs::close(fd));
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (emptyName(lpFileName)) return fail(ERROR_PATH_NOT_FOUND);
    // The request reads and writes nothing and shares everything, so the deletion test alone can
    // fail: a holder that did not share deletion blocks the call.
    if (sharingViolation(lpFileName, Request{false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}))
        return fail(ERROR_SHARING_VIOLATION);
    return outcome(hostfs::remove(lpFileName));
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (emptyName(lpExistingFileName) || emptyName(lpNewFileName)) return fail(ERROR_PATH_NOT_FOUND);
    const Request moving{false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
    // The target is checked as well, since replacing it amounts to deleting it. This comes before
    // hostfs looks at whether the target may be replaced.
    if (sharingViolation(lpExistingFileName, moving) || sharingViolation(lpNewFileName, moving))
        return fail(ERROR_SHARING_VIOLATION);
    // The other flag bits have no effect.
    const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    return outcome(hostfs::rename(lpExistingFileName, lpNewFileName, replace));
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (emptyName(lpFileName)) return failWith(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    uint32_t attributes = 0;
    if (!outcome(hostfs::attributes(lpFileName, attributes))) return INVALID_FILE_ATTRIBUTES;
    return attributes;
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    if (emptyName(lpFileName)) return fail(ERROR_PATH_NOT_FOUND);
    return outcome(hostfs::setAttributes(lpFileName, dwFileAttributes));
}

// Null pointers skip a time, and on failure none of the outputs is touched. The creation time is
// taken from the host's change time.
BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime, FILETIME* lpLastWriteTime) {
    const int fd = fileOf(hFile);
    hostfs::FileTimes times{};
    if (!outcome(fd < 0 ? hostfs::Outcome::invalidHandle : hostfs::fileTimes(fd, times))) return FALSE;
    if (lpCreationTime != nullptr) *lpCreationTime = fileTimeOf(times.change);
    if (lpLastAccessTime != nullptr) *lpLastAccessTime = fileTimeOf(times.access);
    if (lpLastWriteTime != nullptr) *lpLastWriteTime = fileTimeOf(times.modification);
    return TRUE;
}

// The creation time argument is ignored. Both values are converted before hostfs is called, so a
// bad one leaves both times of the file as they were.
BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime) {
    const int fd = fileOf(hFile);
    if (fd < 0) return fail(ERROR_INVALID_HANDLE);
    // As on Windows, a handle opened for reading only may not change the times.
    const hostfs::OpenRecord* record = hostfs::openRecord(fd);
    if (record != nullptr && record->access == hostfs::Access::read) return fail(ERROR_ACCESS_DENIED);
    hostfs::Timestamp access{0, 0}, written{0, 0};
    uint64_t remainder = 0;
    // A null pointer and a zero time both mean unchanged, and both reach hostfs as nullptr.
    const bool setAccess = lpLastAccessTime != nullptr && ticksOf(*lpLastAccessTime) != 0;  // 0: unchanged
    const bool setWritten = lpLastWriteTime != nullptr && ticksOf(*lpLastWriteTime) != 0;
    if (setAccess) {
        if (!secondsOf(*lpLastAccessTime, access.seconds, remainder)) return fail(ERROR_INVALID_PARAMETER);
        // The remainder is at most 9,999,999 ticks, so this is at most 999,999,900 nanoseconds and
        // fits in 32 bits.
        access.nanoseconds = static_cast<uint32_t>(remainder * 100);
    }
    if (setWritten) {
        if (!secondsOf(*lpLastWriteTime, written.seconds, remainder)) return fail(ERROR_INVALID_PARAMETER);
        written.nanoseconds = static_cast<uint32_t>(remainder * 100);
    }
    return outcome(hostfs::setFileTimes(fd, setAccess ? &access : nullptr, setWritten ? &written : nullptr));
}

// Local file times use the host zone's offset in effect at that instant, the same rule the
// DOS and OS/2 stand-ins follow, so that every build shows a file with the same stamp.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime) {
    int64_t seconds = 0;
    uint64_t remainder = 0;
    if (lpFileTime == nullptr || lpLocalFileTime == nullptr || !secondsOf(*lpFileTime, seconds, remainder))
        return fail(ERROR_INVALID_PARAMETER);
    // Whole seconds are shifted and the fraction is carried over as it is. An offset of 3600 moves
    // the time one hour on.
    const int64_t local = seconds + hostfs::utcOffsetAt(seconds);
    // A time in the first hours of 1601 with a negative offset would fall before the epoch: 0
    // ticks at -3600 gives -3600, which fileTimeOfSeconds can't take.
    if (local + secondsFrom1601To1970 < 0) return fail(ERROR_INVALID_PARAMETER);
    *lpLocalFileTime = fileTimeOfSeconds(local, remainder);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, FILETIME* lpFileTime) {
    int64_t local = 0, utc = 0;
    uint64_t remainder = 0;
    // The order of these tests matters: secondsOf fills local, utcOfLocal then turns it into utc,
    // and the last test reads utc. A local time that utcOfLocal refuses fails the call.
    if (lpLocalFileTime == nullptr || lpFileTime == nullptr || !secondsOf(*lpLocalFileTime, local, remainder) ||
        !hostfs::utcOfLocal(local, utc) || utc + secondsFrom1601To1970 < 0)
        return fail(ERROR_INVALID_PARAMETER);
    *lpFileTime = fileTimeOfSeconds(utc, remainder);
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, WORD* lpFatDate, WORD* lpFatTime) {
    int64_t seconds = 0;
    uint64_t remainder = 0;
    uint32_t packed = 0;
    // The fraction of a second is dropped, as the packed form has no room for it.
    if (lpFileTime == nullptr || !secondsOf(*lpFileTime, seconds, remainder) || !hostfs::packCivil(seconds, packed))
        return fail(ERROR_INVALID_PARAMETER);
    // The date sits in the upper half and the time in the lower: 0x28210000 gives date 0x2821 and
    // time 0.
    if (lpFatDate != nullptr) *lpFatDate = static_cast<WORD>(packed >> 16);
    if (lpFatTime != nullptr) *lpFatTime = static_cast<WORD>(packed & 0xFFFFu);
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, FILETIME* lpFileTime) {
    int64_t seconds = 0;
    // The cast comes before the shift because a WORD promotes to a signed int, which a date such
    // as 0x8000 would overflow when moved up 16 bits.
    if (lpFileTime == nullptr || !hostfs::unpackCivil(static_cast<uint32_t>(wFatDate) << 16 | wFatTime, seconds))
        return fail(ERROR_INVALID_PARAMETER);
    *lpFileTime = fileTimeOfSeconds(seconds, 0);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, SECURITY_ATTRIBUTES*) {
    if (emptyName(lpPathName)) return fail(ERROR_PATH_NOT_FOUND);
    return outcome(hostfs::createDirectory(lpPathName));
}

// Collects all matches at once, returns the first, and keeps the list in a slot for FindNextFileA.
// A failed search returns before newHandle and takes no slot.
HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData) {
    if (emptyName(lpFileName)) return failWith(ERROR_PATH_NOT_FOUND, invalidHandleValue());
    Slot slot;
    slot.kind = Slot::search;
    // Windows has no attribute mask: every entry comes.
    if (!outcome(hostfs::findEntries(lpFileName, 0xFF, slot.entries))) return invalidHandleValue();
    // Entry 0 is read without a check, so an ok outcome must come with at least one entry. Finding
    // nothing is the separate noMatch outcome.
    fillFindData(slot.entries[0], lpFindFileData);
    slot.next = 1;
    lastError = ERROR_SUCCESS;
    return newHandle(std::move(slot));
}

BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData) {
    Slot* s = slotOf(hFindFile, Slot::search);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    // With three entries next runs through 1 and 2; at 3 the call fails, and goes on failing the
    // same way. The handle stays valid until FindClose.
    if (s->next >= s->entries.size()) return fail(ERROR_NO_MORE_FILES);
    fillFindData(s->entries[s->next++], lpFindFileData);
    return TRUE;
}

// Resetting the slot releases the list of entries and makes the handle value available again.
BOOL FindClose(HANDLE hFindFile) {
    Slot* s = slotOf(hFindFile, Slot::search);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    *s = Slot{};
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    std::string full;
    if (lpFileName == nullptr) return failWith(ERROR_INVALID_PARAMETER, DWORD{0});
    if (!outcome(hostfs::fullPath(lpFileName, full))) return 0;
    // Too small a buffer is not an error here: the size needed is returned, counting the NUL, and
    // nothing is written. An 8-character path with a buffer of 8 returns 9; with a buffer of 9 it
    // is copied and 8 is returned.
    if (full.size() + 1 > nBufferLength || lpBuffer == nullptr) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(lpBuffer, full.c_str(), full.size() + 1);
    if (lpFilePart != nullptr) {
        // In C:\A.TXT the last backslash is at 2, so the file part starts at 3. A path that ends
        // in a backslash has no file part and gives nullptr.
        const size_t slash = full.rfind('\\');
        *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

void GetLocalTime(SYSTEMTIME* lpSystemTime) {
    hostfs::LocalClock now{};
    hostfs::localNow(now);
    const struct tm& local = now.fields;
    // struct tm counts years from 1900 and months from 0, SYSTEMTIME from 0 and 1. Weekdays start
    // with Sunday as 0 in both.
    lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
    // struct tm allows second 60 for a leap second, while SYSTEMTIME stops at 59.
    lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    lpSystemTime->wMilliseconds = static_cast<WORD>(now.nanoseconds / 1000000);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    // The program's own image is the one module known, either as null or by the handle
    // GetModuleHandleA gives.
    if (hModule != nullptr && hModule != GetModuleHandleA(nullptr)) return failWith(ERROR_MOD_NOT_FOUND, DWORD{0});
    std::string path;
    if (!outcome(hostfs::programPath(path))) return 0;
    // Must come before the cut below, where nSize - 1 would wrap for a size of 0.
    if (nSize == 0) return failWith(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    // Equality counts as too small, because the NUL needs room: a 10-character path with nSize 10
    // is cut to 9 characters and a NUL, and 10 is returned.
    if (path.size() >= nSize) {
        // Cut short and terminated, as Windows does.
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        return failWith(ERROR_INSUFFICIENT_BUFFER, nSize);
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(path.size());
}

// As on Windows, the module handle is the address where the image is loaded. A lookup by name
// fails, whatever the name.
HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName != nullptr) return failWith(ERROR_MOD_NOT_FOUND, nullptr);
    return __executable_start;
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    int fd = -1;
    if (nStdHandle == STD_INPUT_HANDLE) fd = 0;
    if (nStdHandle == STD_OUTPUT_HANDLE) fd = 1;
    if (nStdHandle == STD_ERROR_HANDLE) fd = 2;
    if (fd < 0) return failWith(ERROR_INVALID_HANDLE, invalidHandleValue());
    // The reference points into the fixed array and not into the slot vector, so it stays valid
    // when newHandle makes the table grow.
    HANDLE& h = handles().standard[fd];
    // The slot is made on first request and remembered, so repeated calls return the same handle.
    if (h == nullptr) {
        Slot slot;
        slot.kind = Slot::file;
        slot.fd = fd;
        h = newHandle(std::move(slot));
    }
    return h;
}

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    // One form is supported: committed read-write memory at an address the host chooses. Further
    // type bits beside MEM_COMMIT are accepted and have no effect.
    if (lpAddress != nullptr || dwSize == 0 || (flAllocationType & MEM_COMMIT) == 0 || flProtect != PAGE_READWRITE)
        return failWith(ERROR_INVALID_PARAMETER, nullptr);
    // Stands for no limit, and remains in force when hostmemory::cap sets none.
    uint64_t cap = UINT64_MAX;
    hostmemory::cap(cap);
    void* block = hostmemory::take(memoryAccount(), dwSize, cap);
    return block != nullptr ? block : failWith(ERROR_NOT_ENOUGH_MEMORY, nullptr);
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    // Windows requires a size of 0 with MEM_RELEASE, since the block is released as a whole.
    if (dwFreeType != MEM_RELEASE || dwSize != 0) return fail(ERROR_INVALID_PARAMETER);
    return hostmemory::give(memoryAccount(), lpAddress) ? TRUE : fail(ERROR_INVALID_ADDRESS);
}

// Reports from the configured cap when there is one, so the program sees the limit its allocations
// are held to; otherwise it reports the host's own figures.
void GlobalMemoryStatus(MEMORYSTATUS* lpBuffer) {
    MEMORYSTATUS& m = *lpBuffer;
    const uint64_t live = memoryAccount().liveBytes;
    uint64_t cap = 0;
    m.dwLength = sizeof m;
    if (hostmemory::cap(cap)) {
        // More may be live than the cap allows, and the plain difference would then wrap to a huge
        // amount.
        const size_t left = cap > live ? cap - live : 0;
        // A cap of 1000 with 250 live leaves 750 and gives a load of 25. A cap of 0 counts as
        // full, which also avoids dividing by it.
        m.dwMemoryLoad = cap == 0 ? 100 : static_cast<DWORD>((cap - left) * 100 / cap);
        m.dwTotalPhys = m.dwTotalVirtual = cap;
        m.dwAvailPhys = m.dwAvailVirtual = left;
        m.dwTotalPageFile = m.dwAvailPageFile = 0;
        return;
    }
    const uint64_t total = hostmemory::memInfo("MemTotal"), available = hostmemory::memInfo("MemAvailable");
    m.dwTotalPhys = total;
    m.dwAvailPhys = available;
    // 8000 in total with 2000 available gives 75. A total of 0 gives 0 and avoids the division.
    m.dwMemoryLoad = total == 0 ? 0 : static_cast<DWORD>((total - available) * 100 / total);
    m.dwTotalPageFile = hostmemory::memInfo("SwapTotal");
    m.dwAvailPageFile = hostmemory::memInfo("SwapFree");
    m.dwTotalVirtual = hostmemory::addressSpace();
    m.dwAvailVirtual = hostmemory::addressSpaceLeft();
}

// std::exit runs the atexit functions and flushes stdio, unlike the _exit used in the signal
// handlers.
void ExitProcess(UINT uExitCode) { std::exit(static_cast<int>(uExitCode)); }

// The filter is stored before the signals are caught, so onFault finds it from the first fault on.
// Replacing one filter by another leaves the signals as they are; null gives them back. The
// previous filter is returned so that a caller can restore it.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter) {
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = exceptionFilter;
    exceptionFilter = lpTopLevelExceptionFilter;
    if (lpTopLevelExceptionFilter != nullptr && !faultSignalsInstalled) installFaultSignals();
    if (lpTopLevelExceptionFilter == nullptr && faultSignalsInstalled) removeFaultSignals();
    return previous;
}

// Adds or removes a handler, or with a null routine switches the ignoring of Ctrl-C on or off.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
    ControlHandlers& c = controlHandlers();
    if (HandlerRoutine == nullptr) {
        c.ignoreCtrlC = Add != FALSE;
    } else if (Add) {
        c.list.push_back(HandlerRoutine);
    } else {
        // The scan doesn't stop at the first match, so it ends on the last one added: removing A
        // from A, B, A leaves A, B. Removing a routine that isn't listed fails.
        auto it = c.list.end();
        for (auto i = c.list.begin(); i != c.list.end(); ++i)
            if (*i == HandlerRoutine) it = i;
        if (it == c.list.end()) return fail(ERROR_INVALID_PARAMETER);
        c.list.erase(it);
    }
    // The first successful call installs onInterrupt, even if it only sets the ignore flag. It
    // stays installed once the list is empty, and then ends the process unless Ctrl-C is ignored.
    if (!c.installed) {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        // SA_RESTART lets an interrupted read or similar call carry on where it would otherwise
        // fail with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        c.installed = true;
    }
    return TRUE;
}

}  // namespace win32
