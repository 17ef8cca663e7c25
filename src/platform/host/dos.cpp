// The DOS stand-in: the interrupt 21h functions, the DPMI exception handlers and the KERNEL
// start-up declared in platform/dpmi/dos.h, over POSIX and hostfs, with DOS error codes.
// DOS handles are the host's descriptors. Host code only.
//
// Host-layer setting: VELKOR_HOST_DOS_VERSION="major.minor" is the version function 30h
// reports (6.22 when unset); below 3.0 the environment block holds no program path, as
// under DOS 2.
//
// Held against DOSBox 0.74-3 by tests/e2e/dosbox_test.cpp (the case of its table in brackets;
// docs/DEVELOPING.md's "velkor-dpmi beside DOSBox" says more). Where DOSBox departs from MS-DOS, this
// keeps to MS-DOS: read-only is 21h and refuses writing opens, creation over it and deletion
// with 5, where DOSBox shows 20h, ignores 43h/01 and as root allows all three ("open a
// read-only file for writing", "see it read-only", "delete a read-only file"); a missing
// directory is 3 for 43h, 41h and 56h, not 2 ("attributes in a missing directory"); a
// directory in a file's place is 5 to 3Ch, 41h and 39h and 80 to 5Bh, not 2 or 3 ("create on
// a directory"); directories are 10h with size 0, not 30h with the host's size ("attributes
// of a directory"); access code 3 and sharing code 5 are 12 ("open with access code 3"); 57h/01
// sets the stamp, which DOSBox ignores ("get it back"). Where this keeps the host's ways:
// names are taken whole, not cut to 8.3 part by part, so a long host name opens and
// FASTECHO.CFGX does not open FASTECHO.CFG ("open with a name longer than 8.3"), and a search
// shows a long name's first 12 characters, not an alias ("find a long host name"); new names
// are made as written, not in upper case; a trailing dot is dropped, as Windows and Wine do
// ("open with a trailing dot"); the program's path keeps the host's case; a seek before the
// start is error 25, where DOS succeeds ("seek before the start"); an empty name or one with a
// wildcard is 3, not 2 ("open with a wildcard"); a directory to make may end in "\" ("make a
// directory with a trailing \"); the current drive is Z:.
#include "platform/dpmi/dos.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/hostfs.h"
#include "platform/host/hostsignals.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" char __executable_start[];  // the linker's name for the program image's base
extern char** environ;

namespace dos {
namespace {

// The one translation of host outcomes into DOS error codes.
uint16_t dosCode(hostfs::Outcome o) {
    using hostfs::Outcome;
    switch (o) {
        case Outcome::ok: return 0;
        case Outcome::fileNotFound: return errorFileNotFound;
        case Outcome::pathNotFound:
        case Outcome::invalidName: return errorPathNotFound;
        case Outcome::accessDenied:
        case Outcome::alreadyExists: return errorAccessDenied;  // 39h on an existing name
        case Outcome::invalidHandle: return errorInvalidHandle;
        case Outcome::noMatch: return errorNoMoreFiles;
        case Outcome::fileExists: return errorFileExists;
        case Outcome::tooManyOpenFiles: return 4;
        case Outcome::invalidParameter: return 13;  // invalid data
        case Outcome::negativeSeek: return 25;      // seek error
        case Outcome::brokenPipe: return 29;        // write fault
        case Outcome::diskFull: return 39;          // disk full
        case Outcome::failure: return 31;           // general failure
    }
    return 31;
}

void fail(DosRegisters& r, uint16_t code) {
    r.ax = code;
    r.flags |= DosRegisters::carryFlag;
}

bool outcome(DosRegisters& r, hostfs::Outcome o) {
    if (o == hostfs::Outcome::ok) return true;
    fail(r, dosCode(o));
    return false;
}

const char* nameIn(const DosRegisters& r) { return static_cast<const char*>(r.dsDx); }

// A new descriptor as a DOS handle, which is 16 bits wide.
void giveHandle(DosRegisters& r, int fd) {
    if (fd > 0xFFFF) {
        hostfs::close(fd);
        fail(r, 4);
        return;
    }
    r.ax = static_cast<uint16_t>(fd);
}

// OpenMode: bits 0-2 access, 4-6 sharing (recorded by hostfs), bit 7 set: not inherited.
void open(DosRegisters& r) {
    const uint8_t mode = r.al();
    const uint8_t access = mode & 7, sharing = mode >> 4 & 7;
    if (access > 2 || sharing > 4) return fail(r, errorInvalidAccess);
    const hostfs::Access a = access == 0 ? hostfs::Access::read : access == 1 ? hostfs::Access::write
                                                                              : hostfs::Access::readWrite;
    int fd = -1;
    if (!outcome(r, hostfs::open(nameIn(r), a, hostfs::Disposition::openExisting, sharing, (mode & 0x80) == 0, fd)))
        return;
    giveHandle(r, fd);
}

// 3Ch and 5Bh: read and write, compatibility mode. The attribute bits in CX are not applied;
// the build asks for none.
void create(DosRegisters& r, hostfs::Disposition disposition) {
    int fd = -1;
    if (!outcome(r, hostfs::open(nameIn(r), hostfs::Access::readWrite, disposition, 0, true, fd))) return;
    giveHandle(r, fd);
}

void read(DosRegisters& r) {
    uint32_t done = 0;
    if (!outcome(r, hostfs::read(r.bx, r.dsDx, r.cx, done))) return;
    r.ax = static_cast<uint16_t>(done);
}

void write(DosRegisters& r) {
    if (r.cx == 0) {
        // Cuts the file at the current position; a device has nothing to cut.
        if (r.bx <= 2) {
            r.ax = 0;
            return;
        }
        if (outcome(r, hostfs::truncate(r.bx))) r.ax = 0;
        return;
    }
    uint32_t done = 0;
    const hostfs::Outcome o = hostfs::write(r.bx, r.dsDx, r.cx, done);
    // A full disk is no error to DOS: the count written says it.
    if (o == hostfs::Outcome::diskFull || outcome(r, o)) r.ax = static_cast<uint16_t>(done);
}

void seek(DosRegisters& r) {
    const uint32_t offset = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    hostfs::Origin origin = hostfs::Origin::begin;
    int64_t distance = offset;  // from the start the offset counts unsigned
    switch (r.al()) {
        case 0: break;
        case 1: origin = hostfs::Origin::current; distance = static_cast<int32_t>(offset); break;
        case 2: origin = hostfs::Origin::end; distance = static_cast<int32_t>(offset); break;
        default: return fail(r, errorInvalidFunction);
    }
    uint64_t position = 0;
    if (!outcome(r, hostfs::seek(r.bx, distance, origin, position))) return;
    // DX:AX cannot hold a position past 4 GiB: it is held at the largest, as the other
    // stand-ins hold sizes, rather than wrapped round to a small one.
    if (position > 0xFFFFFFFFu) position = 0xFFFFFFFFu;
    r.dx = static_cast<uint16_t>(position >> 16 & 0xFFFFu);
    r.ax = static_cast<uint16_t>(position & 0xFFFFu);
}

void attributes(DosRegisters& r) {
    if (r.al() == 0) {
        uint32_t a = 0;
        if (outcome(r, hostfs::attributes(nameIn(r), a))) r.cx = static_cast<uint16_t>(a);
    } else if (r.al() == 1) {
        outcome(r, hostfs::setAttributes(nameIn(r), r.cx));
    } else {
        fail(r, errorInvalidFunction);
    }
}

void dateTime(DosRegisters& r) {
    if (r.al() == 0) {
        uint32_t packed = 0;
        if (!outcome(r, hostfs::packedLocalTime(r.bx, packed))) return;
        r.cx = static_cast<uint16_t>(packed & 0xFFFFu);
        r.dx = static_cast<uint16_t>(packed >> 16);
    } else if (r.al() == 1) {
        outcome(r, hostfs::setPackedLocalTime(r.bx, static_cast<uint32_t>(r.dx) << 16 | r.cx));
    } else {
        fail(r, errorInvalidFunction);
    }
}

constexpr uint8_t driveZ = 25;  // the host root, and the current drive

// 47h: the directory without drive and leading backslash, as DOS keeps it. The current
// directory of Z: is the working directory; a drive mapped by VELKOR_DRIVES stands at its root.
// DOS paths have at most 63 characters: a deeper working directory cannot be told.
void directoryOfDrive(DosRegisters& r) {
    const uint8_t drive = r.dl() == 0 ? driveZ : static_cast<uint8_t>(r.dl() - 1);
    if (drive > driveZ) return fail(r, errorInvalidDrive);
    std::string directory;
    const hostfs::Outcome o = hostfs::driveDirectory(static_cast<char>('A' + drive), directory);
    if (o != hostfs::Outcome::ok && drive != driveZ) return fail(r, errorInvalidDrive);
    if (!outcome(r, o)) return;
    if (directory.size() >= currentDirectorySize) return fail(r, errorPathNotFound);
    std::memcpy(r.dsSi, directory.c_str(), directory.size() + 1);
}

// The transfer area of 4Eh, set by 1Ah. DOS starts with one in the program segment prefix.
FindData defaultTransferArea;
void* transferArea = &defaultTransferArea;

// A last component without a dot, or with one only at its end, asks for names without an
// extension: DOS matches "*" as "*.".
bool asksForNoExtension(const char* pattern) {
    const char* last = pattern;
    for (const char* p = pattern; *p != 0; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
    const char* dot = std::strchr(last, '.');
    return dot == nullptr || dot[1] == 0;
}

void findFirstEntry(DosRegisters& r) {
    std::vector<hostfs::DirEntry> entries;
    if (!outcome(r, hostfs::findEntries(nameIn(r), r.cx, entries))) return;
    if (asksForNoExtension(nameIn(r))) {
        std::erase_if(entries, [](const hostfs::DirEntry& e) {
            return e.name != "." && e.name != ".." && e.name.find('.') != std::string::npos;
        });
        if (entries.empty()) return fail(r, errorNoMoreFiles);
    }
    const hostfs::DirEntry& e = entries.front();
    FindData found{};
    found.attributes = static_cast<uint8_t>(e.attributes);
    uint32_t packed = 0;
    if (!hostfs::packLocal(e.modification.seconds, packed)) packed = 0;
    const uint32_t size = e.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size);
    const uint8_t fields[] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                              static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24),
                              static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    std::memcpy(found.time, fields, 8);  // time, date and size lie side by side
    // An 8.3 field in upper case, as DOS names its entries: a longer host name shows its
    // first 12 characters.
    std::strncpy(found.name, e.name.c_str(), sizeof found.name - 1);
    for (char& c : found.name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::memcpy(transferArea, &found, sizeof found);
    r.ax = 0;
}

// A new name that exists is refused, also when it is the file's own name in another case: DOS
// names are case-blind, and the host would only change the case.
void renameEntry(DosRegisters& r) {
    const char* to = static_cast<const char*>(r.esDi);
    std::string fromHost, toHost;
    uint32_t sourceAttributes = 0;  // the source is there
    if (hostfs::attributes(nameIn(r), sourceAttributes) == hostfs::Outcome::ok &&
        hostfs::hostPath(nameIn(r), fromHost) == hostfs::Outcome::ok &&
        hostfs::hostPath(to, toHost) == hostfs::Outcome::ok && fromHost == toHost)
        return fail(r, errorAccessDenied);
    outcome(r, hostfs::rename(nameIn(r), to, false));
}

struct Version {
    uint8_t major, minor;
};

Version dosVersion() {
    const char* text = std::getenv("VELKOR_HOST_DOS_VERSION");
    unsigned major = 0, minor = 0;
    if (text != nullptr && std::sscanf(text, "%u.%u", &major, &minor) == 2 && major < 256 && minor < 256)
        return Version{static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    return Version{6, 22};
}

// Function 68h came with DOS 3.3; before it the number is unknown.
void commit(DosRegisters& r) {
    const Version v = dosVersion();
    if (v.major < 3 || (v.major == 3 && v.minor < 30)) {
        fail(r, errorInvalidFunction);
        return;
    }
    outcome(r, hostfs::flush(r.bx));
}

void readClock(DosRegisters& r, bool date) {
    hostfs::LocalClock now{};
    hostfs::localNow(now);
    const struct tm& local = now.fields;
    if (date) {
        r.setAx(getDate, static_cast<uint8_t>(local.tm_wday));
        r.cx = static_cast<uint16_t>(local.tm_year + 1900);
        r.setDx(static_cast<uint8_t>(local.tm_mon + 1), static_cast<uint8_t>(local.tm_mday));
    } else {
        r.setCx(static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min));
        r.setDx(static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec), static_cast<uint8_t>(now.nanoseconds / 10000000));
    }
}

void displayText(const DosRegisters& r) {
    const char* text = nameIn(r);
    const char* end = std::strchr(text, '$');
    uint32_t done = 0;
    hostfs::write(1, text, static_cast<uint32_t>(end != nullptr ? end - text : std::strlen(text)), done);
}

// Faults: POSIX signals presented as DPMI processor exceptions, on an alternate stack, since
// a stack fault leaves none.
constinit ExceptionHandler exceptionHandlers[256] = {};
constinit InterruptHandler ctrlCHandler = nullptr;
constinit bool signalsInstalled = false;
constinit uintptr_t guardLow = 0, guardHigh = 0;  // below the program's stack
constinit bool handlingFault = false;  // a fault handler runs: a Ctrl-C waits, as SIGINT does

uint8_t exceptionOf(int signal, const siginfo_t* info) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS: {
            const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
            return address >= guardLow && address < guardHigh ? stackFault : generalProtection;
        }
        case SIGFPE:
            // The processor raises its divide error for a zero divisor and for a quotient
            // that does not fit alike.
            return info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF ? divideError : floatingPointError;
        default:
            return invalidOpcode;
    }
}

void onFault(int signal, siginfo_t* info, void* context) {
    const uint8_t exception = exceptionOf(signal, info);
    const ExceptionHandler handler = exceptionHandlers[exception];
    if (handler != nullptr) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        const ExceptionFrame frame{exception, 0, reinterpret_cast<const void*>(hostsignals::programCounter(uc))};
        handlingFault = true;
        handler(frame);
        handlingFault = false;
    }
    // No handler, or one that came back: the host's own default, once the instruction runs again.
    ::signal(signal, SIG_DFL);
}

// DOS looks for Ctrl-C during its function calls: a SIGINT recorded since the last call runs
// the program's Ctrl-C handler (interrupt 23h) here, on the program's own stack. When the
// handler comes back, the call goes on, as after an IRET from 23h. Ctrl-Cs that come before
// that check count as one; one that comes while the handler runs is seen at the next check.
void takeCtrlC() {
    if (handlingFault || !hostsignals::takeInterruption()) return;
    if (ctrlCHandler == nullptr) hostsignals::endByInterruption();
    ctrlCHandler();
    hostsignals::interruptionHandled();
}

void installFaultSignals() {
    // A fault inside the report ends it; a Ctrl-C then waits.
    hostsignals::catchFaults(onFault, true, nullptr);
    signalsInstalled = true;
}

// The program's stack: the program's part on top, the room for the stand-in's own calls and
// the end of a run below it, a guard region under all of it.
constexpr size_t hostRoom = size_t{1} << 20;
constexpr size_t guardSize = size_t{64} << 10;  // larger than any one frame, so none jumps it

void (*programEntry)() = nullptr;
ucontext_t programContext;

void enterProgram() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
    programEntry();
    std::abort();  // the entry does not return
}

}  // namespace

void int21(DosRegisters& r) {
    if (r.ah() != exitProcess) takeCtrlC();  // the process ends either way
    r.flags &= static_cast<uint16_t>(~DosRegisters::carryFlag);
    switch (r.ah()) {
        case displayString: displayText(r); break;
        case currentDrive: r.setAx(currentDrive, driveZ); break;
        case setTransferArea: transferArea = r.dsDx; break;
        case getDate: readClock(r, true); break;
        case getTime: readClock(r, false); break;
        case getVersion: {
            const Version v = dosVersion();
            r.setAx(v.minor, v.major);
            r.bx = 0;
            r.cx = 0;
            break;
        }
        case makeDirectory: outcome(r, hostfs::createDirectory(nameIn(r))); break;
        case createFile: create(r, hostfs::Disposition::createAlways); break;
        case openFile: open(r); break;
        case closeFile: outcome(r, hostfs::close(r.bx)); break;
        case readFile: read(r); break;
        case writeFile: write(r); break;
        case deleteFile: outcome(r, hostfs::remove(nameIn(r))); break;
        case renameFile: renameEntry(r); break;
        case seekFile: seek(r); break;
        case fileAttributes: attributes(r); break;
        case currentDirectory: directoryOfDrive(r); break;
        case exitProcess: std::exit(r.al());
        case findFirst: findFirstEntry(r); break;
        case fileDateTime: dateTime(r); break;
        case createNewFile: create(r, hostfs::Disposition::createNew); break;
        case commitFile: commit(r); break;
        default: fail(r, errorInvalidFunction); break;
    }
}

void setExceptionHandler(uint8_t exception, ExceptionHandler handler) {
    exceptionHandlers[exception] = handler;
    if (!signalsInstalled) installFaultSignals();
}

void setInterruptVector(uint8_t interrupt, InterruptHandler handler) {
    if (interrupt != ctrlCInterrupt) return;  // the only one the host can raise
    ctrlCHandler = handler;
    hostsignals::catchInterruption();
}

const char* environmentBlock() {
    static std::string* block = nullptr;  // never destroyed: read to the very end
    if (block != nullptr) return block->c_str();
    block = new std::string;
    constexpr size_t largestEnvironment = 32768;  // what DOS gives an environment at most
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const size_t n = std::strlen(*e);
        if (block->size() + n + 1 >= largestEnvironment) break;
        block->append(*e, n + 1);
    }
    block->push_back('\0');
    std::string path;
    if (dosVersion().major >= 3 && hostfs::programPath(path) == hostfs::Outcome::ok) {
        block->push_back('\1');
        block->push_back('\0');
        block->append(path);
        block->push_back('\0');
    }
    return block->c_str();
}

const void* codeBase() { return __executable_start; }

void startProgram(void (*entry)(), uint32_t stackBytes) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t usable = (stackBytes + hostRoom + page - 1) / page * page;
    void* region = mmap(nullptr, guardSize + usable, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        std::fputs("velkor: no memory for the program's stack\n", stderr);
        std::exit(255);
    }
    auto* low = static_cast<char*>(region);
    mprotect(low, guardSize, PROT_NONE);
    guardLow = reinterpret_cast<uintptr_t>(low);
    guardHigh = guardLow + guardSize;
    programEntry = entry;
    getcontext(&programContext);
    programContext.uc_stack.ss_sp = low + guardSize;
    programContext.uc_stack.ss_size = usable;
    programContext.uc_link = nullptr;
    makecontext(&programContext, enterProgram, 0);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(nullptr, low + guardSize, usable);
#endif
    setcontext(&programContext);
    std::abort();
}

}  // namespace dos
