// TextFile: opening in its three modes, buffered output, the Ctrl-Z cut of an append, reading
// no further than the size at the open, and the pending I/O status rules. Runs on the w32
// services over the host kernel32 stand-in; perbuild/textfile_append_test.cpp has the writes of
// an append in each build.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/textfile.h"
#include "support/status.h"
#include "support/testenv.h"

namespace {

// A failure left pending by some earlier operation.
constexpr platform::Status denied{platform::Failure::accessDenied, 5};

ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }

// The stream is closed when the function returns, so the bytes are in the file before the caller
// reads on. Binary mode keeps each "\r\n" as given.
void appendTo(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

class TextFileTest : public ::testing::Test {
protected:
    // The pending status is not part of the fixture and outlives a single test, so it is cleared
    // on both sides to keep one test's failure from silencing the next.
    void SetUp() override { clearIoStatus(); }
    void TearDown() override {
        // Closing has two conditions: on a file already closed it would set an error, and with a
        // failure pending it would do nothing and leave the file open. Hence the check of the mode
        // and the clearing first.
        if (file.mode != TextFile::Mode::closed) {
            clearIoStatus();
            closeText(file);
        }
        clearIoStatus();
    }
    // This and dos name the same file in two forms: this one for checking the contents directly,
    // the other for the functions under test.
    std::string host(const std::string& relative) const { return dir / relative; }
    ShortText dos(const std::string& relative) const { return st(testenv::dosPath(dir / relative)); }

    testenv::TempDir dir;
    TextFile file{};
};

// The file is read back right after the open to show that the old contents go at that point, not
// at the first write. Writing an empty text adds nothing, so the second line is a bare CR LF.
TEST_F(TextFileTest, WriteCreatesOrTruncatesAndEndsLinesWithCrLf) {
    testenv::writeFile(host("log.txt"), "old contents that must go");
    ASSERT_TRUE(openTextForWrite(file, dos("log.txt")));
    EXPECT_EQ(testenv::readFile(host("log.txt")), "");
    writeText(file, "first");
    writeLineEnd(file);
    writeText(file, "");
    writeLineEnd(file);
    closeText(file);
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(testenv::readFile(host("log.txt")), "first\r\n\r\n");

    ASSERT_TRUE(openTextForWrite(file, dos("new.txt")));
    closeText(file);
    EXPECT_EQ(testenv::readFile(host("new.txt")), "");
}

// The buffer holds 128 bytes. The first 100 stay in it; the next 100 fill it up with 28 and send
// it out, and the other 72 wait for the flush.
TEST_F(TextFileTest, OutputReachesTheFileWhenTheBufferIsFullAtFlushAndAtClose) {
    ASSERT_TRUE(openTextForWrite(file, dos("out.txt")));
    writeText(file, st(std::string(100, 'a')));
    EXPECT_EQ(testenv::readFile(host("out.txt")).size(), 0u);
    writeText(file, st(std::string(100, 'b')));
    EXPECT_EQ(testenv::readFile(host("out.txt")), std::string(100, 'a') + std::string(28, 'b'));
    flushText(file);
    EXPECT_EQ(testenv::readFile(host("out.txt")), std::string(100, 'a') + std::string(100, 'b'));

    std::string expected = std::string(100, 'a') + std::string(100, 'b');
    for (int i = 0; i < 20; ++i) {
        // Each round uses its own letter, 'c' to 'v', so a lost, doubled or misplaced piece shows
        // in the comparison. A text of 255 is longer than the buffer, so a single write has to
        // empty it more than once.
        const std::string text(255, char('c' + i));
        writeText(file, st(text));
        expected += text;
    }
    closeText(file);
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(testenv::readFile(host("out.txt")), expected);
}

// The Ctrl-Z and whatever follows it are dropped before new text is added. In near it stands at
// offset 100 of 228 bytes, exactly 128 from the end, and is still found. In far it is 201 bytes
// from the end, so it stays and the new text goes behind all the old bytes. With two in the tail,
// the earlier one decides.
TEST_F(TextFileTest, AppendCutsAtTheFirstCtrlZAmongTheLastBytes) {
    const std::string far = std::string(1, '\x1A') + std::string(200, 'a');
    const std::string near = std::string(100, 'a') + "\x1A" + std::string(127, 'b');
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"no Ctrl-Z", "line\r\n", "line\r\nnew\r\n"},
        {"empty file", "", "new\r\n"},
        {"trailing Ctrl-Z", "line\r\n\x1A", "line\r\nnew\r\n"},
        {"only a Ctrl-Z", "\x1A", "new\r\n"},
        {"Ctrl-Z inside the tail", "abc\x1A" "def\x1A" "ghi", "abcnew\r\n"},
        {"Ctrl-Z 128 bytes from the end", near, std::string(100, 'a') + "new\r\n"},
        {"Ctrl-Z further back", far, far + "new\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::writeFile(host("log.txt"), c.before);
        ASSERT_TRUE(openTextForAppend(file, dos("log.txt")));
        writeText(file, "new");
        writeLineEnd(file);
        closeText(file);
        EXPECT_TRUE(ioStatusOk());
        EXPECT_EQ(testenv::printable(testenv::readFile(host("log.txt"))), testenv::printable(c.after));
    }
}

// A failed open is reported by its return value alone. Each round starts with a failure pending,
// so the clean status afterwards shows that the open cleared the old one as well as its own. The
// checks for missing.txt and nodir make sure a failed open creates nothing on the way.
TEST_F(TextFileTest, FailedOpensLeaveTheFileClosedAndNothingPending) {
    testenv::makeDirectories(host("sub"));
    testenv::writeFile(host("there.log"), "kept\r\n\x1A");
    const struct {
        const char* what;
        bool (*open)(TextFile&, const ShortText&);
        std::string name;
    } cases[] = {
        {"read, missing", openTextForRead, "missing.txt"},
        {"append, missing", openTextForAppend, "missing.txt"},
        {"write, missing directory", openTextForWrite, "nodir\\x.txt"},
        {"create for append, there", createTextForAppend, "there.log"},
        {"create for append, missing directory", createTextForAppend, "nodir\\x.txt"},
        {"read, a directory", openTextForRead, "sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setIoStatus(denied);
        EXPECT_FALSE(c.open(file, dos(c.name)));
        EXPECT_TRUE(ioStatusOk());
        EXPECT_EQ(file.mode, TextFile::Mode::closed);
        EXPECT_FALSE(testenv::exists(host("missing.txt")));
        EXPECT_FALSE(testenv::exists(host("nodir")));
    }
    EXPECT_EQ(testenv::readFile(host("there.log")), "kept\r\n\x1A") << "a file there is never made anew";
    // A failure pending from elsewhere does not stop an open.
    testenv::writeFile(host("there.txt"), "x");
    setIoStatus(denied);
    EXPECT_TRUE(openTextForRead(file, dos("there.txt")));
    EXPECT_TRUE(ioStatusOk());
}

// The code depends on the mode and the kind of use: 103 for a closed file, 105 for output on a
// file being read, 104 for input on a file being written.
TEST_F(TextFileTest, WrongModeSetsItsCode) {
    testenv::writeFile(host("in.txt"), "line\r\n");
    ShortText line = "untouched";
    const struct {
        const char* what;
        TextFile::Mode mode;
        // Lambdas without captures convert to a plain function pointer. The text is passed in so
        // that the reading rows have somewhere to put their result.
        void (*use)(TextFile&, ShortText&);
        int32_t code;
    } cases[] = {
        {"write to a closed file", TextFile::Mode::closed, [](TextFile& f, ShortText&) { writeText(f, "x"); }, 103},
        {"line end to a closed file", TextFile::Mode::closed, [](TextFile& f, ShortText&) { writeLineEnd(f); }, 103},
        {"flush a closed file", TextFile::Mode::closed, [](TextFile& f, ShortText&) { flushText(f); }, 103},
        {"close a closed file", TextFile::Mode::closed, [](TextFile& f, ShortText&) { closeText(f); }, 103},
        {"read a closed file", TextFile::Mode::closed, [](TextFile& f, ShortText& l) { readTextLine(f, l); }, 103},
        {"write to an input file", TextFile::Mode::reading, [](TextFile& f, ShortText&) { writeText(f, "x"); }, 105},
        {"flush an input file", TextFile::Mode::reading, [](TextFile& f, ShortText&) { flushText(f); }, 105},
        {"read an output file", TextFile::Mode::writing, [](TextFile& f, ShortText& l) { readTextLine(f, l); }, 104},
        {"end of an output file", TextFile::Mode::writing,
         [](TextFile& f, ShortText& l) { l = textAtEnd(f) ? "at end" : "not at end"; }, 104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode == TextFile::Mode::reading) {
            ASSERT_TRUE(openTextForRead(file, dos("in.txt")));
        }
        if (c.mode == TextFile::Mode::writing) {
            ASSERT_TRUE(openTextForWrite(file, dos("out.txt")));
        }
        c.use(file, line);
        EXPECT_EQ(ioStatus(), ioError(c.code));
        // Has to come before the close, which would otherwise do nothing and leave the file open
        // for the next row.
        clearIoStatus();
        if (file.mode != TextFile::Mode::closed) closeText(file);
        EXPECT_TRUE(ioStatusOk());
    }
    // Comes from the last row: asked about an output file, textAtEnd sets the error and also
    // answers true. That row must stay the last to touch line.
    EXPECT_EQ(str(line), "at end");
    EXPECT_EQ(testenv::readFile(host("in.txt")), "line\r\n");
    EXPECT_EQ(testenv::readFile(host("out.txt")), "");
}

// Text already buffered before the failure is neither lost nor written: "kept" waits in the buffer
// until the status is cleared and the close sends it out, while "dropped" never gets in.
TEST_F(TextFileTest, NothingHappensWhileAFailureIsPending) {
    ASSERT_TRUE(openTextForWrite(file, dos("out.txt")));
    writeText(file, "kept");
    setIoStatus(denied);
    writeText(file, "dropped");
    writeLineEnd(file);
    flushText(file);
    closeText(file);  // does nothing: the file stays open
    EXPECT_EQ(ioStatus(), denied);
    EXPECT_EQ(file.mode, TextFile::Mode::writing);
    EXPECT_EQ(testenv::readFile(host("out.txt")), "");
    clearIoStatus();
    closeText(file);
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(testenv::readFile(host("out.txt")), "kept");

    ASSERT_TRUE(openTextForRead(file, dos("out.txt")));
    setIoStatus(denied);
    ShortText line = "untouched";
    // Answering true ends a loop of the form "while not at end", which would otherwise spin, since
    // reading does not move on while a failure is pending.
    EXPECT_TRUE(textAtEnd(file));
    readTextLine(file, line);
    EXPECT_EQ(str(line), "");
    EXPECT_EQ(ioStatus(), denied) << "the first failure is kept";
    clearIoStatus();
    EXPECT_FALSE(textAtEnd(file));
    readTextLine(file, line);
    EXPECT_EQ(str(line), "kept") << "nothing was consumed while the failure was pending";
}

// The file is 217 bytes at the open: 11 for the first line, 202 for the second and 4 for "Echo".
// More is added after each read, and a reader that went past the old size would return "Echolist
// b" as its third line.
TEST_F(TextFileTest, ReadingEndsAtTheSizeTheFileHadWhenOpened) {
    // The first line lies within the first buffer, the second across its edge, the last one
    // has no line end yet when the file is opened.
    const std::string y200(200, 'y');
    testenv::writeFile(host("grows.cfg"), "LogFile a\r\n" + y200 + "\r\nEcho");
    ASSERT_TRUE(openTextForRead(file, dos("grows.cfg")));
    std::vector<std::string> got;
    // The limit of 10 lines is there for the failing case: the file grows in each round, so a
    // reader that followed it would never reach the end.
    while (!textAtEnd(file) && got.size() < 10) {
        ShortText line;
        readTextLine(file, line);
        got.push_back(str(line));
        // Another process goes on writing behind what the reader has seen.
        appendTo(host("grows.cfg"), "list b\r\nLogFile c\r\n");
    }
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(got, (std::vector<std::string>{"LogFile a", y200, "Echo"}));
    EXPECT_TRUE(textAtEnd(file));
}

}  // namespace
