// The DOSCALLS stand-in: DosOpen's actions and modes, level 1 information, directory searches,
// memory, the process blocks, exceptions; and the os2 services' own exception table, run over
// it. Return codes: failurecodes_test.cpp; full paths: perbuild/fullpath_test.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/hostfs.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/exceptions.h"
#include "platform/packing.h"
#include "support/testenv.h"

namespace {

using namespace os2;

// Each of the action constants pairs one choice for an existing file with one for a missing file.
// openIfExists fails on a missing file, createNew fails on an existing one, and createOrReplace
// accepts both cases.
constexpr ULONG openIfExists = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
constexpr ULONG createOrReplace = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
constexpr ULONG createNew = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG readDenyNone = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;
constexpr ULONG readWriteDenyNone = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;

// googletest builds a new fixture for each test, so file names such as f.txt can be reused between
// tests. DOSCALLS gets names relative to the working directory, while host() gives the same file's
// path for the checks made behind its back.
class DoscallsTest : public ::testing::Test {
protected:
    std::string host(const std::string& relative) const { return dir_ / relative; }
    std::string dosCwd() const { return testenv::dosPath(dir_.path()); }

    // The order matters: inDir_ is built from dir_.path(), and since members are destroyed in
    // reverse, inDir_ goes before the directory it refers to.
    testenv::TempDir dir_;
    testenv::WorkingDirectory inDir_{dir_.path()};
};

// Closes the handle on success alone, because a refused open leaves none to close. The record
// behind hostfs::lastOpen() can still be read afterwards, which the inheritance check relies on.
APIRET openAndClose(const char* name, ULONG flags, ULONG mode) {
    HFILE h = 0;
    ULONG action = 0;
    const APIRET rc = DosOpen(name, &h, &action, 0, FILE_NORMAL, flags, mode, nullptr);
    if (rc == NO_ERROR) DosClose(h);
    return rc;
}

// Gives date and time as one 32-bit value, so that a test can compare a whole stamp with a single
// EXPECT_EQ.
uint32_t packed(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second) {
    return packing::packStamp({year, month, day, hour, minute, second});
}

// Touches the two last-write fields and nothing else. In a zeroed FILESTATUS3 the other stamps
// therefore stay 0, which asks for them to be left alone.
void setLastWrite(FILESTATUS3& status, uint32_t stamp) { unpackInto(stamp, status.fdateLastWrite, status.ftimeLastWrite); }

TEST_F(DoscallsTest, OpenReportsItsActionAndKeepsItsModes) {
    struct Case {
        const char* what;
        bool exists;
        ULONG flags, mode, size;
        ULONG action;
        // A std::string rather than a C string: the case with a size expects three zero bytes,
        // which a C string would show as empty.
        std::string after;
    } cases[] = {
        {"open", true, openIfExists, readDenyNone, 0, FILE_EXISTED, "abc"},
        {"create or replace, there", true, createOrReplace, readWriteDenyNone, 0, FILE_TRUNCATED, ""},
        {"create or replace, missing", false, createOrReplace, readWriteDenyNone, 0, FILE_CREATED, ""},
        {"create new", false, createNew, readWriteDenyNone, 0, FILE_CREATED, ""},
        {"create with a size", false, createOrReplace, readWriteDenyNone, 3, FILE_CREATED, std::string(3, '\0')},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, so that "exists" is true of this case alone. The
        // result is ignored because the first pass has nothing to remove. The last case leaves its
        // file in place, and the opens after the loop use it.
        unlink(host("f.txt").c_str());
        if (c.exists) testenv::writeFile(host("f.txt"), "abc");
        HFILE h = 0;
        ULONG action = 0;
        ASSERT_EQ(DosOpen("f.txt", &h, &action, c.size, FILE_NORMAL, c.flags, c.mode, nullptr), NO_ERROR) << c.what;
        EXPECT_EQ(action, c.action) << c.what;
        EXPECT_EQ(DosClose(h), NO_ERROR) << c.what;
        EXPECT_EQ(testenv::readFile(host("f.txt")), c.after) << c.what;
    }
    HFILE h = 0;
    ULONG action = 0;
    EXPECT_EQ(DosOpen("g.txt", &h, &action, 3, FILE_NORMAL, createOrReplace, readDenyNone, nullptr),
              ERROR_INVALID_PARAMETER)
        << "a size given to a file opened for reading";
    // The sharing is recorded as given, and OPEN_FLAGS_NOINHERIT keeps the handle from children.
    ASSERT_EQ(DosOpen("f.txt", &h, &action, 0, FILE_NORMAL, openIfExists,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_NOINHERIT, nullptr),
              NO_ERROR);
    // lastOpen() describes the latest open, so both checks must come before anything else is
    // opened.
    EXPECT_EQ(hostfs::lastOpen().sharing, OPEN_SHARE_DENYWRITE);
    EXPECT_FALSE(hostfs::lastOpen().inheritable);
    DosClose(h);
    ASSERT_EQ(openAndClose("f.txt", openIfExists, readDenyNone), NO_ERROR);
    EXPECT_TRUE(hostfs::lastOpen().inheritable);
    // A file made read-only is still written through the handle that made it.
    ASSERT_EQ(DosOpen("ro.txt", &h, &action, 0, FILE_READONLY, createNew, readWriteDenyNone, nullptr), NO_ERROR);
    ULONG written = 0;
    EXPECT_EQ(DosWrite(h, "x", 1, &written), NO_ERROR);
    DosClose(h);
    // Checked after the close: the read-only attribute given at creation is on the file even
    // though the write before it went through.
    EXPECT_FALSE(testenv::isWritableByOwner(host("ro.txt")));
    EXPECT_EQ(testenv::readFile(host("ro.txt")), "x");
}

// Follows one file pointer through changes of size. The file starts with 10 bytes, is cut to 6,
// grown to 8 and then filled at its end, and the refused calls in between must leave pointer and
// contents as they were.
TEST_F(DoscallsTest, ReadWriteSeekAndSize) {
    testenv::writeFile(host("f.txt"), "0123456789");
    HFILE h = 0;
    ULONG action = 0, at = 0, done = 0;
    ASSERT_EQ(DosOpen("f.txt", &h, &action, 0, FILE_NORMAL, openIfExists, readWriteDenyNone, nullptr), NO_ERROR);
    ASSERT_EQ(DosSetFilePtr(h, 4, FILE_BEGIN, &at), NO_ERROR);
    EXPECT_EQ(at, 4u);
    // The size changes, the file pointer does not.
    ASSERT_EQ(DosSetFileSize(h, 6), NO_ERROR);
    ASSERT_EQ(DosSetFilePtr(h, 0, FILE_CURRENT, &at), NO_ERROR);
    EXPECT_EQ(at, 4u);
    ASSERT_EQ(DosSetFilePtr(h, 0, FILE_END, &at), NO_ERROR);
    EXPECT_EQ(at, 6u);
    // The pointer stands at 6, so a move of -7 would end at -1. The next call passes 3, which is
    // none of the three origins (begin, current, end), and gets a different error.
    EXPECT_EQ(DosSetFilePtr(h, -7, FILE_CURRENT, &at), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(DosSetFilePtr(h, 0, 3, &at), ERROR_INVALID_FUNCTION);
    ASSERT_EQ(DosSetFilePtr(h, 0, FILE_CURRENT, &at), NO_ERROR);
    EXPECT_EQ(at, 6u) << "a refused move leaves the pointer";
    // Growing the file leaves the pointer at 6, so the two bytes written next land at 6 and 7. The
    // size stays 8 and none of the bytes added by the growth show in the result.
    ASSERT_EQ(DosSetFileSize(h, 8), NO_ERROR);
    ASSERT_EQ(DosWrite(h, "ab", 2, &done), NO_ERROR);
    EXPECT_EQ(done, 2u);
    ASSERT_EQ(DosSetFilePtr(h, 0, FILE_BEGIN, &at), NO_ERROR);
    char buffer[16] = {};
    // Asks for 16 bytes where 8 remain. A short read is a success, and the count in done tells how
    // much of the buffer is valid.
    ASSERT_EQ(DosRead(h, buffer, sizeof buffer, &done), NO_ERROR);
    EXPECT_EQ(std::string(buffer, done), std::string("012345ab", 8));
    FILESTATUS3 status{};
    ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.cbFile, 8u);
    DosClose(h);

    // The same file is opened again with narrower access. Each refused call must also have no
    // effect, which the comparison of the contents at the end of the test confirms.
    ASSERT_EQ(DosOpen("f.txt", &h, &action, 0, FILE_NORMAL, openIfExists, readDenyNone, nullptr), NO_ERROR);
    EXPECT_EQ(DosWrite(h, "x", 1, &done), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosSetFileSize(h, 0), ERROR_ACCESS_DENIED);
    DosClose(h);
    ASSERT_EQ(DosOpen("f.txt", &h, &action, 0, FILE_NORMAL, openIfExists,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE, nullptr),
              NO_ERROR);
    EXPECT_EQ(DosRead(h, buffer, 1, &done), ERROR_ACCESS_DENIED);
    DosClose(h);
    EXPECT_EQ(testenv::readFile(host("f.txt")), std::string("012345ab", 8));
}

TEST_F(DoscallsTest, LevelOneStampsAndAttributes) {
    testenv::writeFile(host("f.txt"), "x");
    HFILE h = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen("f.txt", &h, &action, 0, FILE_NORMAL, openIfExists, readWriteDenyNone, nullptr), NO_ERROR);
    FILESTATUS3 status{};
    ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &status, sizeof status), NO_ERROR);
    // The file was made by the host and not by DosOpen, yet it reports the archived attribute, as
    // an ordinary OS/2 file would.
    EXPECT_EQ(status.attrFile, FILE_ARCHIVED);
    EXPECT_EQ(status.cbFile, 1u);
    struct stat before {};
    ASSERT_EQ(stat(host("f.txt").c_str(), &before), 0);

    // Only the write stamp is given; dates and times of 0 leave the others alone.
    const uint32_t stamp = packed(2001, 2, 3, 4, 5, 7);
    FILESTATUS3 change{};
    // DosSetFileInfo sets the attributes together with the stamps, so the ones just read are
    // handed back to keep them unchanged.
    change.attrFile = status.attrFile;
    setLastWrite(change, stamp);
    ASSERT_EQ(DosSetFileInfo(h, FIL_STANDARD, &change, sizeof change), NO_ERROR);
    // The packed time counts seconds in steps of two. The 7 given is stored as 7 / 2 = 3 and comes
    // back as 6, so the expected second is 6 and not 7.
    EXPECT_EQ(testenv::modificationTime(host("f.txt")), testenv::localTime(2001, 2, 3, 4, 5, 6));
    struct stat after {};
    ASSERT_EQ(stat(host("f.txt").c_str(), &after), 0);
    // The access time stands for the stamps that were given as 0. It is compared with the value
    // taken before the change, in whole seconds.
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    ASSERT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(packedOf(status.fdateLastWrite, status.ftimeLastWrite), stamp);
    uint32_t hostStamp = 0;
    // Reads the stamp through the host layer as well, with the same handle passed as an int. Both
    // ways must give the same packed value.
    ASSERT_EQ(hostfs::packedLocalTime(static_cast<int>(h), hostStamp), hostfs::Outcome::ok);
    EXPECT_EQ(hostStamp, stamp);

    // Attributes by name; the stamps stay.
    FILESTATUS3 attributes{};
    attributes.attrFile = FILE_READONLY | FILE_ARCHIVED;
    ASSERT_EQ(DosSetPathInfo("f.txt", FIL_STANDARD, &attributes, sizeof attributes, 0), NO_ERROR);
    EXPECT_FALSE(testenv::isWritableByOwner(host("f.txt")));
    ASSERT_EQ(DosQueryPathInfo("f.txt", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.attrFile, FILE_READONLY | FILE_ARCHIVED);
    EXPECT_EQ(packedOf(status.fdateLastWrite, status.ftimeLastWrite), stamp);

    // The handle level sets the attributes too: what it is given is what the file gets.
    change.attrFile = FILE_READONLY | FILE_ARCHIVED;
    // The handle was opened for reading and writing before the file became read-only, so it can
    // set the attribute here and clear it again below.
    ASSERT_EQ(DosSetFileInfo(h, FIL_STANDARD, &change, sizeof change), NO_ERROR);
    EXPECT_FALSE(testenv::isWritableByOwner(host("f.txt")));
    change.attrFile = FILE_ARCHIVED;
    ASSERT_EQ(DosSetFileInfo(h, FIL_STANDARD, &change, sizeof change), NO_ERROR);
    EXPECT_TRUE(testenv::isWritableByOwner(host("f.txt")));

    // Everything else in the record is still valid from the earlier calls, so the month alone
    // causes the refusal.
    change.fdateLastWrite.month = 13;
    EXPECT_EQ(DosSetFileInfo(h, FIL_STANDARD, &change, sizeof change), ERROR_INVALID_PARAMETER);
    attributes.attrFile = 8;  // a volume label
    EXPECT_EQ(DosSetPathInfo("f.txt", FIL_STANDARD, &attributes, sizeof attributes, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryFileInfo(h, 2, &status, sizeof status), ERROR_INVALID_LEVEL);
    // One byte less than the structure is already too small; the call does not fill in part of it.
    EXPECT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &status, sizeof status - 1), ERROR_BUFFER_OVERFLOW);
    DosClose(h);

    ASSERT_EQ(DosOpen("f.txt", &h, &action, 0, FILE_NORMAL, openIfExists, readDenyNone, nullptr), NO_ERROR);
    // Puts a valid date back over month 13. Without this the call could fail for its date, and the
    // check would say nothing about the handle's access.
    setLastWrite(change, stamp);
    EXPECT_EQ(DosSetFileInfo(h, FIL_STANDARD, &change, sizeof change), ERROR_ACCESS_DENIED)
        << "a handle opened for reading";
    DosClose(h);

    testenv::makeDirectories(host("dir"));
    // The directory was made as "dir" and is asked for as "DIR": names are matched without regard
    // to case, on a host that may tell them apart.
    ASSERT_EQ(DosQueryPathInfo("DIR", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.attrFile, FILE_DIRECTORY);
}

// The entry one search finds: one per call, however many are asked for.
struct Found {
    APIRET rc;
    std::string name;
    ULONG attributes;
};

// Opens a search of its own, copies the first entry out and closes it again. The name and
// attributes are copied because the buffer is static and the next call reuses it. bufferSize may
// be smaller than the buffer, to provoke an overflow error, but must not be larger.
Found search(const char* pattern, ULONG mask, ULONG wanted = 1, ULONG bufferSize = sizeof(FILEFINDBUF3)) {
    // The bytes are read as a FILEFINDBUF3 further down, so they need the alignment of its 4-byte
    // fields.
    alignas(4) static char buffer[sizeof(FILEFINDBUF3)];
    HDIR h = HDIR_CREATE;
    ULONG count = wanted;
    Found f{DosFindFirst(pattern, &h, mask, buffer, bufferSize, &count, FIL_STANDARD), "", 0};
    if (f.rc != NO_ERROR) return f;
    EXPECT_EQ(count, 1u) << pattern;
    const auto* e = reinterpret_cast<const FILEFINDBUF3*>(buffer);
    // cchName does not count the terminating zero, so the zero is found at that index.
    EXPECT_EQ(e->achName[e->cchName], '\0');
    EXPECT_EQ(e->oNextEntryOffset, 0u) << "the only entry";
    f.name.assign(e->achName, e->cchName);
    f.attributes = e->attrFile;
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
    EXPECT_EQ(DosFindClose(h), ERROR_INVALID_HANDLE) << "closed twice";
    return f;
}

TEST_F(DoscallsTest, SearchesFillALevelOneEntry) {
    testenv::writeFile(host("mixed/a.txt"), "hello");
    // Nothing but the leading dot marks this file; the search is expected to report it as hidden
    // for that reason.
    testenv::writeFile(host("mixed/.hidden"), "");
    testenv::makeDirectories(host("mixed/sub"));
    // The masks differ from 55 (0x37) by one bit at a time. 53 is 55 - 2 and leaves out hidden
    // files; 39 is 55 - 16 and leaves out directories. 0x1037 is 0x37 with 0x1000 added, the
    // must-have bit for directories, and 0x1027 keeps that bit while dropping the may-have bit,
    // 0x10.
    struct Case {
        const char* what;
        const char* pattern;
        ULONG mask;
        APIRET rc;
        const char* name;
        ULONG attributes;
    } cases[] = {
        {"the first of all", "mixed\\*.*", 55, NO_ERROR, ".", FILE_DIRECTORY},
        {"a hidden name, asked for", "mixed\\.h*", 55, NO_ERROR, ".hidden", FILE_HIDDEN | FILE_ARCHIVED},
        {"a hidden name, not asked for", "mixed\\.h*", 53, ERROR_NO_MORE_FILES, "", 0},
        {"a directory, asked for", "mixed\\s*", 55, NO_ERROR, "sub", FILE_DIRECTORY},
        {"a directory, not asked for", "mixed\\s*", 39, ERROR_NO_MORE_FILES, "", 0},
        {"a file in another case", "MIXED\\A.*", 55, NO_ERROR, "a.txt", FILE_ARCHIVED},
        {"directories only", "mixed\\s*", 0x1037, NO_ERROR, "sub", FILE_DIRECTORY},
        {"directories only, none there", "mixed\\a*", 0x1037, ERROR_NO_MORE_FILES, "", 0},
        // A must-have bit that its may-have bit leaves out lets nothing through.
        {"must-have without may-have", "mixed\\s*", 0x1027, ERROR_NO_MORE_FILES, "", 0},
    };
    for (const Case& c : cases) {
        const Found f = search(c.pattern, c.mask);
        EXPECT_EQ(f.rc, c.rc) << c.what;
        EXPECT_EQ(f.name, c.name) << c.what;
        EXPECT_EQ(f.attributes, c.attributes) << c.what;
    }
    // The directory holds five entries, with "." and ".." counted, so five could have been
    // returned. search() itself checks that the count comes back as 1.
    EXPECT_EQ(search("mixed\\*.*", 55, 5).name, ".") << "more asked for, one given";
    EXPECT_EQ(search("mixed\\*.*", 55, 1, 20).rc, ERROR_BUFFER_OVERFLOW) << "no entry fits";

    // Uses the standing system handle in place of a new one. The call must leave that value in h,
    // and closing it must succeed as for a created handle.
    HDIR h = HDIR_SYSTEM;
    FILEFINDBUF3 entry;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("mixed\\a.txt", &h, 55, &entry, sizeof entry, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(h, HDIR_SYSTEM);
    EXPECT_EQ(entry.cbFile, 5u);
    EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

TEST_F(DoscallsTest, CurrentDiskAndDirectory) {
    ULONG disk = 0, drives = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &drives), NO_ERROR);
    // Drives are numbered from 1 for A, so 26 is Z. In the drive map A is bit 0, which puts Z at
    // bit 25.
    EXPECT_EQ(disk, 26u);
    EXPECT_EQ(drives, 1u << 25);
    BYTE buffer[CCHMAXPATH];
    ULONG size = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &size), NO_ERROR);
    // The call returns the directory without drive and leading backslash, so the first three
    // characters, "Z:\", are cut from the expected path.
    const std::string expected = dosCwd().substr(3);
    EXPECT_EQ(reinterpret_cast<char*>(buffer), expected);
    EXPECT_EQ(size, expected.size());
    // Exactly the length of the path, which is one too small because the terminating zero needs
    // room too. On success the size comes back without that zero; on overflow it comes back with
    // it, as expected.size() + 1.
    size = static_cast<ULONG>(expected.size());
    EXPECT_EQ(DosQueryCurrentDir(26, buffer, &size), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, expected.size() + 1) << "the length it needs";

    testenv::makeDirectories(host("cdrive"));
    // The drive map is read from the environment at the call, so C shows up in the very next
    // query. C is drive 3 and therefore bit 2.
    setenv("VELKOR_DRIVES", ("C=" + host("cdrive")).c_str(), 1);
    ASSERT_EQ(DosQueryCurrentDisk(&disk, &drives), NO_ERROR);
    EXPECT_EQ(drives, 1u << 25 | 1u << 2);
    size = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(3, buffer, &size), NO_ERROR);
    EXPECT_EQ(reinterpret_cast<char*>(buffer), std::string()) << "a mapped drive stands at its root";
}

TEST(DoscallsProcessTest, TheProcessBlockNamesTheProgram) {
    TIB* tib = nullptr;
    PIB* pib = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(&tib, &pib), NO_ERROR);
    ASSERT_NE(tib, nullptr);
    ASSERT_NE(pib, nullptr);
    char exe[PATH_MAX] = {};
    // readlink writes no terminating zero. The zeroed array and the size of one less make sure
    // that one follows the path.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string expected = testenv::dosPath(exe);
    char name[CCHMAXPATH * 4];
    ASSERT_EQ(DosQueryModuleName(pib->pib_hmte, sizeof name, name), NO_ERROR);
    EXPECT_EQ(std::string(name), expected);
    EXPECT_EQ(std::string(pib->pib_pchcmd), expected);
    // A buffer of exactly the name's length has no room for the terminating zero and is refused.
    EXPECT_EQ(DosQueryModuleName(pib->pib_hmte, static_cast<ULONG>(expected.size()), name), ERROR_BAD_LENGTH);
    EXPECT_EQ(pib->pib_ulpid, static_cast<ULONG>(getpid()));
    EXPECT_EQ(tib->tib_ptib2->tib2_ultid, 1u);
    // An empty chain is marked by -1 and not by a null pointer. This holds because the tests that
    // register handlers do so in child processes; one registered in this process would stay in the
    // chain and break the check.
    EXPECT_EQ(tib->tib_pexchain, reinterpret_cast<PVOID>(static_cast<intptr_t>(-1))) << "no handler registered";
}

TEST(DoscallsProcessTest, DateAndTimeAreLocal) {
    DATETIME dt{};
    // The clock is read on both sides of the call and the result must lie between the two
    // readings, so a second that turns over during the test does no harm.
    const std::time_t before = testenv::clockNow();
    ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
    const std::time_t after = testenv::clockNow();
    const std::time_t got = testenv::localTime(dt.year, dt.month, dt.day, dt.hours, dt.minutes, dt.seconds);
    EXPECT_GE(got, before);
    EXPECT_LE(got, after);
    struct tm local {};
    localtime_r(&after, &local);
    // tm_gmtoff counts seconds east of UTC, while the DATETIME field counts minutes west. Two
    // hours east is 7200 seconds and so gives -120.
    EXPECT_EQ(dt.timezone, -local.tm_gmtoff / 60);
}

// Traces a budget of 100000 bytes. Taking 60000 leaves 40000, so a request for 50000 fails and the
// query reports 40000. Once the block is freed, the full 100000 can be had in one piece again.
TEST_F(DoscallsTest, MemoryIsCappedByTheHostSetting) {
    setenv("VELKOR_HOST_MEMORY", "100000", 1);
    ULONG figures[2] = {};
    ASSERT_EQ(DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_MAXPRMEM, figures, sizeof figures), NO_ERROR);
    EXPECT_EQ(figures[0], 100000u);
    EXPECT_EQ(figures[1], 100000u);
    EXPECT_EQ(DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_MAXPRMEM, figures, sizeof figures - 1), ERROR_BUFFER_OVERFLOW);
    PVOID a = nullptr, b = nullptr;
    ASSERT_EQ(DosAllocMem(&a, 60000, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    // The last byte of the block is read, which shows that the whole size is committed and not
    // just its beginning.
    EXPECT_EQ(static_cast<char*>(a)[59999], 0) << "committed and zeroed";
    EXPECT_EQ(DosAllocMem(&b, 50000, PAG_COMMIT | PAG_READ | PAG_WRITE), ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, figures, sizeof(ULONG)), NO_ERROR);
    EXPECT_EQ(figures[0], 40000u);
    EXPECT_EQ(DosAllocMem(&b, 100, PAG_COMMIT), ERROR_INVALID_PARAMETER) << "no access given";
    EXPECT_EQ(DosAllocMem(&b, 0, PAG_COMMIT | PAG_READ), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFreeMem(a), NO_ERROR);
    // The address is no longer an allocation after the first free, so the second is refused and
    // not passed over in silence.
    EXPECT_EQ(DosFreeMem(a), ERROR_INVALID_ADDRESS);
    ASSERT_EQ(DosAllocMem(&b, 100000, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(DosFreeMem(b), NO_ERROR);
}

// The last three rows pair a code that is reported on its own with one handler flag, so the flag
// alone must turn the answer to false.
TEST(DoscallsExceptionTest, WhatTheSystemMustSeeThroughIsNotReported) {
    const struct {
        const char* what;
        ULONG code, flags;
        bool reported;
    } cases[] = {
        {"access violation", XCPT_ACCESS_VIOLATION, 0, true},
        {"Ctrl-C", XCPT_SIGNAL, 0, true},
        {"stack that cannot grow", XCPT_UNABLE_TO_GROW_STACK, 0, true},
        {"guard page", XCPT_GUARD_PAGE_VIOLATION, 0, false},
        {"process end", XCPT_PROCESS_TERMINATE, 0, false},
        {"process killed", XCPT_ASYNC_PROCESS_TERMINATE, 0, false},
        {"unwinding", XCPT_ACCESS_VIOLATION, EH_UNWINDING, false},
        {"exit unwinding", XCPT_ACCESS_VIOLATION, EH_EXIT_UNWIND, false},
        {"inside a handler", XCPT_ACCESS_VIOLATION, EH_NESTED_CALL, false},
    };
    for (const auto& c : cases) {
        EXCEPTIONREPORTRECORD report{};
        report.ExceptionNum = c.code;
        report.fHandlerFlags = c.flags;
        EXPECT_EQ(reportsException(report), c.reported) << c.what;
    }
}

// A handler that declines everything, for tests that need a registered record but no action from
// it.
ULONG OS2_API continueSearch(EXCEPTIONREPORTRECORD*, EXCEPTIONREGISTRATIONRECORD*, CONTEXTRECORD*, PVOID) {
    return XCPT_CONTINUE_SEARCH;
}

// The os2 part never takes a record back, so the chain is looked at in a process of its own.
TEST(DoscallsExceptionDeathTest, RecordsChainLatestFirst) {
    const auto chain = [] {
        // Both records start with a null link; DosSetExceptionHandler has to fill in
        // prev_structure, which is what the output checks.
        EXCEPTIONREGISTRATIONRECORD outer{nullptr, continueSearch}, inner{nullptr, continueSearch};
        DosSetExceptionHandler(&outer);
        DosSetExceptionHandler(&inner);
        TIB* tib = nullptr;
        DosGetInfoBlocks(&tib, nullptr);
        const auto* end = reinterpret_cast<EXCEPTIONREGISTRATIONRECORD*>(static_cast<intptr_t>(-1));
        std::fprintf(stderr, "inner on outer %d, outer ends %d, head inner %d\n", inner.prev_structure == &outer,
                     outer.prev_structure == end, tib->tib_pexchain == &inner);
        // Leaves without returning from the lambda, since the chain still points at the two
        // records on its stack.
        _exit(0);
    };
    EXPECT_EXIT(chain(), ::testing::ExitedWithCode(0), "^inner on outer 1, outer ends 1, head inner 1\n$");
}

// A handler as the os2 services have it: what it reports it prints, and ends with the number.
ULONG OS2_API reportAndEnd(EXCEPTIONREPORTRECORD* report, EXCEPTIONREGISTRATIONRECORD*, CONTEXTRECORD*, PVOID) {
    // Unwinding, guard pages and process end also come through here. They must be passed on, or
    // the handler would end the process with a run error for something that is none.
    if (!reportsException(*report)) return XCPT_CONTINUE_SEARCH;
    // 99 is printed when the exception carries no parameters, so a missing value cannot be
    // mistaken for a real one such as 1 or 2.
    std::fprintf(stderr, "exception %08X info %u\n", report->ExceptionNum,
                 report->cParameters > 0 ? report->ExceptionInfo[0] : 99u);
    // _exit does not flush stdio, and the parent process compares this text.
    std::fflush(stderr);
    _exit(runErrorOfException(report->ExceptionNum));
}

// The operands and results of the faults are volatile so that the compiler can neither work them
// out beforehand nor drop the operation. For nowhere it is the pointer itself that is volatile,
// which hides the null from the optimizer.
volatile int zero = 0;
volatile double dzero = 0.0;
volatile int stopAt = -1;
int* volatile nowhere = nullptr;
volatile int intSink = 0;
volatile double floatSink = 0.0;

// A sanitizer would catch the access itself and end the process with its own report. It is
// switched off here so that the real fault reaches the signal handler.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughNull() { *nowhere = 1; }
__attribute__((noinline, no_sanitize("address", "undefined"))) void readThroughNull() { intSink = *nowhere; }

// Runs until the stack is used up. The depth counts up from 0 and stopAt is -1, so the end
// condition exists for the compiler's eyes but is not met. With at least 4096 bytes a frame, an 8
// MiB stack lasts for fewer than 2048 calls.
__attribute__((noinline)) int recurse(int depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth == stopAt) return 0;
    // The addition after the call keeps this from being a tail call, which could be turned into a
    // loop that uses no stack.
    return recurse(depth + 1) + pad[0];
}

__attribute__((noinline, no_sanitize("undefined"))) void divideByZero() { intSink = 7 / zero; }

__attribute__((noinline)) void floatTrap(int exceptions, double a, double b) {
    volatile double left = a, right = b;
    // Floating-point exceptions are masked by default, and the division would quietly give an
    // infinity or a NaN. The volatile operands keep the division at run time, after this call.
    feenableexcept(exceptions);
    floatSink = left / right;
}

// A Ctrl-C, taken at the next DOSCALLS call.
void ctrlCThenACall() {
    std::raise(SIGINT);
    DATETIME now{};
    DosGetDateTime(&now);
}

// Registers one handler, its record on this frame's stack, and faults.
void faultUnder(ERR handler, const std::function<void()>& fault) {
    EXCEPTIONREGISTRATIONRECORD record{nullptr, handler};
    DosSetExceptionHandler(&record);
    fault();
}

TEST(DoscallsExceptionDeathTest, HostFaultsArriveAsOs2Exceptions) {
    // number is the exit status, which reportAndEnd takes from runErrorOfException, and report is
    // a pattern for its output. For access violations info 1 means a read and info 2 a write. In
    // the float rows 1e300 / 1e-300 is too large for a double and 1e-300 / 1e300 too small, 1 / 3
    // has no exact result and 0 / 0 has none at all.
    struct Case {
        const char* what;
        std::function<void()> fault;
        int number;
        const char* report;
    } cases[] = {
        {"write through null", [] { writeThroughNull(); }, 216, "exception C0000005 info 2"},
        {"read through null", [] { readThroughNull(); }, 216, "exception C0000005 info 1"},
        {"stack overflow", [] { recurse(0); }, 202, "exception 80010001"},
        {"integer division by zero", [] { divideByZero(); }, 200, "exception C000009B"},
        {"float division by zero", [] { floatTrap(FE_DIVBYZERO, 1.0, dzero); }, 200, "exception C0000095"},
        {"float overflow", [] { floatTrap(FE_OVERFLOW, 1e300, 1e-300); }, 205, "exception C0000098"},
        {"float underflow", [] { floatTrap(FE_UNDERFLOW, 1e-300, 1e300); }, 206, "exception C000009A"},
        {"float inexact", [] { floatTrap(FE_INEXACT, 1.0, 3.0); }, 208, "exception C0000096"},
        {"float invalid", [] { floatTrap(FE_INVALID, dzero, dzero); }, 207, "exception C0000097"},
        {"illegal instruction", [] { __builtin_trap(); }, 217, "exception C000001C"},
#if defined(__x86_64__) || defined(__i386__)
        {"privileged instruction", [] { asm volatile("hlt"); }, 218, "exception C000009D"},
#endif
        {"Ctrl-C", ctrlCThenACall, 217, "exception C0010003 info 1"},
    };
    for (const Case& c : cases) {
        // EXPECT_EXIT runs every row in a child process, so neither the handler chain nor the
        // enabled float traps carry over to the next. The pattern is not anchored, so a row may
        // leave out the info part.
        EXPECT_EXIT(faultUnder(reportAndEnd, c.fault), ::testing::ExitedWithCode(c.number), c.report) << c.what;
    }
}

ULONG OS2_API noteAndSearchOn(EXCEPTIONREPORTRECORD*, EXCEPTIONREGISTRATIONRECORD*, CONTEXTRECORD*, PVOID) {
    // No line end is printed, so the next handler's report follows on the same line and one
    // pattern shows the order of both.
    std::fprintf(stderr, "latest, ");
    return XCPT_CONTINUE_SEARCH;
}

TEST(DoscallsExceptionDeathTest, HandlersAreAskedLatestFirst) {
    // reportAndEnd is registered first and noteAndSearchOn on top of it. The later one is asked
    // first and declines, and the search then reaches the one that ends the process with 216.
    const auto twoHandlers = [] { faultUnder(reportAndEnd, [] { faultUnder(noteAndSearchOn, writeThroughNull); }); };
    EXPECT_EXIT(twoHandlers(), ::testing::ExitedWithCode(216), "latest, exception C0000005");
}

// Goes on after a signal exception; at the first one a Ctrl-C comes while it runs.
ULONG OS2_API noteSignalAndGoOn(EXCEPTIONREPORTRECORD* report, EXCEPTIONREGISTRATIONRECORD*, CONTEXTRECORD*, PVOID) {
    // Limits the extra Ctrl-C to one. The flag is set before the signal is raised, so the second
    // signal exception prints its line and raises nothing further.
    static bool pressedAgain = false;
    if (report->ExceptionNum != XCPT_SIGNAL) return XCPT_CONTINUE_SEARCH;
    std::fprintf(stderr, "signal exception\n");
    if (!pressedAgain) {
        pressedAgain = true;
        std::raise(SIGINT);
    }
    // The exception counts as dealt with, and the DOSCALLS call that delivered it carries on and
    // returns to its caller.
    return XCPT_CONTINUE_EXECUTION;
}

// The SIGINT handler only records Ctrl-C; it becomes XCPT_SIGNAL at the next DOSCALLS call,
// outside the handler. A second one while the first still waits is the same Ctrl-C; one that
// comes while a handler has the exception waits for the call after it comes back.
TEST(DoscallsExceptionDeathTest, CtrlCIsTheSignalExceptionAtTheNextCall) {
    // "the call came back" is missing from the pattern, which is anchored at both ends: the
    // handler ends the process inside the call.
    EXPECT_EXIT(faultUnder(reportAndEnd,
                           [] {
                               std::raise(SIGINT);
                               std::fprintf(stderr, "not yet taken\n");
                               DATETIME now{};
                               DosGetDateTime(&now);
                               std::fprintf(stderr, "the call came back\n");
                           }),
                ::testing::ExitedWithCode(217), "^not yet taken\nexception C0010003 info 1\n$");
    // "still running" is the point here: the second Ctrl-C, raised while the first still waits,
    // does not end the process.
    EXPECT_EXIT(faultUnder(reportAndEnd,
                           [] {
                               std::raise(SIGINT);
                               std::raise(SIGINT);
                               std::fprintf(stderr, "still running\n");
                               DATETIME now{};
                               DosGetDateTime(&now);
                           }),
                ::testing::ExitedWithCode(217), "^still running\nexception C0010003 info 1\n$");
    // Of the three calls the first delivers the original Ctrl-C, during which the handler raises
    // another. The second call delivers that one, and the third has nothing left to deliver. The
    // anchored pattern therefore allows exactly two signal lines, and status 7 shows that the end
    // was reached.
    EXPECT_EXIT(faultUnder(noteSignalAndGoOn,
                           [] {
                               std::raise(SIGINT);
                               DATETIME now{};
                               DosGetDateTime(&now);
                               std::fprintf(stderr, "the first call came back\n");
                               DosGetDateTime(&now);
                               DosGetDateTime(&now);
                               DosExit(EXIT_PROCESS, 7);
                           }),
                ::testing::ExitedWithCode(7), "^signal exception\nthe first call came back\nsignal exception\n$");
}

// Inside a must-complete section no signal exception comes and no SIGINT ends the process: not
// one that was waiting at the entry, nor two more in a row; the calls go on.
TEST(DoscallsExceptionDeathTest, AMustCompleteSectionHoldsCtrlCBack) {
    EXPECT_EXIT(faultUnder(reportAndEnd,
                           [] {
                               std::raise(SIGINT);
                               ULONG nesting = 0;
                               // The entry is a DOSCALLS call itself, but it must not deliver the
                               // Ctrl-C that is already waiting. It reports the depth after
                               // entering, so the outermost section gives 1.
                               DosEnterMustComplete(&nesting);
                               std::fprintf(stderr, "nesting %u\n", nesting);
                               std::raise(SIGINT);
                               std::raise(SIGINT);
                               DATETIME now{};
                               DosGetDateTime(&now);
                               std::fprintf(stderr, "the call came back\n");
                               // The process ends with the section still open and three Ctrl-Cs
                               // raised; its own code 7 must come through, not that of a signal
                               // exception.
                               DosExit(EXIT_PROCESS, 7);
                           }),
                ::testing::ExitedWithCode(7), "^nesting 1\nthe call came back\n$");
}

TEST(DoscallsExceptionDeathTest, AnExceptionNobodyTakesEndsTheProcess) {
    // When the whole chain declines, the process dies of the host signal itself, so its parent
    // sees SIGSEGV or SIGINT and not an exit status. The last check is the contrast: DosExit with
    // no fault passes its code on as the status.
    EXPECT_EXIT(faultUnder(continueSearch, writeThroughNull), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(faultUnder(continueSearch, ctrlCThenACall), ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(DosExit(EXIT_PROCESS, 37), ::testing::ExitedWithCode(37), "");
}

}  // namespace
