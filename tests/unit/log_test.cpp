// Log-file lines and their console echo, flush modes and the stop (death tests that redirect
// standard output to a file, read back in the parent).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "files/files.h"
#include "log/logger.h"
#include "runtime/memory.h"
#include "support/stdoutfile.h"
#include "support/status.h"
#include "support/testenv.h"

namespace {

// A failure left pending by some earlier operation.
constexpr platform::Status denied{platform::Failure::accessDenied, 5};

// The cast narrows size_t to the 32-bit length the constructor is given. The length is passed
// along, so the text is not measured by a search for a NUL.
ShortText txt(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

constexpr const char* dateMask = "DD Mon YY HH:MM:SS";

// "DD Mon YY HH:MM:SS" with a month from Jan to Dec and a time of the 24-hour clock.
bool isDateTime(const std::string& t) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Both characters are tested before std::stoi runs, so it gets two digits and cannot throw.
    // The caller must have checked the length first, because t[at + 1] is read without a bounds
    // test.
    auto digits = [&](size_t at, int highest) {
        return std::isdigit(static_cast<unsigned char>(t[at])) && std::isdigit(static_cast<unsigned char>(t[at + 1])) &&
               std::stoi(t.substr(at, 2)) <= highest;
    };
    // The length comes first: every index and substr below relies on there being exactly 18
    // characters.
    if (t.size() != 18 || t[2] != ' ' || t[6] != ' ' || t[9] != ' ' || t[12] != ':' || t[15] != ':') return false;
    const size_t month = months.find(t.substr(3, 3));
    // A match must start on a multiple of 3: "Feb" is found at 3, while "anF" is found at 1 and
    // refused. The test for npos is needed as well, since npos is 2^64 - 1 (or 2^32 - 1) and
    // itself divisible by 3.
    return month != std::string::npos && month % 3 == 0 && digits(0, 31) && digits(7, 99) && digits(10, 23) &&
           digits(13, 59) && digits(16, 59);
}

// Replaces the date and time of every file line with dateMask once it has the right shape;
// a line whose date is malformed keeps it, so the comparison shows it.
std::string maskDates(const std::string& content) {
    std::string out;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find("\r\n", start);
        // A last line without CR LF runs to the end of the content; start then lands past the end
        // and the loop stops.
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        // Index 0 holds the mark, 1 a space, 2 to 19 the date and 20 a space. The size test guards
        // line[20], and lets empty lines and older text through unchanged.
        if (line.size() >= 21 && line[1] == ' ' && line[20] == ' ' && isDateTime(line.substr(2, 18)))
            line.replace(2, 18, dateMask);
        out += line;
        // CR LF is put back only where one was found, so a missing final line end still shows in a
        // comparison.
        if (end < content.size()) out += "\r\n";
        start = end + 2;
    }
    return out;
}

// A file line as it should read with its date masked.
std::string fileLine(char mark, const std::string& tag, const std::string& rest) {
    // The layout is mark, space, date, space, tag, space, text. An empty tag therefore leaves two
    // spaces in a row.
    return std::string(1, mark) + " " + dateMask + " " + tag + " " + rest + "\r\n";
}

// Gives each test its own directory and names the same log twice: by host path for the test's own
// reading and writing, by DOS path for Logger::open. Contents are compared with dates masked,
// since the time of a run is not known beforehand.
class LoggerTest : public ::testing::Test {
protected:
    std::string hostLog() const { return dir / "velkor.log"; }
    ShortText dosLog() const { return txt(testenv::dosPath(hostLog())); }
    std::string logContent() const { return maskDates(testenv::readFile(hostLog())); }
    std::string out() const { return testenv::readFile(dir / "stdout.txt"); }

    // Runs the action with standard output going to stdout.txt; gives back what it wrote.
    std::string console(const std::function<void()>& action) const {
        {
            // The inner block ends the redirection before out() reads the file.
            testenv::StdoutToFile redirect(dir / "stdout.txt");
            action();
        }
        return out();
    }

    testenv::TempDir dir;
};

TEST_F(LoggerTest, WithoutAFileOnlyTheConsoleHearsIt) {
    // Without a name, open still returns a usable logger, which has no file behind it.
    Logger* log = Logger::open("", "", 0);
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->hasFile());
    const std::string shown = console([&] {
        log->write("  starting", '>');
        log->writeFileOnly("never shown", 'i');
        log->warning("careful");
    });
    // The mark '>' belongs to the file line only, and writeFileOnly leaves no trace on the
    // console.
    EXPECT_EQ(testenv::printable(shown), testenv::printable("  starting\r\nWarning: careful\r\n"));
    Logger::close(log);
    // close takes the pointer by reference and sets it to null.
    EXPECT_EQ(log, nullptr);
}

TEST_F(LoggerTest, AnExistingLogIsContinuedWithAnEmptyLineAndFlushedLines) {
    testenv::writeFile(hostLog(), "old line\r\n");
    Logger* log = Logger::open(dosLog(), "K.T.", 1);
    ASSERT_TRUE(log->hasFile());
    const std::string shown = console([&] {
        log->writeFileOnly("Velkor [W32] ver 0.3 started:", '>');
        log->write("  making reserve copy", '%');
        log->warning("bad line");
    });
    // Flush mode 1: every line is in the file before close.
    const std::string expected = "old line\r\n\r\n" + fileLine('>', "K.T.", "Velkor [W32] ver 0.3 started:") +
                                 fileLine('%', "K.T.", "  making reserve copy") +
                                 fileLine('?', "K.T.", "Warning: bad line");
    EXPECT_EQ(testenv::printable(logContent()), testenv::printable(expected));
    EXPECT_EQ(testenv::printable(shown), testenv::printable("  making reserve copy\r\nWarning: bad line\r\n"));
    Logger::close(log);
    EXPECT_EQ(log, nullptr);
    // Reading again after close shows that it neither repeats nor adds a line.
    EXPECT_EQ(testenv::printable(logContent()), testenv::printable(expected));
}

TEST_F(LoggerTest, OnlyFlushModeOneFlushesEachLine) {
    struct Row {
        uint8_t mode;
        bool flushedAtOnce;
    };
    // Mode 2 is here to show that only the value 1 flushes at once, not just any value other than
    // 0.
    for (const Row r : {Row{1, true}, Row{0, false}, Row{2, false}}) {
        SCOPED_TRACE("flush mode " + std::to_string(r.mode));
        ::unlink(hostLog().c_str());
        Logger* log = Logger::open(dosLog(), "K.T.", r.mode);
        ASSERT_TRUE(log->hasFile());
        console([&] { log->write("one", 'i'); });
        // The file was just removed, yet the empty line still comes first: open writes it to a new
        // log too.
        const std::string whole = "\r\n" + fileLine('i', "K.T.", "one");
        // In the buffered modes even that empty first line is held back, so the file reads as
        // empty until close.
        EXPECT_EQ(testenv::printable(logContent()), testenv::printable(r.flushedAtOnce ? whole : ""));
        Logger::close(log);
        EXPECT_EQ(testenv::printable(logContent()), testenv::printable(whole)) << "after close";
    }
}

TEST_F(LoggerTest, LongLinesAreCutAt255AndKeepTheirLineEnd) {
    const std::string text(255, 'x');
    Logger* log = Logger::open(dosLog(), "K.T.", 1);
    const std::string shown = console([&] {
        log->write(txt(text), 'i');
        log->warning(txt(text));
    });
    Logger::close(log);
    const std::string written = logContent();
    // "i " + date + " K.T. " takes 26 characters, "? ... Warning: " 35.
    const std::string expected = "\r\n" + fileLine('i', "K.T.", text.substr(0, 255 - 26)) +
                                 fileLine('?', "K.T.", "Warning: " + text.substr(0, 255 - 35));
    EXPECT_EQ(testenv::printable(written), testenv::printable(expected));
    EXPECT_EQ(testenv::printable(shown),
              testenv::printable(text + "\r\n" + "Warning: " + text.substr(0, 246) + "\r\n"));
}

TEST_F(LoggerTest, AnEmptyTagLeavesTwoSpacesBeforeTheText) {
    Logger* log = Logger::open(dosLog(), "", 1);
    console([&] { log->write("text", '>'); });
    Logger::close(log);
    const std::string raw = testenv::readFile(hostLog());
    // CR LF of the empty line takes 2 characters; mark, space and date take 20. ASSERT is used
    // because substr(22) throws if the content is shorter.
    ASSERT_GE(raw.size(), 2u + 20u);
    EXPECT_EQ(testenv::printable(raw.substr(22)), testenv::printable("  text\r\n"));
    EXPECT_EQ(testenv::printable(logContent()), testenv::printable(std::string("\r\n> ") + dateMask + "  text\r\n"));
}

TEST_F(LoggerTest, AMissingDirectoryGivesOneWarningAndConsoleOnly) {
    const std::string missing = testenv::dosPath(dir / "nodir") + "\\velkor.log";
    // Declared outside the lambda because open itself must run under the redirection for its
    // warning to be caught, while the checks below still need the pointer.
    Logger* log = nullptr;
    const std::string shown = console([&] {
        log = Logger::open(txt(missing), "K.T.", 1);
        log->write("still shown", 'i');
        log->writeFileOnly("nowhere", 'i');
    });
    EXPECT_FALSE(log->hasFile());
    // The warning quotes the name as it was passed in. The file-only line is dropped without a
    // second warning.
    EXPECT_EQ(testenv::printable(shown),
              testenv::printable("Warning: Unable to create file \"" + missing + "\"\r\nstill shown\r\n"));
    EXPECT_FALSE(testenv::exists(dir / "nodir"));
    Logger::close(log);
}

TEST_F(LoggerTest, APendingFailureElsewhereNeitherSwallowsALineNorIsLost) {
    Logger* log = Logger::open(dosLog(), "K.T.", 1);
    clearIoStatus();
    setIoStatus(denied);
    console([&] { log->write("after a failure", 'i'); });
    // The write has to work despite the pending status and then leave exactly that status behind.
    EXPECT_EQ(ioStatus(), denied) << "the pending status of someone else's file work was changed";
    clearIoStatus();
    Logger::close(log);
    EXPECT_EQ(testenv::printable(logContent()),
              testenv::printable("\r\n" + fileLine('i', "K.T.", "after a failure")));
}

// Z:\dev\full opens and refuses every write, as a full disk does.
constexpr const char* fullDeviceName = "Z:\\dev\\full";
const std::string unableToWrite = "Warning: Unable to write to file \"Z:\\dev\\full\"\r\n";

TEST_F(LoggerTest, AFailedWriteIsSaidOnceWhenItHappens) {
    struct Row {
        uint8_t mode;
        std::string console;
    };
    // Flush mode 1 fails at the first line; otherwise these short lines wait in the buffer
    // until the close.
    const Row rows[] = {
        {1, unableToWrite + "copy\r\nWarning: bad\r\n"},
        {0, "copy\r\nWarning: bad\r\n" + unableToWrite},
    };
    // In mode 1 the failing line is the file-only one, so the warning precedes "copy". In mode 0
    // both console lines are out before close empties the buffer and fails.
    for (const Row& r : rows) {
        SCOPED_TRACE("flush mode " + std::to_string(r.mode));
        const std::string shown = console([&] {
            Logger* log = Logger::open(fullDeviceName, "K.T.", r.mode);
            // Opening succeeds even here; only writing fails. Inside the lambda ASSERT leaves just
            // the lambda, so the comparison below still runs.
            ASSERT_TRUE(log->hasFile());
            log->writeFileOnly("started", '>');
            EXPECT_TRUE(ioStatusOk()) << "the log's failure was left to someone else";
            setIoStatus(denied);
            log->write("copy", '%');
            EXPECT_EQ(ioStatus(), denied) << "the pending status of someone else's file work was changed";
            // Removes the status planted above, so the check after close sees only what the logger
            // leaves.
            clearIoStatus();
            log->warning("bad");
            Logger::close(log);
            EXPECT_TRUE(ioStatusOk());
        });
        EXPECT_EQ(testenv::printable(shown), testenv::printable(r.console));
    }
}

TEST_F(LoggerTest, CloseGivesBackEverythingOpenTook) {
    // Taken before open, so that whatever open and the write allocate must be returned by close
    // for the counts to match.
    const uint32_t before = mem::bytesInUse();
    Logger* log = Logger::open(dosLog(), "K.T.", 1);
    console([&] { log->write("x", 'i'); });
    Logger::close(log);
    EXPECT_EQ(mem::bytesInUse(), before);
}

// The stops end the process; the child writes standard output to a file the parent reads.
enum class LogAt : uint8_t { none, file, fullDevice };

struct StopCase {
    const char* name;
    LogAt log;
    std::string console;
    std::string fileLine;  // empty without a file
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class LoggerStopTest : public LoggerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LoggerStopTest, WritesClosesAndEnds) {
    const StopCase& c = GetParam();
    const std::string stdoutPath = dir / "stdout.txt";
    // LogAt::none yields a default ShortText, the case of a logger without a file.
    const ShortText name = c.log == LogAt::file ? dosLog() : c.log == LogAt::fullDevice ? fullDeviceName : ShortText();
    // The statement runs in a child process, so its results reach the parent only through the exit
    // code and the two files checked below. The empty pattern accepts any standard error output.
    // If fatal returned, the test would fail.
    EXPECT_EXIT(
        {
            testenv::stdoutToFileForGood(stdoutPath);
            // Flush mode 0: only the close at the stop can bring the line into the file.
            Logger* log = Logger::open(name, "K.T.", 0);
            log->fatal("unable to make reserve copy");
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(testenv::printable(out()), testenv::printable(c.console));
    if (c.log == LogAt::file)
        EXPECT_EQ(testenv::printable(logContent()), testenv::printable("\r\n" + c.fileLine));
    else
        EXPECT_FALSE(testenv::exists(hostLog()));
}

// The console texts end in an extra empty line that the file line lacks. The last argument turns
// each case's name into the test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Stops, LoggerStopTest,
    ::testing::Values(
        StopCase{"FatalWithFile", LogAt::file, "Fatal: unable to make reserve copy\r\n\r\n",
                 fileLine('!', "K.T.", "Fatal: unable to make reserve copy")},
        StopCase{"FatalWithoutFile", LogAt::none, "Fatal: unable to make reserve copy\r\n\r\n", ""},
        // The fatal line is the first to fail: the warning comes before it.
        StopCase{"FatalOnAFullDevice", LogAt::fullDevice,
                 unableToWrite + "Fatal: unable to make reserve copy\r\n\r\n", ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
