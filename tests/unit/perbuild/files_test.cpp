// The file layer where the builds differ: the name cuts before the platform, and the copy's
// block size, each checked against its own build's part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "buildrow.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "support/testenv.h"
#include "util/files.h"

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
    EXPECT_TRUE(copyFile(st(testenv::dosPath(dir / "fastecho.cfg")), st(testenv::dosPath(dir / "fastecho.bak"))));
    const long blocks = (300000 + block - 1) / block;
    EXPECT_EQ(writeCalls() - before, blocks) << "one write per block of " << block << " bytes";
    EXPECT_EQ(testenv::readFile(dir / "fastecho.bak"), bytes);
    EXPECT_TRUE(ioStatusOk());
}

}  // namespace
