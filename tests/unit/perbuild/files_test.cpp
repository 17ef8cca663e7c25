// The file layer where the builds differ: the name cuts before the platform, the copy's block
// size, and what each build's part tells of the size of a pipe and of a device, each checked
// against its own build's part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "buildrow.h"
#include "files/files.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "support/status.h"
#include "support/testenv.h"

namespace {

using platform::Build;

ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

struct CutRow {
    Build build;
    size_t file, directory;  // what is left of the longest name a text holds
};
constexpr CutRow cutRows[] = {
    {Build::w32, 255, 255},
    {Build::os2, 255, 255},
    {Build::dpmi, 79, 127},
};

TEST(PathText, PlatformNameCut) {
    const CutRow& r = perbuild::rowOfThisBuild(cutRows);
    const std::string name(ShortText::maxLength, 'n');
    ShortText holder;
    EXPECT_EQ(std::string(platformName(st(name), holder)), name.substr(0, r.file));
    EXPECT_EQ(std::string(platformName(st(name), holder, false)), name.substr(0, r.file));
    EXPECT_EQ(std::string(platformName(st(name), holder, true)), name.substr(0, r.directory));
    EXPECT_EQ(std::string(platformName("C:\\FE\\fastecho.cfg", holder)), "C:\\FE\\fastecho.cfg");
}

// A directory to create is cut as a directory's name, also where makeDirectoryPath makes it
// level by level: velkor-dpmi makes the first 127 characters of a longer one.
TEST(PathText, MakeDirectoryPathCutsEachLevelAsADirectory) {
    const CutRow& r = perbuild::rowOfThisBuild(cutRows);
    testenv::TempDir dir;
    const std::string prefix = testenv::dosPath(dir.path()) + "\\";
    const std::string name(200 - prefix.size(), 'd');
    ASSERT_GT(prefix.size() + name.size(), 127u);
    makeDirectoryPath(st(prefix + name + "\\"));
    const size_t kept = std::min(prefix.size() + name.size(), r.directory) - prefix.size();
    const testenv::Tree made = testenv::snapshot(dir.path());
    ASSERT_EQ(made.size(), 1u) << "one directory, the name's first " << kept << " characters";
    EXPECT_EQ(made.begin()->first, name.substr(0, kept));
    EXPECT_TRUE(made.begin()->second.directory);
    EXPECT_TRUE(ioStatusOk());
}

// The program's directory, the settings file's place, under each DOS version the stand-in
// reports: DOS keeps the program's path behind the environment from 3.0 on; the version has
// nothing to do with the other builds.
struct ProgramDirectoryRow {
    Build build;
    bool under211, under300, under622;
};
constexpr ProgramDirectoryRow programDirectoryRows[] = {
    {Build::w32, true, true, true},
    {Build::os2, true, true, true},
    {Build::dpmi, false, true, true},
};

TEST(PathText, ProgramDirectoryUnderEachDosVersion) {
    const ProgramDirectoryRow& r = perbuild::rowOfThisBuild(programDirectoryRows);
    unsetenv("VELKOR_HOST_DOS_VERSION");
    const ShortText usual = programDirectory();
    ASSERT_FALSE(usual.empty());
    const struct {
        const char* version;
        bool known;
    } cases[] = {{"2.11", r.under211}, {"3.00", r.under300}, {"6.22", r.under622}};
    for (const auto& c : cases) {
        setenv("VELKOR_HOST_DOS_VERSION", c.version, 1);
        EXPECT_EQ(std::string(programDirectory().chars()), c.known ? std::string(usual.chars()) : "") << c.version;
    }
    unsetenv("VELKOR_HOST_DOS_VERSION");
}

struct CopyRow {
    Build build;
    uint32_t limit;  // of copyBufferSize
};
constexpr CopyRow copyRows[] = {
    {Build::w32, 262144},
    {Build::os2, 262144},
    {Build::dpmi, 65528},
};

TEST(CopyBlocks, CopyBufferSizeIsTheLargestBlockUpToTheLimit) {
    const uint32_t limit = perbuild::rowOfThisBuild(copyRows).limit;
    const uint32_t largest = mem::largestFreeBlock();
    EXPECT_EQ(copyBufferSize(), largest < limit ? largest : limit);
    EXPECT_GT(copyBufferSize(), 0u);
}

// Write calls this process has made so far, as the kernel counts them.
long writeCalls() {
    const std::string io = testenv::readFile("/proc/self/io");
    const size_t at = io.find("syscw: ");
    return at == std::string::npos ? -1 : std::stol(io.substr(at + 7));
}

// Bytes that differ at every position within a copy block, so a block out of place shows.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 251) & 0xFF);
    return s;
}

TEST(CopyBlocks, CopiesInBlocksOfTheBuildsLimit) {
#ifdef VELKOR_PASS_THROUGH_HEAP
    GTEST_SKIP() << "the sanitizer runtime makes write calls of its own, so they cannot be counted";
#endif
    testenv::TempDir dir;
    const std::string bytes = pattern(300000);  // more than either limit
    testenv::writeFile(dir / "fastecho.cfg", bytes);
    const uint32_t block = copyBufferSize();
    ASSERT_EQ(block, perbuild::rowOfThisBuild(copyRows).limit) << "the heap offers more than the limit here";
    const long before = writeCalls();
    ASSERT_GE(before, 0) << "no write count in /proc/self/io";
    platform::FileHandle in = 0;
    ASSERT_EQ(platform::openFile(testenv::dosPath(dir / "fastecho.cfg").c_str(),
                                 platform::openAction | platform::thisBuild().copySourceMode, in),
              0);
    uint32_t attributes = 0;
    bool made = false;
    EXPECT_EQ(copyToNewFile(in, st(testenv::dosPath(dir / "fastecho.cfg")), st(testenv::dosPath(dir / "fastecho.$00")),
                            attributes, made),
              CopyResult::copied);
    platform::closeFile(in);
    const long blocks = (300000 + block - 1) / block;
    EXPECT_EQ(writeCalls() - before, blocks) << "one write per block of " << block << " bytes";
    EXPECT_EQ(testenv::readFile(dir / "fastecho.$00"), bytes);
    EXPECT_TRUE(ioStatusOk());
}

struct SizeRow {
    Build build;
    int pipe;  // the platform's code: a pipe has no size
};
constexpr SizeRow sizeRows[] = {
    {Build::w32, 1},     // ERROR_INVALID_FUNCTION, as Wine answers a seek on a pipe
    {Build::os2, 132},   // ERROR_SEEK_ON_DEVICE
    {Build::dpmi, 31},   // the stand-in's failed seek on it (DOS itself has no pipes)
};

// The size of what the echolist may name, opened as the scan opens it: a file has its size, a
// device such as the null device has the size the platform gives it (0), and a pipe has none,
// though the systems (GetFileSize under Wine, DosQueryFileInfo) would call it empty.
TEST(FileSize, AFileAndADeviceHaveOneAPipeHasNone) {
    const SizeRow& r = perbuild::rowOfThisBuild(sizeRows);
    testenv::TempDir dir;
    testenv::writeFile(dir / "echo.lst", ",AREA,Text\r\n");
    ASSERT_EQ(::mkfifo((dir / "pipe.lst").c_str(), 0644), 0);
    // A writer that is there already: the open for reading does not wait for one.
    const int writer = ::open((dir / "pipe.lst").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    struct Named {
        std::string name;
        int status;  // the platform's code
        uint32_t size;
    };
    const Named names[] = {
        {testenv::dosPath(dir / "echo.lst"), 0, 12},
        {"Z:\\dev\\null", 0, 0},
        {testenv::dosPath(dir / "pipe.lst"), r.pipe, 0},
    };
    for (const Named& n : names) {
        SCOPED_TRACE(n.name);
        platform::FileHandle handle = 0;
        ASSERT_EQ(platform::openFile(n.name.c_str(), platform::thisBuild().echolistMode, handle), 0);
        uint32_t size = 0;
        EXPECT_EQ(platform::fileSize(handle, size), n.status);
        if (n.status == 0) {
            EXPECT_EQ(size, n.size);
        }
        platform::closeFile(handle);
    }
    ::close(writer);
}

}  // namespace
