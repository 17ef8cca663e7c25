// BufferedFile: buffered reads and writes, the sticky status, write-back of only the written
// bytes, and the signed 32-bit position limit. Runs on the w32 services over the host kernel32
// stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/bufferedfile.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "support/status.h"
#include "support/testenv.h"

namespace {

// Drives BufferedFile over real files in a temporary directory and compares what it returns, and
// what the host file holds afterwards, with strings built in the test. The fixture's open() writes
// the starting bytes and creates the object, read() and write() pass strings through it, and the
// host file is read at chosen moments to see when bytes go out. The object sits in file; a test
// may destroy it early, and TearDown destroys it again before comparing the memory count with
// SetUp's, so mem::destroy has to leave the pointer fit for a second call.
ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

constexpr uint16_t readWrite = 0x3D42;
constexpr uint16_t readOnly = 0x3D40;

// Bytes run from 21h to E8h, so none is the zero that failed reads fill in. The i / 90 term keeps
// the sequence from repeating every 200 bytes: with seed 0, byte 0 is 21h and byte 200 is 21h +
// 1402 % 200 = 23h.
std::string pattern(size_t n, int seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(0x21 + (i * 7 + i / 90 + seed) % 200);
    return s;
}

// Another program's write: the same file, changed in place under an open handle.
void overwriteInPlace(const std::string& path, const std::string& bytes) {
    // r+b keeps the file and its length; wb would empty it first.
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

class BufferedFileTest : public ::testing::Test {
protected:
    void SetUp() override { inUse = mem::bytesInUse(); }
    void TearDown() override {
        mem::destroy(file);
        EXPECT_EQ(mem::bytesInUse(), inUse) << "blocks left behind";
    }
    std::string host(const std::string& relative = "data.bin") const { return dir / relative; }
    // Overwrites file, so an earlier object must be destroyed first, or its blocks stay behind and
    // TearDown fails.
    BufferedFile& open(const std::string& bytes, uint16_t mode, uint32_t bufferSize) {
        testenv::writeFile(host(), bytes);
        file = mem::create<BufferedFile>(st(testenv::dosPath(host())), mode, bufferSize);
        return *file;
    }
    std::string read(uint32_t count) {
        // Filled with 55h so that zeros in the result must come from BufferedFile and not from the
        // string.
        std::string s(count, '\x55');
        file->read(s.data(), count);
        return s;
    }
    void write(const std::string& bytes) { file->write(bytes.data(), static_cast<uint32_t>(bytes.size())); }

    testenv::TempDir dir;
    BufferedFile* file = nullptr;
    uint32_t inUse = 0;
};

TEST_F(BufferedFileTest, FailedOpenKeepsTheStatusUntilReset) {
    file = mem::create<BufferedFile>(st(testenv::dosPath(host("missing.bin"))), readOnly, 64);
    EXPECT_TRUE(file->failed());
    EXPECT_EQ(file->error().failure, platform::Failure::notFound);
    EXPECT_EQ(file->position(), -1);
    EXPECT_EQ(file->size(), -1);
    EXPECT_EQ(read(3), std::string(3, '\0'));
    EXPECT_EQ(file->readByte(), 0);
    // Reset, a file that never opened still fails every access instead of using a handle.
    file->resetStatus();
    EXPECT_TRUE(file->error().ok());
    EXPECT_EQ(read(3), std::string(3, '\0'));
    EXPECT_TRUE(file->failed());
    EXPECT_FALSE(testenv::exists(host("missing.bin")));
}

TEST_F(BufferedFileTest, ReadsAcrossBufferBoundaries) {
    const std::string bytes = pattern(1000);
    for (const uint32_t bufferSize : {1u, 7u, 64u, 16384u}) {
        SCOPED_TRACE("buffer of " + std::to_string(bufferSize));
        open(bytes, readOnly, bufferSize);
        std::string got;
        // n runs from 1 to 37 and starts over, each round taking n + 1 bytes. A full cycle takes
        // 740 and the next 21 rounds 252 more; at 992 the 22 wanted no longer fit, and the loop
        // below reads the last 8 singly.
        for (uint32_t n = 1; got.size() + n <= bytes.size(); n = n % 37 + 1) {
            got += read(n);
            got += char(file->readByte());
        }
        while (got.size() < bytes.size()) got += char(file->readByte());
        EXPECT_FALSE(file->failed());
        EXPECT_EQ(got, bytes);
        EXPECT_EQ(file->position(), 1000);
        EXPECT_EQ(file->size(), 1000);

        // Moves forwards and backwards, inside and outside the buffer.
        for (const int32_t at : {998, 0, 500, 499, 3, 997}) {
            // 998 is the last place two bytes can be read from: a read that ends exactly at the
            // end is no failure.
            file->seek(at);
            EXPECT_EQ(file->position(), at);
            EXPECT_EQ(read(2), bytes.substr(size_t(at), 2)) << "at " << at;
        }
        mem::destroy(file);
    }
}

TEST_F(BufferedFileTest, ShortReadZeroFillsAndSticks) {
    BufferedFile& f = open("abcdef", readOnly, 4);
    f.seek(2);
    EXPECT_EQ(read(10), std::string("cdef") + std::string(6, '\0'));
    EXPECT_TRUE(f.failed());
    // A short read sets failed() without a platform error, so error() alone does not show it.
    EXPECT_TRUE(f.error().ok()) << "the platform reported no error";
    EXPECT_EQ(f.position(), -1);
    EXPECT_EQ(f.size(), -1);
    f.seek(0);  // ignored
    EXPECT_EQ(read(2), std::string(2, '\0'));
    EXPECT_EQ(f.readByte(), 0);

    f.resetStatus();
    // 2 plus the 4 bytes that were there; the seek(0) made while the status was set left no trace.
    EXPECT_EQ(f.position(), 6);
    EXPECT_EQ(f.size(), 6);
    EXPECT_EQ(f.readByte(), 0);
    EXPECT_TRUE(f.failed());
    f.resetStatus();
    f.seek(1);
    EXPECT_EQ(read(2), "bc");
    EXPECT_FALSE(f.failed());
}

TEST_F(BufferedFileTest, WriteBackChangesOnlyTheWrittenBytes) {
    // Another program changes the file while this one holds it in its buffer; only the bytes
    // written here may replace what it wrote.
    const std::string original = pattern(20000, 1);
    // Seeds 1 and 2 give different bytes at every offset, so any stale byte written back shows.
    const std::string theirs = pattern(20000, 2);
    const std::string fieldA(52, 'A'), fieldB(52, 'B'), fieldC(30, 'C');

    BufferedFile& f = open(original, readWrite, 8192);
    f.seek(100);
    EXPECT_EQ(read(50), original.substr(100, 50));  // the buffer now holds 100..8291
    overwriteInPlace(host(), theirs);
    f.seek(5000);
    write(fieldA);
    f.seek(6000);
    write(fieldB);                // apart from A: A goes out first
    write(fieldC);                // right behind B: one range
    // D fills 5990..5999 and with B and C makes 5990..6081. The gap 5052..5989 was never written
    // here and must keep the other program's bytes.
    f.seek(5990);
    write(std::string(10, 'D'));  // right in front of B
    EXPECT_FALSE(f.failed());
    mem::destroy(file);

    std::string expected = theirs;
    expected.replace(5000, 52, fieldA);
    expected.replace(5990, 10, std::string(10, 'D'));
    expected.replace(6000, 52, fieldB);
    expected.replace(6052, 30, fieldC);
    const std::string got = testenv::readFile(host());
    EXPECT_EQ(got.size(), expected.size());
    // Compared as a bool so that a failure prints the first difference and not 20000 bytes twice.
    EXPECT_TRUE(got == expected) << testenv::firstDifference(expected, got);
}

TEST_F(BufferedFileTest, WritesReadBackAndGrowTheFile) {
    const std::string big = pattern(20000, 3);
    BufferedFile& f = open("0123456789", readWrite, 8192);
    f.seek(4);
    write("ab");
    EXPECT_EQ(read(2), "67");
    f.seek(3);
    EXPECT_EQ(read(4), "3ab6");
    f.seek(10);
    write(big);  // past the end and past the buffer
    EXPECT_EQ(f.size(), 20010) << "counts the bytes still in the buffer";
    f.seek(9);
    EXPECT_EQ(read(3), "9" + big.substr(0, 2));
    f.flush();
    EXPECT_FALSE(f.failed());
    EXPECT_EQ(testenv::readFile(host()), "0123ab6789" + big);

    f.seek(20010);
    write("end");
    EXPECT_EQ(testenv::readFile(host()).size(), 20010u) << "not written out before flush or close";
    mem::destroy(file);
    EXPECT_EQ(testenv::readFile(host()), "0123ab6789" + big + "end");
}

TEST_F(BufferedFileTest, CloseWritesOutEvenAfterALaterFailure) {
    BufferedFile& f = open(pattern(100), readWrite, 8192);
    f.seek(10);
    write("field");
    f.seek(-1);
    EXPECT_TRUE(f.failed());
    // Dropped because the status is set, while the field accepted earlier still goes out on close.
    write("dropped");
    mem::destroy(file);
    EXPECT_EQ(testenv::readFile(host()).substr(10, 5), "field");
    EXPECT_EQ(testenv::readFile(host()).size(), 100u);
}

TEST_F(BufferedFileTest, WriteToAFileOpenForReadingFails) {
    BufferedFile& f = open("abc", readOnly, 64);
    write("x");
    // The write may stay in the buffer; flush forces it out, so the refusal has to show by now.
    f.flush();
    EXPECT_TRUE(f.failed());
    EXPECT_EQ(f.error().failure, platform::Failure::accessDenied);
    mem::destroy(file);
    EXPECT_EQ(testenv::readFile(host()), "abc");
}

TEST_F(BufferedFileTest, TruncateCutsAtThePosition) {
    BufferedFile& f = open(pattern(100), readWrite, 64);
    EXPECT_EQ(read(20), pattern(100).substr(0, 20));
    f.seek(10);
    write("xy");
    f.truncate();
    EXPECT_FALSE(f.failed());
    EXPECT_EQ(f.size(), 12);
    // Read with the file still open: truncate itself has to bring the pending xy to the file,
    // which makes 10 + 2 bytes.
    EXPECT_EQ(testenv::readFile(host()), pattern(100).substr(0, 10) + "xy");
    EXPECT_EQ(f.readByte(), 0) << "the buffered bytes behind the cut are gone";
    EXPECT_TRUE(f.failed());
}

TEST_F(BufferedFileTest, PositionsOf2To31AndBeyondCannotBeReached) {
    BufferedFile& f = open("abc", readWrite, 64);
    // 2^31 - 1 is the highest position, and moving there, far beyond the 3 bytes, is allowed; only
    // the access fails.
    f.seek(INT32_MAX);
    EXPECT_FALSE(f.failed());
    EXPECT_EQ(f.position(), INT32_MAX);
    write("x");  // would end at 2^31
    EXPECT_TRUE(f.failed());
    f.resetStatus();
    EXPECT_EQ(f.readByte(), 0);
    EXPECT_TRUE(f.failed());
    f.resetStatus();
    f.seek(-1);
    EXPECT_TRUE(f.failed());
    f.resetStatus();
    f.seek(INT32_MIN);
    EXPECT_TRUE(f.failed());
    mem::destroy(file);
    EXPECT_EQ(testenv::readFile(host()), "abc");
}

TEST_F(BufferedFileTest, CreateModeWordTruncates) {
    const uint16_t create = platform::createAction | platform::thisBuild().createMode;
    BufferedFile& f = open("old contents", create, 64);
    EXPECT_FALSE(f.failed());
    EXPECT_EQ(f.size(), 0);
    write("new");
    mem::destroy(file);
    EXPECT_EQ(testenv::readFile(host()), "new");
}

}  // namespace
