// The two line readers: readLine over a BufferedFile (echolist rules) and readTextLine over a
// TextFile (settings-file rules), each driven by one table of byte strings and the lines they
// give; and the scan's reading of an echolist that grows while it is read. Runs on the w32
// services over the host kernel32 stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fastecho/fastechoconfig.h"
#include "files/files.h"
#include "files/textfile.h"
#include "log/logger.h"
#include "platform/host/hostfs.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "support/status.h"
#include "support/areas.h"
#include "support/testenv.h"
#include "text/text.h"
#include "update/linereader.h"
#include "update/scan.h"

namespace {

using Lines = std::vector<std::string>;

ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }

std::string show(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += "[" + testenv::printable(l) + "]";
    return s;
}

struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
};

// Lines the way readLine gives them, or, inPlace, the way the scan reads: where they stand in
// the buffer while BufferedLines has them there, else through readLine (counted), behind which
// a new BufferedLines takes the refilled buffer.
struct LineSource {
    explicit LineSource(BufferedFile* from) : file(from), lines(from) {}
    std::string next(bool inPlace) {
        const char* chars = nullptr;
        uint32_t length = 0;
        if (inPlace && lines.take(chars, length)) return std::string(chars, length);
        ShortText line = "left over";
        readLine(file, line);
        ++readLines;
        lines = BufferedLines(file);
        return str(line);
    }
    BufferedFile* file;
    BufferedLines lines;
    uint32_t readLines = 0;
};

const std::string x300(300, 'x');
const std::string x255(255, 'x');

TEST(ReadLine, EcholistLineRules) {
    const Case cases[] = {
        {"all four line ends", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
        {"LF CR is one line end", "A\n\rB", {"A", "B"}},
        {"CR CR is two", "A\r\rB", {"A", "", "B"}},
        {"LF LF is two", "A\n\nB", {"A", "", "B"}},
        {"CR LF CR LF is two", "A\r\n\r\nB", {"A", "", "B"}},
        {"LF CR LF CR is two", "\n\r\n\r", {"", ""}},
        {"empty file", "", {}},
        {"final CR LF gives no empty line", "A\r\n", {"A"}},
        {"final LF", "A\n", {"A"}},
        {"final CR", "A\r", {"A"}},
        {"final LF CR", "A\n\r", {"A"}},
        {"last line without line end", "A\r\nB", {"A", "B"}},
        {"only a line end", "\r\n", {""}},
        {"300 characters are cut at 255", x300 + "\r\nB", {x255, "B"}},
        {"255 characters stay whole", x255 + "\nB", {x255, "B"}},
        {"Ctrl-Z, tab and NUL are characters", std::string("A\x1A\tB\0C\r\nD", 9), {std::string("A\x1A\tB\0C", 6), "D"}},
    };
    testenv::TempDir temp;
    const std::string path = temp / "echolist.txt";
    // The small buffers put every line end on a buffer boundary somewhere.
    for (const bool inPlace : {false, true})
    for (const uint32_t bufferSize : {1u, 2u, 3u, 16384u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", buffer of " + std::to_string(bufferSize) +
                         (inPlace ? ", in place" : ""));
            testenv::writeFile(path, c.bytes);
            BufferedFile* file = mem::create<BufferedFile>(st(testenv::dosPath(path)),
                                                           platform::thisBuild().echolistMode, bufferSize);
            ASSERT_FALSE(file->failed());
            Lines got;
            LineSource source(file);
            while (!atEndOfFile(file) && got.size() <= c.lines.size()) got.push_back(source.next(inPlace));
            EXPECT_EQ(show(got), show(c.lines));
            // In a buffer that holds the file, only the first line (which fills it) and the last
            // can want readLine.
            if (inPlace && bufferSize == 16384u) {
                EXPECT_LE(source.readLines, 2u);
            }
            file->resetStatus();
            EXPECT_EQ(file->position(), int32_t(c.bytes.size())) << "at the end of the file";
            mem::destroy(file);
        }
    }
}

// Line ends at every place within the eight-, sixteen- and 64-byte steps of the searches, behind
// other bytes below 14 that the steps mark too, with every kind of line end. (Empty lines are
// left to the table above: there two ends in a row can make one pair.)
TEST(ReadLine, LineEndsAtEveryPlaceOfTheWideSteps) {
    const std::string ends[] = {"\r\n", "\n", "\r", "\n\r"};
    const char others[] = {'\t', '\0', '\x0B', '\x0C', '\x0D' + 1, '\x7F', '\x8D', 'q'};
    std::string bytes;
    Lines expected;
    for (uint32_t length = 1; length <= 70; ++length) {
        for (uint32_t k = 0; k < 4; ++k) {
            std::string line;
            for (uint32_t i = 0; i < length; ++i) line += others[(i * 5 + length + k) % 8];
            expected.push_back(line);
            bytes += line + ends[k];
        }
    }
    testenv::TempDir temp;
    const std::string path = temp / "echolist.txt";
    testenv::writeFile(path, bytes);
    for (const bool inPlace : {false, true})
    for (const uint32_t bufferSize : {37u, 16384u}) {
        SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + (inPlace ? ", in place" : ""));
        BufferedFile file(st(testenv::dosPath(path)), platform::thisBuild().echolistMode, bufferSize);
        Lines got;
        LineSource source(&file);
        while (!atEndOfFile(&file) && got.size() <= expected.size()) got.push_back(source.next(inPlace));
        EXPECT_EQ(show(got), show(expected));
        if (inPlace && bufferSize == 16384u) {
            EXPECT_LE(source.readLines, 2u);
        }
    }
}

TEST(ReadLine, LastLineWithoutLineEndLeavesStatusZeroAtTheEnd) {
    testenv::TempDir temp;
    testenv::writeFile(temp / "e.txt", "A\r\nlast");
    BufferedFile file(st(testenv::dosPath(temp / "e.txt")), platform::thisBuild().echolistMode, 16384);
    ShortText line;
    readLine(&file, line);
    readLine(&file, line);
    EXPECT_EQ(str(line), "last");
    EXPECT_FALSE(file.failed());
    EXPECT_EQ(file.position(), 7);
    EXPECT_TRUE(atEndOfFile(&file));
}

// A read that fails ends the line as the end of the file does, but it is kept: the file stays
// failed with the platform's status, where the end leaves it clear and the reader at the end.
TEST(ReadLine, AReadErrorIsKeptWhereTheEndIsNot) {
    struct Disarm {
        ~Disarm() { hostfs::clearFailures(); }
    } disarm;
    testenv::TempDir temp;
    testenv::writeFile(temp / "e.txt", "first\r\nsecond\r\n");
    hostfs::failCall(hostfs::Call::read, 2, hostfs::Outcome::failure, "e.txt");
    BufferedFile file(st(testenv::dosPath(temp / "e.txt")), platform::thisBuild().echolistMode, 4);
    ShortText line;
    readLine(&file, line);
    EXPECT_EQ(str(line), "firs") << "the bytes before the failed read";
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.error().failure, platform::Failure::other) << "the platform's status of the failed read";
    EXPECT_TRUE(atEndOfFile(&file)) << "no more lines are read";
    readLine(&file, line);
    EXPECT_EQ(str(line), "");
    EXPECT_TRUE(file.error().failed()) << "still there for the caller";
}

TEST(ReadLine, NullFile) {
    ShortText line = "unchanged";
    readLine(nullptr, line);
    EXPECT_EQ(str(line), "unchanged");
    EXPECT_TRUE(atEndOfFile(nullptr));
}

// The scan reads the echolist as it stood when it opened it, to the byte: another program that
// goes on writing behind the last line, which has no line end yet, adds nothing to that line
// and no line after it. The writer here is the scan's own observer, told of the unknown tag of
// the first line while the last one, many buffers on, is not read yet.
struct Grower {
    std::string path;
    bool grown = false;
};

void growOnce(void* context, const char*, uint32_t, int32_t) {
    Grower& grower = *static_cast<Grower*>(context);
    if (grower.grown) return;
    grower.grown = true;
    std::ofstream(grower.path, std::ios::binary | std::ios::app) << " grown\r\n,SECOND,Written after the open\r\n";
}

TEST(ReadLine, TheScanEndsAtTheSizeTheEcholistHadWhenOpened) {
    testenv::TempDir temp;
    const std::string path = temp / "echo.lst";
    // Comments fill several buffers of the scan's 256 KiB ahead of the last line.
    std::string bytes = ",UNKNOWN,Told to the observer\r\n";
    while (bytes.size() < 600000) bytes += "; " + std::string(60, 'c') + "\r\n";
    testenv::writeFile(path, bytes + ",FIRST,Last line");

    testenv::Areas made(2);
    for (const char* name : {"FIRST", "SECOND"}) made.add(name);
    const ItemList<AreaEntry>& areas = made.list();
    Logger* log = Logger::open(ShortText(), ShortText(), 0);
    Grower grower{path};
    const ScanObserver observer{growOnce, &grower};
    UpdatePlan* plan = scanEcholist(st(testenv::dosPath(path)), false, false, areas, *log, &observer);
    Logger::close(log);
    ASSERT_NE(plan, nullptr);
    EXPECT_TRUE(grower.grown);
    std::vector<std::string> planned;
    plan->forEach([&](const PlannedWrite& write) {
        planned.push_back(std::to_string(write.areaIndex) + ": " + std::string(write.field, write.textLength()));
    });
    mem::destroy(plan);
    EXPECT_EQ(planned, std::vector<std::string>{"0: Last line"});
}

TEST(ReadTextLine, SettingsLineRules) {
    const std::string y127(127, 'y');
    const Case cases[] = {
        {"CR LF and CR end lines", "A\r\nB\rC", {"A", "B", "C"}},
        {"a lone LF is a character", "A\nB\r\n", {"A\nB"}},
        {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
        {"empty file", "", {}},
        {"final CR LF gives no empty line", "A\r\nB\r\n", {"A", "B"}},
        {"only a line end", "\r\n", {""}},
        {"last line without line end", "A\r\nB", {"A", "B"}},
        {"300 characters are cut at 255", x300 + "\r\nnext", {x255, "next"}},
        {"255 characters stay whole", x255 + "\r\nnext", {x255, "next"}},
        {"an over-long line up to Ctrl-Z", x300 + "\x1A" "after", {x255}},
        {"Ctrl-Z ends the file inside a line", "AB\x1A" "CD\r\nE", {"AB"}},
        {"Ctrl-Z after a line end", "A\r\n\x1A\r\nB", {"A"}},
        {"Ctrl-Z first", "\x1A" "A\r\n", {}},
        {"Ctrl-Z right after CR", "A\r\x1A\nB", {"A"}},
        {"CR and LF on both sides of the buffer edge", y127 + "\r\nB", {y127, "B"}},
        {"tab and NUL are characters", std::string("A\tB\0C\r\n", 7), {std::string("A\tB\0C", 5)}},
    };
    testenv::TempDir temp;
    const std::string path = temp / "Velkor.cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::writeFile(path, c.bytes);
        clearIoStatus();
        TextFile file{};
        ASSERT_TRUE(openTextForRead(file, st(testenv::dosPath(path))));
        Lines got;
        while (!textAtEnd(file) && got.size() <= c.lines.size()) {
            clearIoStatus();
            ShortText line = "left over";
            readTextLine(file, line);
            if (!ioStatusOk()) break;
            got.push_back(str(line));
        }
        EXPECT_TRUE(ioStatusOk()) << "pending I/O status " << ioStatus();
        EXPECT_EQ(show(got), show(c.lines));
        EXPECT_TRUE(textAtEnd(file)) << "stays at the end";
        clearIoStatus();
        closeText(file);
        EXPECT_TRUE(ioStatusOk());
    }
}

}  // namespace
