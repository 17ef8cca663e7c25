// Console: the exact bytes of each line on standard output, and the two stops with their exit
// codes (death tests that redirect standard output to a file, read back in the parent).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "files/files.h"
#include "support/stdoutfile.h"
#include "support/testenv.h"

namespace {

// Compares the bytes Console sends to standard output with the expected ones by pointing the
// stream at a file and reading that back. Calls that return run in this process under
// StdoutToFile; the stops end the process, so each runs in the child of a death test, which
// redirects for good, while the parent checks the exit code and then the file. The file lies in
// the parent's temporary directory and so outlives the child.
ShortText txt(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

// Console bytes, exactly.
TEST(ConsoleTest, LinesAreRawBytesEndedByCrLf) {
    testenv::TempDir dir;
    const std::string path = dir / "stdout.txt";
    // The length is given because the text holds a zero byte, where a plain literal would end.
    const std::string high = std::string("\x80\xAE\xFF\0\x1A", 5);
    const std::string t255(255, 'd');
    const std::string t300(300, 'w');
    struct Row {
        const char* what;
        std::function<void()> action;
        std::string expected;
    };
    // The 300-character warning is cut so that prefix and text make 255: the prefix with its blank
    // takes 9, which leaves 246. The line end comes on top.
    const std::vector<Row> rows = {
        {"writeLine('')", [] { Console::writeLine(""); }, "\r\n"},
        {"writeLine(text)", [] { Console::writeLine("  starting"); }, "  starting\r\n"},
        {"writeLine(8-bit)", [&] { Console::writeLine(txt(high)); }, high + "\r\n"},
        {"writeLine(255)", [&] { Console::writeLine(txt(t255)); }, t255 + "\r\n"},
        {"warning('')", [] { Console::warning(""); }, "Warning: \r\n"},
        {"warning(text)", [] { Console::warning("x"); }, "Warning: x\r\n"},
        {"warning(300)", [&] { Console::warning(txt(t300)); }, "Warning: " + std::string(246, 'w') + "\r\n"},
        {"writeLine with an I/O failure pending",
         [] {
             setIoStatus(platform::Status{platform::Failure::accessDenied, 5});
             Console::writeLine("shown anyway");
             clearIoStatus();
         },
         "shown anyway\r\n"},
    };
    for (const Row& r : rows) {
        {
            // Its scope closes before the file is read, so standard output is back in place for
            // gtest's own messages.
            testenv::StdoutToFile redirect(path);
            r.action();
        }
        EXPECT_EQ(testenv::printable(testenv::readFile(path)), testenv::printable(r.expected)) << r.what;
    }
}

struct ConsoleStopCase {
    const char* name;
    std::function<void()> stop;
    int code;
    std::string expected;
};

// gtest finds this by argument type and prints the case name; without it a failure would show the
// struct's raw bytes.
void PrintTo(const ConsoleStopCase& c, std::ostream* os) { *os << c.name; }

class ConsoleStopTest : public ::testing::TestWithParam<ConsoleStopCase> {};

TEST_P(ConsoleStopTest, WritesThenEndsWithItsCode) {
    testenv::TempDir dir;
    const std::string path = dir / "stdout.txt";
    const ConsoleStopCase& c = GetParam();
    EXPECT_EXIT(
        {
            testenv::stdoutToFileForGood(path);
            c.stop();
        },
        ::testing::ExitedWithCode(c.code), "");
    EXPECT_EQ(testenv::printable(testenv::readFile(path)), testenv::printable(c.expected));
}

// Each stop writes an empty line after its text. The prefix of fatal takes 7 of 255 characters, so
// 248 of the 300 remain. Code 0 ends the process too.
INSTANTIATE_TEST_SUITE_P(
    Stops, ConsoleStopTest,
    ::testing::Values(
        ConsoleStopCase{"Fatal", [] { Console::fatal("unable to make reserve copy"); }, 255,
                        "Fatal: unable to make reserve copy\r\n\r\n"},
        ConsoleStopCase{"FatalCut", [] { Console::fatal(txt(std::string(300, 'f'))); }, 255,
                        "Fatal: " + std::string(248, 'f') + "\r\n\r\n"},
        ConsoleStopCase{"CodeOne", [] { Console::failWithCode("2 error(s) were found in Z:\\Velkor.cfg", 1); },
                        1, "2 error(s) were found in Z:\\Velkor.cfg\r\n\r\n"},
        ConsoleStopCase{"CodeZero", [] { Console::failWithCode("done", 0); }, 0, "done\r\n\r\n"},
        ConsoleStopCase{"EmptyText", [] { Console::failWithCode("", 7); }, 7, "\r\n\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
