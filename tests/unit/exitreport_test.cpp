// ExitReport: the class and message table, and the handler's console lines, error file and
// place in the chain, seen through whole process ends. The error file goes to a drive mapped
// onto a temporary directory. Runs on the w32 services over the host kernel32 stand-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "exitreport/exitreport.h"
#include "log/console.h"
#include "runtime/runerror.h"
#include "support/testenv.h"

namespace {

TEST(ExitReportTest, ClassesAndMessages) {
    struct Case {
        int32_t number;
        const char* prefix;  // null: outside the four classes
        const char* message;
    } cases[] = {
        {-1, nullptr, nullptr},
        {0, nullptr, nullptr},
        {1, "DOS ERROR: ", "Invalid function number."},
        {2, "DOS ERROR: ", "File not found."},
        {6, "DOS ERROR: ", "Invalid file handle."},
        {7, "DOS ERROR: ", "Unknown Error."},
        {9, "DOS ERROR: ", "Unknown Error."},
        {11, "DOS ERROR: ", "Unknown Error."},
        {12, "DOS ERROR: ", "Invalid file access code."},
        {13, "DOS ERROR: ", "Unknown Error."},
        {14, "DOS ERROR: ", "Unknown Error."},
        {18, "DOS ERROR: ", "No more files."},
        {19, nullptr, nullptr},
        {99, nullptr, nullptr},
        {100, "I/O ERROR: ", "Disk read error."},
        {106, "I/O ERROR: ", "Invalid numeric format."},
        {107, nullptr, nullptr},
        {149, nullptr, nullptr},
        {150, "CRITICAL ERROR: ", "Disk is write-protected."},
        {155, "CRITICAL ERROR: ", "Bad drive request structure length."},
        {162, "CRITICAL ERROR: ", "Hardware failure."},
        {163, nullptr, nullptr},
        {199, nullptr, nullptr},
        {200, "CRITICAL ERROR: ", "Division by zero."},
        {203, "CRITICAL ERROR: ", "Heap overflow error."},
        {213, "CRITICAL ERROR: ", "Collection index out of range."},
        {214, "CRITICAL ERROR: ", "Collection overflow error."},
        {216, "CRITICAL ERROR: ", "General Protection fault."},
        {217, nullptr, nullptr},
        {255, nullptr, nullptr},
        {1234, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* prefix = "untouched";
        const char* message = "untouched";
        const bool inClass = ExitReport::classify(c.number, prefix, message);
        EXPECT_EQ(inClass, c.prefix != nullptr) << "error " << c.number;
        if (inClass && c.prefix != nullptr) {
            EXPECT_STREQ(prefix, c.prefix) << "error " << c.number;
            EXPECT_STREQ(message, c.message) << "error " << c.number;
        }
    }
}

// The program seems to run from drive T:, which is mapped onto a temporary directory.
class ExitReportDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("VELKOR_DRIVES");
        savedDrives = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv("VELKOR_DRIVES", ("T=" + drive.path()).c_str(), 1);
    }
    void TearDown() override {
        if (savedDrives)
            setenv("VELKOR_DRIVES", savedDrives->c_str(), 1);
        else
            unsetenv("VELKOR_DRIVES");
    }

    std::string errorFile() const { return drive / "_error!_.dp$"; }
    std::string output() const { return drive / "stdout.bin"; }

    testenv::TempDir drive{"vk-drive-"};
    std::optional<std::string> savedDrives;
};

// Run in the child: standard output into a file, a handler before the report that marks its
// turn on standard error, then the report installed as the program does at start-up.
void redirectStdout(const std::string& file) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
}

rt::ExitHandler handlerBeforeReport = nullptr;
void earlierHandler() {
    fputs("earlier handler;", stderr);
    fflush(stderr);
    rt::setExitHandler(handlerBeforeReport);
}

void startLikeTheProgram(const std::string& stdoutFile, const char* programPath) {
    redirectStdout(stdoutFile);
    ExitReport::setProgramPathForTesting(programPath);
    handlerBeforeReport = rt::exitHandler();
    rt::setExitHandler(earlierHandler);
    ExitReport::install();
}

// DD Mon YY HH:MM:SS
bool isDateTimeText(const std::string& t) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    auto digit = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(t[at])) != 0; };
    auto digits = [&](size_t at) { return digit(at) && digit(at + 1); };
    if (t.size() != 18 || !digits(0) || !digits(7) || !digits(10) || !digits(13) || !digits(16)) return false;
    const size_t month = months.find(t.substr(3, 3));
    return t[2] == ' ' && month != std::string::npos && month % 3 == 0 && t[6] == ' ' && t[9] == ' ' &&
           t[12] == ':' && t[15] == ':';
}

// The file as expected, with the date of the separator line checked apart.
void expectErrorFile(const std::string& got, const std::string& before, const std::string& after) {
    const std::string opening = "----- ";
    ASSERT_GE(got.size(), before.size() + opening.size() + 18 + 6) << "file: " << got;
    EXPECT_EQ(got.substr(0, before.size() + opening.size()), before + opening);
    const std::string date = got.substr(before.size() + opening.size(), 18);
    EXPECT_TRUE(isDateTimeText(date)) << "date and time: '" << date << "'";
    EXPECT_EQ(got.substr(before.size() + opening.size() + 18), " -----\r\n" + after);
}

struct ReportCase {
    int32_t number;
    uint32_t address;
    std::string line1;
    std::string line2;     // empty: outside the classes
    std::string fallback;  // the language support layer's own line, on standard error
};

const ReportCase reportCases[] = {
    {2, 0x0040213A, "Error number 002 at 0040213A", "DOS ERROR: File not found.", ""},
    {9, 0x00000001, "Error number 009 at 00000001", "DOS ERROR: Unknown Error.", ""},
    {103, 0xFFFFFFFF, "Error number 103 at FFFFFFFF", "I/O ERROR: File not open.", ""},
    {162, 0x00020C4A, "Error number 162 at 00020C4A", "CRITICAL ERROR: Hardware failure.", ""},
    {213, 0x12345678, "Error number 213 at 12345678", "CRITICAL ERROR: Collection index out of range.", ""},
    {217, 0x0040213A, "Error number 217 at 0040213A", "", "Runtime error 217 at 0040213A TID=1.\r\n"},
    {1234, 0x00ABCDEF, "Error number 1234 at 00ABCDEF", "", "Runtime error 1234 at 00ABCDEF TID=1.\r\n"},
};

TEST_F(ExitReportDeathTest, ReportsOnTheConsoleAndInTheErrorFile) {
    for (const ReportCase& c : reportCases) {
        SCOPED_TRACE("error " + std::to_string(c.number));
        std::remove(errorFile().c_str());
        EXPECT_EXIT(
            {
                startLikeTheProgram(output(), "T:\\BIN\\VELKOR-W32.EXE");
                rt::runErrorAt(c.number, c.address, 0);
            },
            ::testing::ExitedWithCode(c.number & 0xFF), ::testing::Eq("earlier handler;" + c.fallback));
        std::string stdoutExpected = c.line1 + "\r\n";
        std::string fileExpected = c.line1 + "\r\n";
        if (!c.line2.empty()) {
            stdoutExpected += c.line2 + "\r\n\r\nError info was also copied into file T:\\_error!_.dp$\r\n";
            fileExpected += c.line2 + "\r\n-----\r\n";
        }
        EXPECT_EQ(testenv::readFile(output()), stdoutExpected);
        expectErrorFile(testenv::readFile(errorFile()), "", fileExpected);
    }
}

TEST_F(ExitReportDeathTest, AppendsAfterOldReportsAndCutsAFinalCtrlZ) {
    const std::string old = "----- 07 Nov 00 16:28:55 -----\r\nError number 203 at 0040213A\r\n"
                            "CRITICAL ERROR: Heap overflow error.\r\n-----\r\n";
    testenv::writeFile(errorFile(), old + '\x1A');
    EXPECT_EXIT(
        {
            startLikeTheProgram(output(), "t:\\velkor-w32.exe");
            rt::runErrorAt(203, 0x0040213A, 0);
        },
        ::testing::ExitedWithCode(203), ::testing::Eq("earlier handler;"));
    expectErrorFile(testenv::readFile(errorFile()), old,
                    "Error number 203 at 0040213A\r\nCRITICAL ERROR: Heap overflow error.\r\n-----\r\n");
    EXPECT_EQ(testenv::readFile(output()),
              "Error number 203 at 0040213A\r\nCRITICAL ERROR: Heap overflow error.\r\n\r\n"
              "Error info was also copied into file t:\\_error!_.dp$\r\n");
}

TEST_F(ExitReportDeathTest, WithoutAnErrorFileTheClosingMessageIsLeftOut) {
    struct Case {
        const char* programPath;
        const char* errorFileName;
    } cases[] = {
        {"Q:\\BIN\\VELKOR-W32.EXE", "Q:\\_error!_.dp$"},  // drive not mapped
        {"", ":\\_error!_.dp$"},                         // no program path at all
        {"\\\\server\\share\\v.exe", "\\:\\_error!_.dp$"},  // not a drive letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programPath);
        EXPECT_EXIT(
            {
                startLikeTheProgram(output(), c.programPath);
                rt::runErrorAt(2, 0x0040213A, 0);
            },
            ::testing::ExitedWithCode(2), ::testing::Eq("earlier handler;"));
        EXPECT_EQ(testenv::readFile(output()), std::string("Error number 002 at 0040213A\r\n") +
                                                   "Warning: Unable to create " + c.errorFileName +
                                                   "\r\nDOS ERROR: File not found.\r\n");
    }
    EXPECT_FALSE(testenv::exists(errorFile()));
}

TEST_F(ExitReportDeathTest, AFailedWriteIsReportedTwiceAndTheReportGoesOn) {
    if (!testenv::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    ASSERT_EQ(symlink("/dev/full", errorFile().c_str()), 0);
    EXPECT_EXIT(
        {
            startLikeTheProgram(output(), "T:\\velkor-w32.exe");
            rt::runErrorAt(5, 0x0040213A, 0);
        },
        ::testing::ExitedWithCode(5), ::testing::Eq("earlier handler;"));
    EXPECT_EQ(testenv::readFile(output()),
              "Error number 005 at 0040213A\r\n"
              "Warning: Unable to write to T:\\_error!_.dp$\r\n"
              "DOS ERROR: File access denied.\r\n"
              "Warning: Unable to write to T:\\_error!_.dp$\r\n"
              "\r\nError info was also copied into file T:\\_error!_.dp$\r\n");
}

TEST_F(ExitReportDeathTest, ControlledStopsLeaveItSilent) {
    const std::string old = "kept as it was\x1A";
    testenv::writeFile(errorFile(), old);
    EXPECT_EXIT(
        {
            startLikeTheProgram(output(), "T:\\velkor-w32.exe");
            rt::halt(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Eq("earlier handler;"));
    EXPECT_EQ(testenv::readFile(output()), "");
    EXPECT_EXIT(
        {
            startLikeTheProgram(output(), "T:\\velkor-w32.exe");
            Console::fatal("unable to make reserve copy");
        },
        ::testing::ExitedWithCode(255), ::testing::Eq("earlier handler;"));
    EXPECT_EQ(testenv::readFile(output()), "Fatal: unable to make reserve copy\r\n\r\n");
    EXPECT_EQ(testenv::readFile(errorFile()), old);
}

}  // namespace
