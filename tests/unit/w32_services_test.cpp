// The w32 platform services over the kernel32 stand-in: sharing, the CreateFileA modes, time
// stamps, searches, console bytes, memory figures, faults. Their failure codes:
// failurecodes_test.cpp.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/host/hostfs.h"
#include "platform/packing.h"
#include "platform/platform.h"
#include "platform/w32/exceptions.h"
#include "platform/w32/kernel32.h"
#include "support/status.h"
#include "support/testenv.h"

namespace {

using platform::FileHandle;
using platform::Status;

// Each test gets a fresh temporary directory and runs with it as the working directory, so a bare
// name such as "f.txt" given to the platform services and the path from host("f.txt") reach the
// same file.
class W32ServicesTest : public ::testing::Test {
protected:
    std::string host(const std::string& relative) const { return dir_ / relative; }

    // Declared ahead of inDir_: members are built in this order and destroyed in reverse, so the
    // path exists when inDir_ takes it and the directory outlives the stay in it.
    testenv::TempDir dir_;
    testenv::WorkingDirectory inDir_{dir_.path()};
};

// Gives back the status of the open alone. A handle that was obtained is closed at once, because
// one left open would take part in the sharing check of the next call.
Status openAndClose(const char* name, uint16_t modeWord) {
    FileHandle h = 0;
    const Status s = platform::openFile(name, modeWord, h);
    if (s == 0) platform::closeFile(h);
    return s;
}

// Within the process the stand-in checks sharing as Windows and Wine do (error 32): a new open
// must be shared what the held handle does and must share what it holds; deletion needs every
// handle to share it, which none of ours does.
TEST_F(W32ServicesTest, HandlesOfTheProcessShareAsWindowsHandlesDo) {
    testenv::writeFile(host("f.txt"), "x");
    struct Case {
        uint16_t held;
        const char* what;
        std::function<Status()> call;
        int expected;  // the Windows code
    } cases[] = {
        {0x3D40, "read and write, deny none", [] { return openAndClose("F.TXT", 0x3D42); }, 0},
        {0x3D40, "read, deny write", [] { return openAndClose("f.txt", 0x3D20); }, 0},
        {0x3D40, "create over it, deny none", [] { return openAndClose("f.txt", 0x3C42); }, 0},
        {0x3D40, "read and write, deny all", [] { return openAndClose("f.txt", 0x3D12); }, 32},
        {0x3D40, "read, deny read", [] { return openAndClose("f.txt", 0x3D30); }, 32},
        {0x3D40, "delete", [] { return platform::deleteFile("f.txt"); }, 32},
        {0x3D20, "read and write while writing is denied", [] { return openAndClose("f.txt", 0x3D42); }, 32},
        {0x3D20, "read, deny none, while writing is denied", [] { return openAndClose("f.txt", 0x3D40); }, 0},
        {0x3D10, "read while all is denied", [] { return openAndClose("f.txt", 0x3D40); }, 32},
        {0xAD42, "read, deny write, while appending", [] { return openAndClose("f.txt", 0x3D20); }, 32},
        {0xAD42, "read and write while appending", [] { return openAndClose("f.txt", 0x3D42); }, 0},
        {0x3D20, "append while writing is denied", [] { return openAndClose("f.txt", 0xAD42); }, 32},
    };
    for (const Case& c : cases) {
        FileHandle held = 0;
        ASSERT_EQ(platform::openFile("f.txt", c.held, held), 0) << std::hex << c.held;
        EXPECT_EQ(c.call(), c.expected) << c.what << ", with f.txt held " << std::hex << c.held;
        EXPECT_EQ(platform::closeFile(held), 0);
    }
    EXPECT_EQ(platform::deleteFile("f.txt"), 0) << "once no handle holds it";
}

TEST_F(W32ServicesTest, OpenModesBecomeCreateFileAccessSharingAndDisposition) {
    testenv::writeFile(host("f.txt"), "x");
    using hostfs::Access;
    using hostfs::Disposition;
    constexpr uint32_t none = 0, read = win32::FILE_SHARE_READ, write = win32::FILE_SHARE_WRITE, both = read | write;
    struct Case {
        uint16_t modeWord;
        Access access;
        uint32_t sharing;
        Disposition disposition;
    } cases[] = {
        {0x3D40, Access::read, both, Disposition::openExisting},
        {0x3D41, Access::write, both, Disposition::openExisting},
        {0x3D42, Access::readWrite, both, Disposition::openExisting},
        {0x3D00, Access::read, none, Disposition::openExisting},
        {0x3D12, Access::readWrite, none, Disposition::openExisting},
        {0x3D20, Access::read, read, Disposition::openExisting},
        {0x3D30, Access::read, write, Disposition::openExisting},
        {0x3C00, Access::readWrite, both, Disposition::createAlways},
        {0x3C10, Access::readWrite, both, Disposition::createAlways},
        {0x3C42, Access::readWrite, both, Disposition::createAlways},
        {0x5B00, Access::readWrite, both, Disposition::createNew},
        {0xAD42, Access::readAppend, both, Disposition::openExisting},
        {0xAD41, Access::append, both, Disposition::openExisting},
    };
    for (const Case& c : cases) {
        if (c.disposition == Disposition::createNew) std::remove(host("f.txt").c_str());
        ASSERT_EQ(openAndClose("f.txt", c.modeWord), 0) << std::hex << c.modeWord;
        const hostfs::OpenRecord& r = hostfs::lastOpen();
        EXPECT_EQ(r.access, c.access) << std::hex << c.modeWord;
        EXPECT_EQ(r.sharing, c.sharing) << std::hex << c.modeWord;
        EXPECT_EQ(r.disposition, c.disposition) << std::hex << c.modeWord;
        EXPECT_TRUE(r.inheritable) << std::hex << c.modeWord;
    }
}

TEST_F(W32ServicesTest, ReadWriteSeekTruncateAndSize) {
    FileHandle h = 0;
    ASSERT_EQ(platform::openFile("data.bin", 0x3C42, h), 0);
    uint32_t done = 0, size = 0;
    ASSERT_EQ(platform::writeFile(h, "0123456789", 10, done), 0);
    EXPECT_EQ(done, 10u);
    ASSERT_EQ(platform::seekFile(h, 4), 0);
    // Eight bytes are asked for and six remain after position 4, so done becomes 6. The read adds
    // no terminator, which is why the string is built from done.
    char buffer[8] = {};
    ASSERT_EQ(platform::readFile(h, buffer, 8, done), 0);
    EXPECT_EQ(std::string(buffer, done), "456789");
    ASSERT_EQ(platform::readFile(h, buffer, 8, done), 0);
    EXPECT_EQ(done, 0u) << "reading at the end is a success with no bytes";
    // Truncation cuts at the current position. The reads have left that at 10, where the cut would
    // change nothing, hence the seek back to 4.
    ASSERT_EQ(platform::seekFile(h, 4), 0);
    ASSERT_EQ(platform::truncateFile(h), 0);
    ASSERT_EQ(platform::fileSize(h, size), 0);
    EXPECT_EQ(size, 4u);
    // Positions past 2^31 and the one equal to INVALID_SET_FILE_POINTER are ordinary.
    EXPECT_EQ(platform::seekFile(h, 0x80000000u), 0);
    EXPECT_EQ(platform::seekFile(h, 0xFFFFFFFFu), 0);
    // The stand-in, like Windows, clears the error code when a position reads as the failure value.
    win32::SetLastError(5);
    // With a high half given, the two halves form one 64-bit distance: high 0 and low -1 mean
    // position 4294967295, not one byte backwards. The low half of the result is then 0xFFFFFFFF,
    // the same value that reports a failure, and only the error code tells the two apart. The 5
    // planted before the call would still be there if the code were not cleared.
    win32::LONG high = 0;
    EXPECT_EQ(win32::SetFilePointer(reinterpret_cast<win32::HANDLE>(h), -1, &high, win32::FILE_BEGIN),
              win32::INVALID_SET_FILE_POINTER);
    EXPECT_EQ(win32::GetLastError(), 0u);
    ASSERT_EQ(platform::closeFile(h), 0);
    // Seeking far past the end has not lengthened the file; only a write or a truncation there
    // would.
    EXPECT_EQ(testenv::readFile(host("data.bin")), "0123");

    ASSERT_EQ(platform::openFile("data.bin", 0x3D40, h), 0);
    EXPECT_EQ(platform::writeFile(h, "x", 1, done), 5) << "writing a handle opened for reading";
    // Cutting a file needs write access just as writing does, so a handle opened with 0x3D40 gets
    // error 5, access denied.
    EXPECT_EQ(platform::truncateFile(h), 5);
    platform::closeFile(h);
}

// A handle of appendAction has FILE_APPEND_DATA and no FILE_WRITE_DATA: it reads where it is
// moved to, each of its writes goes to the end of the file as it is then, and it cannot cut
// the file, as on Windows.
TEST_F(W32ServicesTest, AnAppendingHandleWritesAtTheEndAndCannotCut) {
    testenv::writeFile(host("log.txt"), "0123456789");
    FileHandle h = 0;
    ASSERT_EQ(platform::openFile("log.txt", 0xAD42, h), 0);
    char buffer[4] = {};
    uint32_t done = 0;
    ASSERT_EQ(platform::seekFile(h, 2), 0);
    ASSERT_EQ(platform::readFile(h, buffer, 4, done), 0);
    EXPECT_EQ(std::string(buffer, done), "2345");
    testenv::writeFile(host("log.txt"), "0123456789ab");  // another program writes on
    ASSERT_EQ(platform::seekFile(h, 0), 0);
    EXPECT_EQ(platform::appendFile(h, "XY", 2, done), 0);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(platform::writeFile(h, "Z", 1, done), 0) << "a plain write of the handle appends too";
    EXPECT_EQ(platform::seekFile(h, 4), 0);
    EXPECT_EQ(platform::truncateFile(h), 5);
    ASSERT_EQ(platform::closeFile(h), 0);
    EXPECT_EQ(testenv::readFile(host("log.txt")), "0123456789abXYZ");
    EXPECT_EQ(platform::openFile("missing.txt", 0xAD42, h), 2) << "the file must be there";
}

TEST_F(W32ServicesTest, AttributesAndTheReadOnlyBit) {
    testenv::writeFile(host("plain.txt"), "");
    testenv::writeFile(host(".dot"), "");
    testenv::makeDirectories(host("sub"));
    const struct {
        const char* name;
        uint32_t expected;
    } cases[] = {{"plain.txt", 32}, {".dot", 34}, {"sub", 16}, {"SUB\\", 16}};
    for (const auto& c : cases) {
        uint32_t got = 0;
        EXPECT_EQ(platform::fileAttributes(c.name, got), 0) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
    }
    ASSERT_EQ(platform::setFileAttributes("plain.txt", 33), 0);
    uint32_t got = 0;
    ASSERT_EQ(platform::fileAttributes("PLAIN.TXT", got), 0);
    EXPECT_EQ(got, 33u);
    EXPECT_EQ(openAndClose("plain.txt", 0x3D42), 5);
    EXPECT_EQ(openAndClose("plain.txt", 0xAD42), 5) << "appending is writing";
    ASSERT_EQ(platform::setFileAttributes("plain.txt", 32), 0);
    EXPECT_EQ(openAndClose("plain.txt", 0x3D42), 0);
}

// Sets the process's time zone for the life of the object, then puts the former state back, so
// that local time in other tests is not affected.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        // Copied into a string, as the pointer from getenv may no longer hold the old text after
        // setenv.
        if (hadOld_) old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ for its conversions.
        tzset();
    }
    ~ScopedZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            // A variable that was not set is removed again; setting it to an empty text would be a
            // different state.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

TEST_F(W32ServicesTest, TimeStampsRoundTripInLocalTimeToTheEvenSecond) {
    ScopedZone zone("VLK+5");  // five hours west of UTC
    FileHandle h = 0;
    ASSERT_EQ(platform::openFile("t.bin", 0x3C42, h), 0);
    // 2000-11-07 16:28:55 local (the packed form keeps 16:28:54), i.e. 21:28:54 UTC.
    const uint32_t packed = packing::packStamp({2000, 11, 7, 16, 28, 55});
    ASSERT_EQ(platform::setFileTime(h, packed), 0);
    struct stat st {};
    ASSERT_EQ(stat(host("t.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 973632534) << "expected 2000-11-07 21:28:54 UTC";
    uint32_t back = 0;
    ASSERT_EQ(platform::fileTime(h, back), 0);
    EXPECT_EQ(back, packed);

    // A host time on an odd second reads as the even second below.
    const struct timespec odd[2] = {{0, UTIME_OMIT}, {973632535, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("t.bin").c_str(), odd, 0), 0);
    ASSERT_EQ(platform::fileTime(h, back), 0);
    EXPECT_EQ(back, packed);

    // A stamp before 1980 has no packed form: the failure carries a code.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {157766400, 0}};  // 1975
    ASSERT_EQ(utimensat(AT_FDCWD, host("t.bin").c_str(), old, 0), 0);
    EXPECT_NE(platform::fileTime(h, back), 0);
    EXPECT_NE(platform::setFileTime(h, packing::packStamp({1980, 13, 1, 0, 0, 0})), 0) << "month 13";
    platform::closeFile(h);

    // Changing the stamp needs a handle that may write, as on Windows.
    ASSERT_EQ(platform::openFile("t.bin", 0x3D40, h), 0);
    EXPECT_EQ(platform::setFileTime(h, packed), 5);
    platform::closeFile(h);
}

TEST_F(W32ServicesTest, DirectorySearchesWithMask63) {
    testenv::makeDirectories(host("emptydir"));
    testenv::makeDirectories(host("emptyroot"));
    // Makes drive F: stand for the empty directory, which gives the test a drive root without
    // entries.
    setenv("VELKOR_DRIVES", ("F=" + host("emptyroot")).c_str(), 1);
    // Mask 63 has all six low attribute bits set, the directory bit 16 among them, so "."
    // qualifies. A root has no "." entry, which is why F: below answers 2, file not found.
    EXPECT_EQ(platform::findFirstEntry("emptydir\\*.*", 63), 0) << "\".\" is an entry";
    EXPECT_EQ(platform::findFirstEntry("F:\\*.*", 63), 2) << "an empty root has no entry";
    EXPECT_EQ(platform::findFirstEntry("\\*.*", 63), 0);

    // The stand-in lists "." and ".." first and ends the search with 18.
    win32::WIN32_FIND_DATAA data;
    win32::HANDLE search = win32::FindFirstFileA("emptydir\\*.*", &data);
    ASSERT_NE(search, win32::invalidHandleValue());
    EXPECT_STREQ(data.cFileName, ".");
    EXPECT_EQ(data.dwFileAttributes, 16u);
    ASSERT_TRUE(win32::FindNextFileA(search, &data));
    EXPECT_STREQ(data.cFileName, "..");
    EXPECT_FALSE(win32::FindNextFileA(search, &data));
    EXPECT_EQ(win32::GetLastError(), 18u);
    EXPECT_TRUE(win32::FindClose(search));
    // The first FindClose has ended the search, so the same handle is now unknown: error 6,
    // invalid handle.
    EXPECT_FALSE(win32::FindClose(search));
    EXPECT_EQ(win32::GetLastError(), 6u);
}

TEST(W32ProcessTest, ProgramPathIsZPlusTheExecutable) {
    char exe[PATH_MAX];
    // readlink writes no terminator, so the length must come from n.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string expected = "Z:" + std::string(exe, static_cast<size_t>(n));
    // A host path /tmp/test is expected as Z:\tmp\test.
    for (char& c : expected)
        if (c == '/') c = '\\';
    // Room for the longest host path plus "Z:" and the terminator.
    char out[PATH_MAX + 3];
    platform::programPath(out, sizeof out);
    EXPECT_EQ(std::string(out), expected);
    platform::programPath(out, 5);
    EXPECT_STREQ(out, "") << "a path cut short is no path";
}

TEST(W32ProcessTest, CodeAddressesAreOffsetsFromTheImageBase) {
    // The offsets are plain address arithmetic; nothing is read through these pointers. A fault
    // handler receives its address in the same form, relative to the module.
    const char* base = static_cast<const char*>(win32::GetModuleHandleA(nullptr));
    EXPECT_EQ(platform::codeAddress(base + 0x1234), 0x1234u);
    EXPECT_EQ(platform::codeAddress(base), 0u);
}

// Runs body with standard output (fd) sent to a file, and gives back what arrived.
std::string captured(int fd, const std::function<void()>& body) {
    // An array and not a literal, because mkstemp writes the final name over the X characters.
    char name[] = "/tmp/vk-capture-XXXXXX";
    const int file = mkstemp(name);
    // Keeps the original channel open under another number, so that it can be put back once body
    // is done. Text that body leaves in a stdio buffer is not captured, as only bytes written to
    // the descriptor by then reach the file.
    const int saved = dup(fd);
    dup2(file, fd);
    body();
    dup2(saved, fd);
    close(saved);
    // The file is read by name, so this must come before unlink.
    std::string bytes = testenv::readFile(name);
    close(file);
    unlink(name);
    return bytes;
}

TEST(W32ConsoleTest, BytesGoOutUnchangedOnTheirOwnChannel) {
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 3 letters, 3 special bytes, 5 for " line" and 2 for the line end make 13.
    const std::string line("Fat\0\xff\xb3 line\r\n", 13);
    EXPECT_EQ(captured(1, [&] { platform::writeStandardOutput(line.data(), static_cast<uint32_t>(line.size())); }), line);
    std::string err;
    // The inner capture takes standard error and the outer one standard output, so the empty outer
    // result shows that nothing went to the wrong channel.
    EXPECT_EQ(captured(1, [&] { err = captured(2, [] { platform::writeFallbackLine("Runtime error 217\r\n", 19); }); }),
              "");
    EXPECT_EQ(err, "Runtime error 217\r\n");
    EXPECT_EQ(captured(1, [&] { err = captured(2, [] { platform::writeStandardError("e", 1); }); }), "");
    EXPECT_EQ(err, "e");
}

TEST_F(W32ServicesTest, HostMemoryCapLimitsBlocksAndTheFreeFigure) {
    const uint32_t uncapped = platform::freeMemory();
    EXPECT_GT(uncapped, 0u);
    EXPECT_LE(uncapped, 2147483647u);

    setenv("VELKOR_HOST_MEMORY", "1073741824", 1);
    const uint32_t free0 = platform::freeMemory();
    ASSERT_GT(free0, 4096u);
    // The figure may equal the cap of 1 GiB but not exceed it.
    ASSERT_LT(free0, 1073741824u + 1);
    void* block = platform::allocateBlock(4096);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<const char*>(block)[4095], 0) << "blocks come zeroed";
    // The figure falls by exactly the block's size, so the next request, one byte more than what
    // is left, must fail with 8, not enough memory.
    EXPECT_EQ(platform::freeMemory(), free0 - 4096);
    EXPECT_EQ(platform::allocateBlock(free0 - 4096 + 1), nullptr);
    EXPECT_EQ(win32::GetLastError(), 8u);
    platform::releaseBlock(block, 4096);
    EXPECT_EQ(platform::freeMemory(), free0);
    // Asks kernel32 directly, with size 0 as MEM_RELEASE requires. The block is already gone, so
    // the address is refused with 487, invalid address.
    EXPECT_FALSE(win32::VirtualFree(block, 0, win32::MEM_RELEASE)) << "freed twice";
    EXPECT_EQ(win32::GetLastError(), 487u);
}

TEST(W32ProcessDeathTest, ExitProcessEndsWithTheCode) {
    // EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
    EXPECT_EXIT(platform::exitProcess(37), ::testing::ExitedWithCode(37), "");
}

// The fault handler of these tests: prints what it was given and ends with the number.
constinit uintptr_t expectedFrom = 0, expectedTo = 0;
void reportFault(int32_t number, uint32_t address, uint32_t code) {
    // An expectedFrom of 0 means that the test checks no range, and every address then counts as
    // inside. Otherwise the range excludes its end.
    const bool inside = expectedFrom == 0 || (address >= expectedFrom && address < expectedTo);
    std::fprintf(stderr, "fault %d code %08X %s\n", number, code, inside ? "inside" : "outside");
    // _exit writes out no stdio buffers, so the line has to leave before it. The run-time error
    // number becomes the exit code that the tests compare.
    std::fflush(stderr);
    _exit(number);
}

// Volatile, so that the compiler has to load the values at run time and can neither foresee the
// faults nor remove them.
volatile int zero = 0;
volatile double dzero = 0.0;
// Depth counts up from 0 and does not meet -1 before the stack is used up, but the compiler can't
// tell and has to keep the recursion.
volatile int stopAt = -1;
int* volatile nowhere = nullptr;

// Kept out of line so that the faulting store lies inside this function, whose address range one
// test checks. Without the sanitizers the store reaches the host as a signal and not as a
// sanitizer report.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughNull() { *nowhere = 1; }

// Each call takes more than 4096 bytes, so a stack of 8 MiB lasts for fewer than 2048 calls. The
// addition after the inner call reads pad again, which keeps the frame alive and the call from
// becoming a loop.
__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth == stopAt) return 0;
    return recurse(depth + 1) + pad[0];
}

volatile int intSink = 0;
volatile double floatSink = 0.0;

__attribute__((noinline, no_sanitize("undefined"))) void divideByZero() { intSink = 7 / zero; }

// The operands pass through volatiles so that the division happens at run time.
__attribute__((noinline)) void floatTrap(int exceptions, double a, double b) {
    volatile double left = a, right = b;
    // By default a floating-point error only yields infinity or NaN and sets a flag; with the trap
    // enabled the division raises a signal. Just the wanted trap is switched on, since an
    // overflowing quotient such as 1e600 is inexact as well.
    feenableexcept(exceptions);
    floatSink = left / right;
}

TEST(W32FaultDeathTest, HostSignalsArriveAsTheirRunTimeErrors) {
    // The arithmetic cases share one host signal, SIGFPE, so their differing numbers and codes
    // show that its causes are told apart.
    struct Case {
        const char* what;
        std::function<void()> fault;
        int number;
        const char* code;
    } cases[] = {
        {"write through null", [] { writeThroughNull(); }, 216, "C0000005"},
        {"stack overflow", [] { recurse(0); }, 202, "C00000FD"},
        {"integer division by zero", [] { divideByZero(); }, 200, "C0000094"},
        {"float division by zero", [] { floatTrap(FE_DIVBYZERO, 1.0, dzero); }, 200, "C000008E"},
        {"float overflow", [] { floatTrap(FE_OVERFLOW, 1e300, 1e-300); }, 205, "C0000091"},
        {"float underflow", [] { floatTrap(FE_UNDERFLOW, 1e-300, 1e300); }, 206, "C0000093"},
        {"float inexact", [] { floatTrap(FE_INEXACT, 1.0, 3.0); }, 208, "C000008F"},
        {"float invalid", [] { floatTrap(FE_INVALID, dzero, dzero); }, 207, "C0000090"},
        {"illegal instruction", [] { __builtin_trap(); }, 217, "C000001D"},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, where the handler is installed and the fault ends
        // the run. The parent compares the exit code and looks for the handler's line on standard
        // error.
        EXPECT_EXIT(
            {
                platform::installFaultHandler(reportFault);
                c.fault();
            },
            ::testing::ExitedWithCode(c.number), std::string("fault ") + std::to_string(c.number) + " code " + c.code)
            << c.what;
    }
}

TEST(W32FaultDeathTest, TheFaultAddressIsWhereTheFaultHappened) {
    // The range is set before the fault and in the child only, so in the parent expectedFrom stays
    // 0. It is made of module offsets because the handler gets its address in that form; 64 bytes
    // allow for the short body of writeThroughNull.
    EXPECT_EXIT(
        {
            expectedFrom = platform::codeAddress(reinterpret_cast<const void*>(&writeThroughNull));
            expectedTo = expectedFrom + 64;
            platform::installFaultHandler(reportFault);
            writeThroughNull();
        },
        ::testing::ExitedWithCode(216), "fault 216 code C0000005 inside");
}

// The console control handler only records Ctrl-C (on Windows it runs on a thread of its own);
// the main thread takes it at its next service call, as error 217 without an exception code.
TEST(W32FaultDeathTest, CtrlCIsError217AtTheNextServiceCall) {
    // The first line shows that raising the signal alone does not stop the run. The fault line has
    // to follow it directly, so the test fails if localDateTime returns.
    EXPECT_EXIT(
        {
            platform::installFaultHandler(reportFault);
            std::raise(SIGINT);
            std::fprintf(stderr, "not yet taken\n");
            platform::localDateTime();
            std::fprintf(stderr, "the call came back\n");
        },
        ::testing::ExitedWithCode(217), "not yet taken\nfault 217 code 00000000");
}

// A second Ctrl-C while the first still waits is answered too, so the system's default (which
// would end the process with STATUS_CONTROL_C_EXIT) never runs: it changes nothing.
TEST(W32FaultDeathTest, ASecondCtrlCBeforeTheFirstIsTakenChangesNothing) {
    EXPECT_EXIT(
        {
            platform::installFaultHandler(reportFault);
            std::raise(SIGINT);
            std::raise(SIGINT);
            std::fprintf(stderr, "still running\n");
            platform::localDateTime();
        },
        ::testing::ExitedWithCode(217), "^still running\nfault 217 code 00000000");
}

std::string procFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Windows asks the console control handler on a thread of its own, and a call of the main
// thread goes on meanwhile: a Ctrl-C while an open waits (a named pipe without a writer yet)
// does not break into it. The open succeeds once the writer comes; the Ctrl-C is taken at the
// next service call.
TEST(W32FaultDeathTest, ACallThatWaitsGoesOnThroughCtrlC) {
    testenv::TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            platform::installFaultHandler(reportFault);
            const std::string mainThread = "/proc/self/task/" + std::to_string(::gettid());
            std::thread other([&] {
                sigset_t interrupt;
                sigemptyset(&interrupt);
                sigaddset(&interrupt, SIGINT);
                pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);  // SIGINT goes to the main thread
                const std::string opening = std::to_string(SYS_openat) + " ";
                while (!procFile(mainThread + "/syscall").starts_with(opening)) std::this_thread::yield();
                ::kill(::getpid(), SIGINT);
                while (procFile("/proc/self/status").find("\nShdPnd:\t0000000000000000\n") == std::string::npos)
                    std::this_thread::yield();
                // There is a reader again once the open goes on (not at all when it failed).
                int writer = -1;
                for (int i = 0; i < 2000 && writer < 0; ++i) {
                    writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (writer >= 0) ::close(writer);
            });
            const win32::HANDLE h =
                win32::CreateFileA(pipe.c_str(), win32::GENERIC_READ, 0, nullptr, win32::OPEN_EXISTING, 0, nullptr);
            other.join();
            std::fprintf(stderr, "%s\n", h != win32::invalidHandleValue() ? "opened" : "not opened");
            platform::localDateTime();
        },
        ::testing::ExitedWithCode(217), "^opened\nfault 217 code 00000000");
}

// The filter that installFaultHandler puts in place, asked directly with every code.
struct Recorded {
    int32_t number;
    uint32_t address, code;
};
constinit Recorded recorded{0, 0, 0};
// Returns to its caller, unlike reportFault, so one process can put all the codes through the
// filter.
void recordFault(int32_t number, uint32_t address, uint32_t code) { recorded = Recorded{number, address, code}; }

// The filter reports each exception with the number of velkor-w32's table (its entries are held
// in exceptions_test.cpp), the code address relative to the module and the code itself.
TEST(W32FaultTest, TheFilterReportsEveryExceptionByTheTable) {
    platform::installFaultHandler(recordFault);
    // Taking the filter out also takes the host's signal handlers away again.
    const win32::LPTOP_LEVEL_EXCEPTION_FILTER filter = win32::SetUnhandledExceptionFilter(nullptr);
    // SetUnhandledExceptionFilter hands back the filter it replaces, which is how the test gets
    // hold of the installed one.
    ASSERT_NE(filter, nullptr);
    const uint32_t codes[] = {0xC000008C, 0xC000008D, 0xC000008E, 0xC0000094, 0xC000008F, 0xC0000090,
                              0xC0000092, 0xC0000091, 0xC0000093, 0xC0000095, 0xC0000096, 0xC0000005,
                              0xC00000FD, 0xC000001D, 0xE06D7363, 0x80000003};
    const char* base = static_cast<const char*>(win32::GetModuleHandleA(nullptr));
    for (const uint32_t code : codes) {
        win32::EXCEPTION_RECORD record{};
        record.ExceptionCode = code;
        record.ExceptionAddress = const_cast<char*>(base + 0x4321);
        // There is no processor context, so the filter has to manage with the exception record
        // alone.
        win32::EXCEPTION_POINTERS pointers{&record, nullptr};
        // Cleared before each call, so that a report left from the previous code can't pass for
        // this one.
        recorded = Recorded{0, 0, 0};
        EXPECT_EQ(filter(&pointers), win32::EXCEPTION_EXECUTE_HANDLER);
        // The expected number comes from the table function itself: this checks that the filter
        // uses the table, not what the table says.
        EXPECT_EQ(recorded.number, win32::runErrorOfException(code)) << std::hex << code;
        EXPECT_EQ(recorded.address, 0x4321u) << std::hex << code;
        EXPECT_EQ(recorded.code, code);
    }
}

}  // namespace
