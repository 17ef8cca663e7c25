// The DOS and RTM stand-ins called directly, as velkor-dpmi's services call them: the handle
// functions, the 63 characters of 47h, the environment block with the program's path, and the
// RTM free-memory figure. Error codes: failurecodes_test.cpp; full paths:
// perbuild/fullpath_test.cpp.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/dpmi/dos.h"
#include "platform/dpmi/fullpath.h"
#include "platform/dpmi/rtm.h"
#include "platform/host/hostfs.h"
#include "platform/packing.h"
#include "support/testenv.h"

namespace {

using dos::DosRegisters;

DosRegisters call(uint8_t function, uint8_t subFunction = 0) {
    DosRegisters r;
    r.setAx(function, subFunction);
    return r;
}

// The register field also takes buffers to be filled, so it is not const; text passed through here
// goes only to calls that read it.
void* pointer(const char* text) { return const_cast<char*>(text); }

// 0, or the DOS error code of a failed call.
uint16_t errorOf(DosRegisters r) {
    // r is a copy, so the caller's registers stay as they were and can be used again, as
    // CurrentDirectoryFitsDosLimits does. Where a result register is wanted, the tests call int21
    // themselves.
    dos::int21(r);
    return r.carry() ? r.ax : 0;
}

// Returns the error code of the open, or 0. The handle comes back in AX and has to move to BX for
// the close, whose own outcome is not reported.
uint16_t openAndClose(uint8_t function, uint8_t mode, const char* name) {
    DosRegisters r = call(function, mode);
    r.dsDx = pointer(name);
    dos::int21(r);
    if (r.carry()) return r.ax;
    DosRegisters close = call(dos::closeFile);
    close.bx = r.ax;
    dos::int21(close);
    return 0;
}

// For calls that take a name in DS:DX. cx carries the new attributes when they are set and the
// attribute mask in a search.
uint16_t byName(uint8_t function, uint8_t subFunction, const char* name, uint16_t cx = 0) {
    DosRegisters r = call(function, subFunction);
    r.cx = cx;
    r.dsDx = pointer(name);
    return errorOf(r);
}

class DosHostTest : public ::testing::Test {
protected:
    std::string host(const std::string& relative) const { return dir_ / relative; }

    testenv::TempDir dir_;
    // Declared after dir_, so it is built when the directory exists and destroyed before the
    // directory is removed. Its end also clears the VELKOR_ settings that some tests make with
    // setenv.
    testenv::WorkingDirectory inDir_{dir_.path()};
};

TEST_F(DosHostTest, HandleFunctionsWorkOnOneFile) {
    DosRegisters r = call(dos::createFile);
    r.dsDx = pointer("new.txt");
    dos::int21(r);
    ASSERT_FALSE(r.carry()) << "code " << r.ax;
    const uint16_t handle = r.ax;
    EXPECT_EQ(hostfs::lastOpen().sharing, 0u) << "DOS creates in compatibility mode";

    // Origin 0 counts from the start, 1 from the current position, 2 from the end. The 32-bit
    // offset is split into CX (high) and DX (low), and the new position comes back in DX:AX.
    auto seek = [&](uint8_t origin, uint32_t offset) {
        DosRegisters s = call(dos::seekFile, origin);
        s.bx = handle;
        s.cx = static_cast<uint16_t>(offset >> 16);
        s.dx = static_cast<uint16_t>(offset & 0xFFFF);
        dos::int21(s);
        EXPECT_FALSE(s.carry());
        return static_cast<uint32_t>(s.dx) << 16 | s.ax;
    };
    auto transfer = [&](uint8_t function, void* bytes, uint16_t count) {
        DosRegisters t = call(function);
        t.bx = handle;
        t.cx = count;
        t.dsDx = bytes;
        dos::int21(t);
        EXPECT_FALSE(t.carry()) << "code " << t.ax;
        return t.ax;
    };

    char text[] = "hello world";
    EXPECT_EQ(transfer(dos::writeFile, text, 11), 11);
    // Moving by 0 from the current position only asks where it is.
    EXPECT_EQ(seek(1, 0), 11u);
    EXPECT_EQ(seek(0, 5), 5u);
    EXPECT_EQ(transfer(dos::writeFile, text, 0), 0) << "CX 0 cuts the file here";
    EXPECT_EQ(seek(2, 0), 5u);
    // FFFFFFFEh is -2, and 5 - 2 = 3.
    EXPECT_EQ(seek(2, 0xFFFFFFFEu), 3u) << "from the end the offset is signed";
    EXPECT_EQ(seek(0, 0), 0u);
    char back[32] = {};
    EXPECT_EQ(transfer(dos::readFile, back, sizeof back), 5) << "a short read at the end";
    EXPECT_EQ(std::string(back), "hello");

    // The seconds are even because a DOS stamp counts them in steps of two; an odd value would not
    // come back equal. The time is the low word, in CX, and the date the high word, in DX.
    const uint32_t stamp = packing::packStamp({2001, 2, 3, 4, 5, 6});
    DosRegisters set = call(dos::fileDateTime, 1);
    set.bx = handle;
    set.cx = static_cast<uint16_t>(stamp & 0xFFFF);
    set.dx = static_cast<uint16_t>(stamp >> 16);
    EXPECT_EQ(errorOf(set), 0);
    DosRegisters get = call(dos::fileDateTime, 0);
    get.bx = handle;
    dos::int21(get);
    EXPECT_EQ(static_cast<uint32_t>(get.dx) << 16 | get.cx, stamp);

    DosRegisters close = call(dos::closeFile);
    close.bx = handle;
    EXPECT_EQ(errorOf(close), 0);
    EXPECT_EQ(testenv::readFile(host("new.txt")), "hello");

    DosRegisters attributes = call(dos::fileAttributes, 0);
    attributes.dsDx = pointer("NEW.TXT");  // DOS names are case-blind
    dos::int21(attributes);
    EXPECT_EQ(attributes.cx, 32);
    // 33 is 32 plus bit 0, the read-only attribute. It takes away the owner's write permission, so
    // the open for reading and writing below fails with 5, access denied, until 32 gives it back.
    EXPECT_EQ(byName(dos::fileAttributes, 1, "new.txt", 33), 0);
    EXPECT_FALSE(testenv::isWritableByOwner(host("new.txt")));
    EXPECT_EQ(openAndClose(dos::openFile, 0x02, "new.txt"), 5);
    EXPECT_EQ(byName(dos::fileAttributes, 1, "new.txt", 32), 0);

    // The OpenMode's sharing is recorded; bit 7 keeps the handle from child processes.
    EXPECT_EQ(openAndClose(dos::openFile, 0xC0, "new.txt"), 0);
    // Sharing is bits 4 to 6 of the mode: C0h >> 4 is 12, and its low three bits give 4.
    EXPECT_EQ(hostfs::lastOpen().sharing, 4u);
    EXPECT_FALSE(hostfs::lastOpen().inheritable);
    EXPECT_EQ(byName(dos::deleteFile, 0, "new.txt"), 0);
    EXPECT_FALSE(testenv::exists(host("new.txt")));
}

TEST_F(DosHostTest, SearchFillsTheTransferArea) {
    testenv::makeDirectories(host("flags"));
    testenv::writeFile(host("flags/a-much-longer-name.txt"), "12345");
    dos::FindData area;
    // Filled with 55h so that the fields checked below, and the zero that ends the name, must have
    // been written by the search.
    std::memset(&area, 0x55, sizeof area);
    // A search takes no buffer of its own: its result goes to the area set here, so area has to
    // live through the searches below.
    DosRegisters set = call(dos::setTransferArea);
    set.dsDx = &area;
    dos::int21(set);

    EXPECT_EQ(byName(dos::findFirst, 0, "flags\\*.*", 63), 0);
    EXPECT_STREQ(area.name, ".") << "every directory but a root holds \".\"";
    EXPECT_EQ(area.attributes, 16);

    EXPECT_EQ(byName(dos::findFirst, 0, "FLAGS\\*.TXT", 63), 0);
    EXPECT_STREQ(area.name, "A-MUCH-LONGE") << "an 8.3 field shows 12 characters, in upper case";
    EXPECT_EQ(area.attributes, 32);
    // The five bytes of the file, in a size field read as little-endian bytes.
    EXPECT_EQ(packing::littleEndian(reinterpret_cast<const uint8_t*>(area.size), 4), 5u);
    EXPECT_EQ(byName(dos::findFirst, 0, "FLAGS\\A*", 0), 18) << "no dot: names without an extension";
    EXPECT_EQ(byName(dos::findFirst, 0, "FLAGS\\*.", 0), 18);
}

TEST_F(DosHostTest, CurrentDirectoryFitsDosLimits) {
    DosRegisters drive = call(dos::currentDrive);
    dos::int21(drive);
    // Drives count from A: as 0, so 25 is the last letter.
    EXPECT_EQ(drive.al(), 25) << "Z:";

    char directory[dos::currentDirectorySize];
    DosRegisters r = call(dos::currentDirectory);
    r.dsSi = directory;
    EXPECT_EQ(errorOf(r), 0);
    EXPECT_EQ(std::string(directory), testenv::dosPath(dir_.path()).substr(3)) << "no drive, no leading \\";

    // DOS paths have at most 63 characters: a deeper directory fails, rather than come back cut.
    const std::string deep = host(std::string(70, 'd'));
    testenv::makeDirectories(deep);
    // Changed behind the fixture's back; inDir_ still returns to the directory it saved when the
    // test ends.
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // Code 3 is path not found. The same r serves again because errorOf worked on a copy.
    EXPECT_EQ(errorOf(r), 3);
    char result[300];
    // A relative name needs the current directory and fails with it, while one that starts at the
    // root needs only the drive and still expands.
    EXPECT_FALSE(dpmi::expandPath("x", pathexpansion::programForm(true), result, sizeof result));
    EXPECT_TRUE(dpmi::expandPath("\\x", pathexpansion::programForm(true), result, sizeof result));
}

TEST_F(DosHostTest, EnvironmentHoldsTheProgramPathAfterItsStrings) {
    DosRegisters version = call(dos::getVersion);
    dos::int21(version);
    EXPECT_GE(version.al(), 3) << "the path is there from DOS 3.0 on";

    // The block is a run of zero-ended strings closed by an empty one, then a 16-bit count, then
    // the program's path. The loop stops on the empty string's zero, the step after it moves to
    // the count, and at + 2 is the path.
    const char* at = dos::environmentBlock();
    ASSERT_NE(at, nullptr);
    while (*at != 0) at += std::strlen(at) + 1;
    ++at;
    EXPECT_EQ(packing::littleEndian(reinterpret_cast<const uint8_t*>(at), 2), 1u) << "the word count";
    std::string expected;
    ASSERT_EQ(hostfs::programPath(expected), hostfs::Outcome::ok);
    EXPECT_EQ(std::string(at + 2), expected);
    EXPECT_EQ(expected.substr(0, 3), "Z:\\");

    // Set after the first version call, so the setting has to be read again on a later one. AL is
    // the part before the dot and AH the part after it.
    setenv("VELKOR_HOST_DOS_VERSION", "2.11", 1);
    version = call(dos::getVersion);
    dos::int21(version);
    EXPECT_EQ(version.al(), 2);
    EXPECT_EQ(version.ah(), 11);
}

TEST_F(DosHostTest, DisplayStringStopsAtTheDollar) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Kept so that standard output can be put back before gtest writes again.
    const int savedOut = dup(1);
    ASSERT_EQ(dup2(pipeEnds[1], 1), 1);
    DosRegisters r = call(dos::displayString);
    r.dsDx = pointer("Runtime error 217 at 0000:0001.\r\n$ not this");
    dos::int21(r);
    dup2(savedOut, 1);
    close(savedOut);
    // Together with the dup2 above this closes the last writing end, so the read below meets the
    // end of the pipe and can't hang if nothing was written.
    close(pipeEnds[1]);
    char got[64] = {};
    const ssize_t n = read(pipeEnds[0], got, sizeof got - 1);
    close(pipeEnds[0]);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "Runtime error 217 at 0000:0001.\r\n");
}

TEST_F(DosHostTest, ClockIsLocalAndExitHandsOverAl) {
    // Date and time are compared only when the clock shows the same second before and after both
    // calls; otherwise the round is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = testenv::clockNow();
        DosRegisters date = call(dos::getDate), time = call(dos::getTime);
        dos::int21(date);
        dos::int21(time);
        if (testenv::clockNow() != before) continue;  // a second went by in between
        std::tm local{};
        localtime_r(&before, &local);
        // tm_year counts from 1900 and tm_mon from 0, whereas DOS gives the full year and months
        // from 1.
        EXPECT_EQ(date.cx, local.tm_year + 1900);
        EXPECT_EQ(date.dh(), local.tm_mon + 1);
        EXPECT_EQ(date.dl(), local.tm_mday);
        EXPECT_EQ(date.al(), local.tm_wday);
        EXPECT_EQ(time.ch(), local.tm_hour);
        EXPECT_EQ(time.cl(), local.tm_min);
        EXPECT_EQ(time.dh(), local.tm_sec);
        EXPECT_LT(time.dl(), 100);
        break;
    }
    EXPECT_EXIT(
        {
            DosRegisters r = call(dos::exitProcess, 202);
            dos::int21(r);
        },
        ::testing::ExitedWithCode(202), "");
}

// The child of a death test ends with 100 + the exception the stand-in delivered.
void exitWithException(const dos::ExceptionFrame& frame) { _exit(100 + frame.exception); }

// Volatile, so the compiler has to carry out the division and the write and can't work them out or
// drop them.
volatile int zero = 0, seven = 7;
volatile int* volatile nowhere = nullptr;
volatile bool keepGoing = true;

// Real faults, not the sanitizer's reports of them.
__attribute__((no_sanitize("undefined"))) void divideByZero() { zero = seven / zero; }
__attribute__((no_sanitize("undefined", "address"))) void writeThroughNull() { *nowhere = zero; }

// Each level holds at least 512 bytes of stack. Adding frame[0] after the inner call keeps it from
// becoming a jump that reuses the frame, and the volatile keepGoing keeps the compiler from
// assuming how the recursion ends.
int deeper(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return keepGoing ? deeper(depth + 1) + frame[0] : 0;
}

void runOutOfStack() {
    deeper(0);
    // 1 lies below 100, so coming back here can't pass for a delivered exception.
    _exit(1);
}

TEST_F(DosHostTest, FaultsArriveAsDpmiExceptions) {
    struct Case {
        const char* what;
        std::function<void()> fault;
        uint8_t exception;
    } cases[] = {
        {"integer division by zero", divideByZero, dos::divideError},
        {"a write through a null pointer", writeThroughNull, dos::generalProtection},
        {"an invalid opcode", [] { __builtin_trap(); }, dos::invalidOpcode},
        // The program's stack runs into its guard region; the report needs the other stack.
        {"the program's stack used up", [] { dos::startProgram(runOutOfStack, 32768); }, dos::stackFault},
    };
    for (const Case& c : cases) {
        // The handlers are set in the child, so this process keeps its own. All four exceptions
        // get the same handler, so a fault delivered under the wrong number shows in the exit
        // code.
        EXPECT_EXIT(
            {
                for (uint8_t e : {dos::divideError, dos::invalidOpcode, dos::stackFault, dos::generalProtection})
                    dos::setExceptionHandler(e, exitWithException);
                c.fault();
            },
            ::testing::ExitedWithCode(100 + c.exception), "")
            << c.what;
    }
}

// The SIGINT handler only records Ctrl-C. The next function call but 4Ch runs the program's
// Ctrl-C handler first and goes on when it comes back. Ctrl-Cs before that call count as one;
// one that comes while the handler runs is seen at the call after.
void noteCtrlC() { std::fprintf(stderr, "Ctrl-C handler\n"); }

void noteCtrlCPressedAgain() {
    // Only the first run raises SIGINT again; without the flag each later call would find another
    // one waiting.
    static bool pressedAgain = false;
    noteCtrlC();
    if (!pressedAgain) {
        pressedAgain = true;
        std::raise(SIGINT);
    }
}

TEST_F(DosHostTest, CtrlCRunsTheHandlerAtTheNextCall) {
    EXPECT_EXIT(
        {
            dos::setInterruptVector(dos::ctrlCInterrupt, noteCtrlC);
            std::raise(SIGINT);
            std::fprintf(stderr, "not yet taken\n");
            DosRegisters version = call(dos::getVersion);
            dos::int21(version);
            std::fprintf(stderr, "the call came back with %u\n", version.al());
            std::raise(SIGINT);
            DosRegisters exit = call(dos::exitProcess, 23);
            dos::int21(exit);
        },
        ::testing::ExitedWithCode(23), "^not yet taken\nCtrl-C handler\nthe call came back with 6\n$");
    // Two signals before one call give one handler run, and the second getVersion finds nothing
    // left to report.
    EXPECT_EXIT(
        {
            dos::setInterruptVector(dos::ctrlCInterrupt, noteCtrlC);
            std::raise(SIGINT);
            std::raise(SIGINT);
            std::fprintf(stderr, "still running\n");
            for (int i = 0; i < 2; ++i) {
                DosRegisters version = call(dos::getVersion);
                dos::int21(version);
            }
            DosRegisters exit = call(dos::exitProcess, 23);
            dos::int21(exit);
        },
        ::testing::ExitedWithCode(23), "^still running\nCtrl-C handler\n$");
    EXPECT_EXIT(
        {
            dos::setInterruptVector(dos::ctrlCInterrupt, noteCtrlCPressedAgain);
            std::raise(SIGINT);
            DosRegisters version = call(dos::getVersion);
            dos::int21(version);
            std::fprintf(stderr, "the first call came back\n");
            for (int i = 0; i < 2; ++i) {
                // The first round runs the handler for the Ctrl-C raised inside it; the second
                // finds none, so its text appears twice in all.
                version = call(dos::getVersion);
                dos::int21(version);
            }
            DosRegisters exit = call(dos::exitProcess, 23);
            dos::int21(exit);
        },
        ::testing::ExitedWithCode(23), "^Ctrl-C handler\nthe first call came back\nCtrl-C handler\n$");
}

// What /proc tells of this process or one of its threads, by field name ("SigPnd:", ...) or
// the whole file.
std::string procFile(const std::string& path) {
    // Read to the end of the stream, since files in /proc don't tell their length beforehand.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two SIGINTs while a call is under way (here a write that waits for room in a full pipe) are
// DOS's to look at: neither ends the process, and the program's handler runs once, at the
// next call.
TEST_F(DosHostTest, CtrlCsDuringACallWaitForTheNextOne) {
    // The pipe is cut to 4096 bytes and filled, so the five-byte write to standard output has to
    // wait. The other thread watches /proc until the main thread is in system call 1 with first
    // argument 1, on x86-64 a write to descriptor 1. Then it sends both signals, and only after
    // that empties the pipe. Exit codes 90 and 91 mark a failed set-up or read.
    EXPECT_EXIT(
        {
            dos::setInterruptVector(dos::ctrlCInterrupt, noteCtrlC);
            int ends[2];
            const std::string page(4096, '.');
            if (::pipe(ends) != 0 || ::fcntl(ends[1], F_SETPIPE_SZ, 4096) != 4096 ||
                ::write(ends[1], page.data(), page.size()) != 4096 || ::dup2(ends[1], 1) != 1)
                std::_Exit(90);
            const std::string mainThread = "/proc/self/task/" + std::to_string(::gettid());
            std::thread other([&] {
                sigset_t interrupt;
                sigemptyset(&interrupt);
                sigaddset(&interrupt, SIGINT);
                pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);  // SIGINT goes to the writer
                while (!procFile(mainThread + "/syscall").starts_with("1 0x1 ")) std::this_thread::yield();
                // The second SIGINT is sent only when the first is no longer pending, because a
                // signal already pending is not queued twice and the two would arrive as one.
                for (int i = 0; i < 2; ++i) {
                    ::kill(::getpid(), SIGINT);
                    // Taken by the writer's handler once it is no longer pending.
                    while (procFile("/proc/self/status").find("\nShdPnd:\t0000000000000000\n") == std::string::npos)
                        std::this_thread::yield();
                }
                char buffer[8192];
                // Takes the 4096 filler bytes and the 5 of the line; the room this makes lets the
                // waiting write finish with its full count.
                for (ssize_t got = 0, total = 0; total < 4096 + 5; total += got)
                    if ((got = ::read(ends[0], buffer, sizeof buffer)) <= 0) std::_Exit(91);
            });
            DosRegisters line = call(dos::writeFile);
            line.bx = 1;
            line.cx = 5;
            line.dsDx = pointer("line\n");
            dos::int21(line);
            other.join();
            std::fprintf(stderr, "the call came back with %u\n", line.ax);
            DosRegisters version = call(dos::getVersion);
            dos::int21(version);
            DosRegisters exit = call(dos::exitProcess, 23);
            dos::int21(exit);
        },
        ::testing::ExitedWithCode(23), "^the call came back with 5\nCtrl-C handler\n$");
}

TEST_F(DosHostTest, FreeMemoryFigureFallsAndRisesWithBlocks) {
    const uint32_t start = rtm::memoryFigure(rtm::freeBytesFigure, 0);
    void* a = rtm::allocateBlock(100000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(rtm::memoryFigure(2, 0), start - 100000);
    void* b = rtm::allocateBlock(65528);
    ASSERT_NE(b, nullptr);
    // 100000 + 65528 bytes are out: the figure falls by exactly the sizes asked for, with nothing
    // added for bookkeeping.
    EXPECT_EQ(rtm::memoryFigure(2, 0), start - 165528);
    EXPECT_EQ(rtm::freeBlock(a), 0);
    EXPECT_EQ(rtm::memoryFigure(2, 0), start - 65528);
    EXPECT_EQ(rtm::freeBlock(b), 0);
    EXPECT_EQ(rtm::memoryFigure(2, 0), start);
    EXPECT_NE(rtm::freeBlock(b), 0) << "a block given back twice";

    // The pool's size comes from the host layer; a request past what is left fails.
    setenv("VELKOR_HOST_MEMORY", "1000000", 1);
    // No block is out at this point, so the whole new pool is free.
    EXPECT_EQ(rtm::memoryFigure(2, 0), 1000000u);
    void* c = rtm::allocateBlock(600000);
    ASSERT_NE(c, nullptr);
    // 600000 of 1000000 are taken, so 400001 is one byte too many. The refused request takes
    // nothing, and exactly 400000 still fits below.
    EXPECT_EQ(rtm::allocateBlock(400001), nullptr);
    EXPECT_EQ(rtm::memoryFigure(2, 0), 400000u);
    void* d = rtm::allocateBlock(400000);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(rtm::memoryFigure(2, 0), 0u);
    rtm::freeBlock(c);
    rtm::freeBlock(d);
    EXPECT_EQ(rtm::memoryFigure(2, 0), 1000000u);
}

}  // namespace
