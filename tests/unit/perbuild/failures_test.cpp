// The kinds of failure each build reads its own codes into: the build's table of codes, written
// out, and the kind its services give for the failures the program meets, which is the same in
// every build whatever the code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "buildrow.h"
#include "platform/host/hostfs.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "support/status.h"
#include "support/testenv.h"

namespace {

using platform::Build;
using platform::Failure;

struct CodeRow {
    Build build;
    uint32_t code;
    uint16_t action;  // the open the code answers; 0 for any other call
    Failure failure;
};

constexpr uint16_t open = platform::openAction;
constexpr uint16_t append = platform::appendAction;
constexpr uint16_t createNew = platform::createNewAction;
constexpr uint16_t create = platform::createAction;

// kernel32's GetLastError values, OS/2's DOSCALLS return codes, and DOS's int 21h error codes.
constexpr CodeRow codeRows[] = {
    {Build::w32, 0, 0, Failure::none},
    {Build::w32, 2, open, Failure::notFound},          // ERROR_FILE_NOT_FOUND
    {Build::w32, 18, 0, Failure::notFound},            // ERROR_NO_MORE_FILES
    {Build::w32, 3, 0, Failure::pathNotFound},         // ERROR_PATH_NOT_FOUND
    {Build::w32, 15, 0, Failure::pathNotFound},        // ERROR_INVALID_DRIVE
    {Build::w32, 5, 0, Failure::accessDenied},         // ERROR_ACCESS_DENIED
    {Build::w32, 32, open, Failure::inUse},            // ERROR_SHARING_VIOLATION
    {Build::w32, 33, 0, Failure::inUse},               // ERROR_LOCK_VIOLATION
    {Build::w32, 80, createNew, Failure::exists},      // ERROR_FILE_EXISTS
    {Build::w32, 183, 0, Failure::exists},             // ERROR_ALREADY_EXISTS
    {Build::w32, 39, 0, Failure::diskFull},            // ERROR_HANDLE_DISK_FULL
    {Build::w32, 112, 0, Failure::diskFull},           // ERROR_DISK_FULL
    {Build::w32, 110, open, Failure::other},           // ERROR_OPEN_FAILED, a device
    {Build::w32, 1, 0, Failure::other},                // ERROR_INVALID_FUNCTION
    {Build::w32, 6, 0, Failure::other},                // ERROR_INVALID_HANDLE
    {Build::w32, 123, 0, Failure::other},              // ERROR_INVALID_NAME
    {Build::os2, 0, 0, Failure::none},
    {Build::os2, 2, 0, Failure::notFound},             // ERROR_FILE_NOT_FOUND
    {Build::os2, 18, 0, Failure::notFound},            // ERROR_NO_MORE_FILES
    {Build::os2, 110, open, Failure::notFound},        // ERROR_OPEN_FAILED: fail if new
    {Build::os2, 110, append, Failure::notFound},
    {Build::os2, 110, createNew, Failure::exists},     // ERROR_OPEN_FAILED: fail if it exists
    {Build::os2, 110, create, Failure::other},
    {Build::os2, 110, 0, Failure::other},
    {Build::os2, 3, 0, Failure::pathNotFound},         // ERROR_PATH_NOT_FOUND
    {Build::os2, 15, 0, Failure::pathNotFound},        // ERROR_INVALID_DRIVE
    {Build::os2, 5, open, Failure::accessDenied},      // ERROR_ACCESS_DENIED
    {Build::os2, 32, open, Failure::inUse},            // ERROR_SHARING_VIOLATION
    {Build::os2, 33, 0, Failure::inUse},               // ERROR_LOCK_VIOLATION
    {Build::os2, 80, 0, Failure::exists},              // ERROR_FILE_EXISTS
    {Build::os2, 39, 0, Failure::diskFull},            // ERROR_HANDLE_DISK_FULL
    {Build::os2, 112, 0, Failure::diskFull},           // ERROR_DISK_FULL
    {Build::os2, 87, 0, Failure::other},               // ERROR_INVALID_PARAMETER
    {Build::os2, 132, 0, Failure::other},              // ERROR_SEEK_ON_DEVICE
    {Build::os2, 183, 0, Failure::other},              // no such code on OS/2
    {Build::dpmi, 0, 0, Failure::none},
    {Build::dpmi, 2, open, Failure::notFound},         // file not found
    {Build::dpmi, 18, 0, Failure::notFound},           // no more files
    {Build::dpmi, 3, 0, Failure::pathNotFound},        // path not found
    {Build::dpmi, 15, 0, Failure::pathNotFound},       // invalid drive
    {Build::dpmi, 5, 0, Failure::accessDenied},        // access denied
    {Build::dpmi, 32, open, Failure::inUse},           // sharing violation
    {Build::dpmi, 33, 0, Failure::inUse},              // lock violation
    {Build::dpmi, 80, createNew, Failure::exists},     // file exists
    {Build::dpmi, 39, 0, Failure::diskFull},           // insufficient disk space (DOS 4)
    {Build::dpmi, 110, open, Failure::other},          // no such code on DOS
    {Build::dpmi, 112, 0, Failure::other},
    {Build::dpmi, 1, 0, Failure::other},               // function number invalid
    {Build::dpmi, 12, 0, Failure::other},              // access code invalid
    {Build::dpmi, 31, 0, Failure::other},              // general failure
};

TEST(StatusOfCode, EachBuildReadsItsOwnCodes) {
    int rows = 0;
    for (const CodeRow& r : codeRows) {
        if (r.build != platform::thisBuild().build) continue;
        ++rows;
        const platform::Status status = platform::statusOfCode(r.code, r.action);
        EXPECT_EQ(status.failure, r.failure) << "code " << r.code << ", action " << std::hex << r.action;
        EXPECT_EQ(status.code, static_cast<int32_t>(r.code)) << "the code travels along";
    }
    EXPECT_GT(rows, 0) << "no rows for " << platform::thisBuild().programName;
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::writeFile(dir / "file.txt", "x");
        testenv::writeFile(dir / "ro.txt", "x");
        testenv::setWritable(dir / "ro.txt", false);
        testenv::makeDirectories(dir / "emptydir");
    }
    void TearDown() override {
        hostfs::clearFailures();
        testenv::setWritable(dir / "ro.txt", true);
    }
    std::string dos(const std::string& relative) const { return testenv::dosPath(dir / relative); }

    testenv::TempDir dir;
};

platform::Status opened(const std::string& name, uint16_t modeWord) {
    platform::FileHandle handle = 0;
    const platform::Status status = platform::openFile(name.c_str(), modeWord, handle);
    if (status.ok()) platform::closeFile(handle);
    return status;
}

// The same kind in every build, though the codes differ (a missing file is 110 to OS/2's open,
// a search that matches nothing 2 to kernel32 and 18 to the others).
TEST_F(ServicesTest, TheKindOfAFailureIsTheSameInEveryBuild) {
    const platform::BuildValues& build = platform::thisBuild();
    const struct {
        const char* what;
        platform::Status status;
        Failure failure;
    } cases[] = {
        {"open a missing file", opened(dos("missing.txt"), open | build.textReadMode), Failure::notFound},
        {"append to a missing file", opened(dos("missing.txt"), append | build.textAppendMode), Failure::notFound},
        {"open in a missing directory", opened(dos("nodir\\x.txt"), open | build.textReadMode),
         Failure::pathNotFound},
        {"open a read-only file for writing", opened(dos("ro.txt"), build.configMode), Failure::accessDenied},
        {"create-new on a file", opened(dos("FILE.TXT"), createNew | build.createMode), Failure::exists},
        {"create-new on a directory", opened(dos("emptydir"), createNew | build.createMode), Failure::exists},
        {"create over a read-only file", opened(dos("ro.txt"), create | build.createMode), Failure::accessDenied},
        {"delete a missing file", platform::deleteFile(dos("missing.txt").c_str()), Failure::notFound},
        {"delete a read-only file", platform::deleteFile(dos("ro.txt").c_str()), Failure::accessDenied},
        {"search without a match", platform::findFirstEntry(dos("emptydir\\*.txt").c_str(), build.searchMask),
         Failure::notFound},
        {"open a file", opened(dos("file.txt"), open | build.textReadMode), Failure::none},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status.failure, c.failure) << c.what << ": " << c.status;
}

TEST_F(ServicesTest, AFullDiskIsAFullDiskInEveryBuild) {
    platform::FileHandle handle = 0;
    const platform::BuildValues& build = platform::thisBuild();
    ASSERT_TRUE(platform::openFile(dos("out.txt").c_str(), create | build.createMode, handle).ok());
    hostfs::failCall(hostfs::Call::write, 1, hostfs::Outcome::diskFull, "out.txt");
    uint32_t done = 0;
    const platform::Status status = platform::writeFile(handle, "x", 1, done);
    platform::closeFile(handle);
    // DOS tells a full disk only by the count: the write then takes no byte and fails nothing.
    if (build.build == Build::dpmi) {
        EXPECT_TRUE(status.ok()) << status;
        EXPECT_EQ(done, 0u);
    } else {
        EXPECT_EQ(status.failure, Failure::diskFull) << status;
    }
}

}  // namespace
