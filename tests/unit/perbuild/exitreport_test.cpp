// The exit report as each build's program ends: console lines, the error file at the root of
// the program's own drive, the language support layer's line after it, and the controlled
// stops that leave it silent. A small program of this build (tests/helpers) is copied into a
// directory mapped as drive C:, so the platform names C: as the program's drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "buildrow.h"
#include "platform/dpmi/dos.h"
#include "platform/platform.h"
#include "support/testenv.h"

namespace {

using platform::Build;

// Each test has its own mapped drive with its own copy of the program, so an error file left by
// one test cannot reach another.
class ExitReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory has to exist before the program is copied into it.
        testenv::makeDirectories(drive / "BIN");
        testenv::copyFile(VELKOR_EXITREPORT_PROGRAM, program());
    }

    // Runs the copied program to its end as a separate process, with the given words as its
    // arguments and the drive mapping in its environment. The result holds the exit code and both
    // output streams, kept apart because the builds differ in which one they use.
    testenv::Result end(const std::vector<std::string>& how) const {
        testenv::Command command;
        command.argv = {program()};
        command.argv.insert(command.argv.end(), how.begin(), how.end());
        command.environment = {place.environment};
        return testenv::run(command);
    }
    std::string errorFile() const { return place.errorFile; }
    std::string program() const { return drive / "BIN/report"; }

    testenv::TempDir drive{"vk-drive-"};
    // Members are initialized in the order of their declaration, so the directory must stay
    // declared above the mapping that is built from its path.
    testenv::CaseDrive place = testenv::caseDrive(drive.path());
};

// DD Mon YY HH:MM:SS
bool isDateTimeText(const std::string& t) {
    // A valid month starts at a multiple of 3 in this string, which rules out matches across two
    // names such as "nFe".
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    auto digit = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(t[at])) != 0; };
    auto digits = [&](size_t at) { return digit(at) && digit(at + 1); };
    // Tests the shape alone, not the ranges: "99 Jan 00 99:99:99" passes. The size comes first so
    // that the index tests stay inside the text.
    if (t.size() != 18 || !digits(0) || !digits(7) || !digits(10) || !digits(13) || !digits(16)) return false;
    const size_t month = months.find(t.substr(3, 3));
    return t[2] == ' ' && month != std::string::npos && month % 3 == 0 && t[6] == ' ' && t[9] == ' ' &&
           t[12] == ':' && t[15] == ':';
}

// The file as expected, with the date of the separator line checked apart.
void expectErrorFile(const std::string& got, const std::string& before, const std::string& after) {
    const std::string opening = "----- ";
    // Room for the old content, the opening dashes, the 18 characters of the date and the 6 of "
    // -----". A shorter file stops this helper here, before substr could throw, but the calling
    // test goes on.
    ASSERT_GE(got.size(), before.size() + opening.size() + 18 + 6) << "file: " << got;
    EXPECT_EQ(got.substr(0, before.size() + opening.size()), before + opening);
    const std::string date = got.substr(before.size() + opening.size(), 18);
    EXPECT_TRUE(isDateTimeText(date)) << "date and time: '" << date << "'";
    // Compares everything up to the end of the file, so surplus text after the report fails as
    // well.
    EXPECT_EQ(got.substr(before.size() + opening.size() + 18), " -----\r\n" + after);
}

// The language support layer's own line for an error outside the classes: on standard error
// with the thread, or velkor-dpmi's fixed-width one on standard output.
struct FallbackRow {
    Build build;
    bool onStandardError;
    std::string error217, error1234;
};
// The same errors in two notations: 0040213A becomes 0040:213A for velkor-dpmi, and its
// three-digit number field keeps only the end of 1234, which gives 234.
const FallbackRow fallbackRows[] = {
    {Build::w32, true, "Runtime error 217 at 0040213A TID=1.\r\n", "Runtime error 1234 at 00ABCDEF TID=1.\r\n"},
    {Build::os2, true, "Runtime error 217 at 0040213A TID=1.\r\n", "Runtime error 1234 at 00ABCDEF TID=1.\r\n"},
    {Build::dpmi, false, "Runtime error 217 at 0040:213A.\r\n", "Runtime error 234 at 00AB:CDEF.\r\n"},
};

TEST_F(ExitReportTest, ReportsOnTheConsoleAndInTheErrorFile) {
    const FallbackRow& build = perbuild::rowOfThisBuild(fallbackRows);
    // Numbers are padded to at least three digits, so 2 reads 002 while 1234 keeps all four.
    // Number 9 lies inside a class but has no text of its own and gets "Unknown Error."
    const struct {
        int32_t number;
        const char* address;
        std::string line1;
        std::string line2;     // empty: outside the classes
        std::string fallback;  // the language support layer's line, when outside
    } cases[] = {
        {2, "0040213A", "Error number 002 at 0040213A", "DOS ERROR: File not found.", ""},
        {9, "00000001", "Error number 009 at 00000001", "DOS ERROR: Unknown Error.", ""},
        {103, "FFFFFFFF", "Error number 103 at FFFFFFFF", "I/O ERROR: File not open.", ""},
        {162, "00020C4A", "Error number 162 at 00020C4A", "CRITICAL ERROR: Hardware failure.", ""},
        {213, "12345678", "Error number 213 at 12345678", "CRITICAL ERROR: Collection index out of range.", ""},
        {217, "0040213A", "Error number 217 at 0040213A", "", build.error217},
        {1234, "00ABCDEF", "Error number 1234 at 00ABCDEF", "", build.error1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("error " + std::to_string(c.number));
        // Reports are appended, so the previous case's file has to go before this one is compared
        // with an empty beginning.
        unlink(errorFile().c_str());
        const testenv::Result r = end({"error", std::to_string(c.number), c.address});
        // The host passes on only the low eight bits of an exit code: 1234 comes back as 210.
        EXPECT_EQ(r.exitCode, c.number & 0xFF) << r.how();
        std::string stdoutExpected = c.line1 + "\r\n";
        std::string fileExpected = c.line1 + "\r\n";
        // Only an error inside the classes gets a second line, the closing dashes in the file and
        // the message about the copy. For 217 and 1234 the file ends after the first line.
        if (!c.line2.empty()) {
            stdoutExpected += c.line2 + "\r\n\r\nError info was also copied into file C:\\_error!_.dp$\r\n";
            fileExpected += c.line2 + "\r\n-----\r\n";
        }
        EXPECT_EQ(r.out, stdoutExpected + (build.onStandardError ? "" : c.fallback));
        // The handler's text comes before the support layer's line, so the report must still let
        // the earlier handler run. The other tests expect the same text, after the controlled
        // stops too.
        EXPECT_EQ(r.err, "earlier handler;" + (build.onStandardError ? c.fallback : ""));
        expectErrorFile(testenv::readFile(errorFile()), "", fileExpected);
    }
}

TEST_F(ExitReportTest, AppendsAfterOldReportsAndCutsAFinalCtrlZ) {
    const std::string old = "----- 07 Nov 00 16:28:55 -----\r\nError number 203 at 0040213A\r\n"
                            "CRITICAL ERROR: Heap overflow error.\r\n-----\r\n";
    // Ctrl-Z marks the end of a text file under DOS. The new separator has to take its place,
    // since text behind it would be lost to programs that stop reading there.
    testenv::writeFile(errorFile(), old + '\x1A');
    const testenv::Result r = end({"error", "203", "0040213A"});
    EXPECT_EQ(r.exitCode, 203) << r.how();
    EXPECT_EQ(r.err, "earlier handler;");
    expectErrorFile(testenv::readFile(errorFile()), old,
                    "Error number 203 at 0040213A\r\nCRITICAL ERROR: Heap overflow error.\r\n-----\r\n");
    EXPECT_EQ(r.out, "Error number 203 at 0040213A\r\nCRITICAL ERROR: Heap overflow error.\r\n\r\n"
                     "Error info was also copied into file C:\\_error!_.dp$\r\n");
}

// A directory of the error file's name: neither an append nor a create can open it.
TEST_F(ExitReportTest, WithoutAnErrorFileTheClosingMessageIsLeftOut) {
    testenv::makeDirectories(errorFile());
    const testenv::Result r = end({"error", "2", "0040213A"});
    EXPECT_EQ(r.exitCode, 2) << r.how();
    EXPECT_EQ(r.err, "earlier handler;");
    // The first error line is on the console before the file is tried, so the warning falls
    // between the two lines. The empty line ahead of the closing message is left out along with
    // it.
    EXPECT_EQ(r.out, "Error number 002 at 0040213A\r\nWarning: Unable to create C:\\_error!_.dp$\r\n"
                     "DOS ERROR: File not found.\r\n");
    EXPECT_TRUE(testenv::isDirectory(errorFile()));
}

TEST_F(ExitReportTest, AFailedWriteIsReportedTwiceAndTheReportGoesOn) {
    if (!testenv::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    // The link makes the error file open normally and then refuse its data, which separates a
    // failed write from the failed opening tested above.
    ASSERT_EQ(symlink("/dev/full", errorFile().c_str()), 0);
    const testenv::Result r = end({"error", "5", "0040213A"});
    EXPECT_EQ(r.exitCode, 5) << r.how();
    EXPECT_EQ(r.err, "earlier handler;");
    // One warning follows each of the two error lines, so a first failure does not stop the second
    // attempt. The closing message still appears, unlike when the file cannot be opened.
    EXPECT_EQ(r.out, "Error number 005 at 0040213A\r\n"
                     "Warning: Unable to write to C:\\_error!_.dp$\r\n"
                     "DOS ERROR: File access denied.\r\n"
                     "Warning: Unable to write to C:\\_error!_.dp$\r\n"
                     "\r\nError info was also copied into file C:\\_error!_.dp$\r\n");
}

// The address a report shows of a place in velkor-dpmi's code: the segment of 64 KiB, counted
// from 1, and the offset in it. The other builds give flat addresses.
TEST(CodeAddress, SegmentsOfVelkorDpmiAreCountedFromOne) {
    if (platform::thisBuild().build != platform::Build::dpmi) GTEST_SKIP() << "flat addresses";
    const char* base = static_cast<const char*>(dos::codeBase());
    const struct {
        uint32_t offset, shown;
    } cases[] = {{0, 0x00010000u}, {0x1234, 0x00011234u}, {0xFFFF, 0x0001FFFFu}, {0x10000, 0x00020000u},
                 {0x2ABCD, 0x0003ABCDu}};
    for (const auto& c : cases) EXPECT_EQ(platform::codeAddress(base + c.offset), c.shown) << c.offset;
}

TEST_F(ExitReportTest, ControlledStopsLeaveItSilent) {
    // Ends in Ctrl-Z on purpose: starting a report would cut that character, so its survival shows
    // that the file was not touched.
    const std::string old = "kept as it was\x1A";
    testenv::writeFile(errorFile(), old);
    const testenv::Result halted = end({"halt"});
    EXPECT_EQ(halted.exitCode, 0) << halted.how();
    EXPECT_EQ(halted.err, "earlier handler;");
    EXPECT_EQ(halted.out, "");
    // The fatal stop ends with a code other than 0 and still writes no report: its own message is
    // all the console shows.
    const testenv::Result fatal = end({"fatal"});
    EXPECT_EQ(fatal.exitCode, 255) << fatal.how();
    EXPECT_EQ(fatal.err, "earlier handler;");
    EXPECT_EQ(fatal.out, "Fatal: unable to make reserve copy\r\n\r\n");
    EXPECT_EQ(testenv::readFile(errorFile()), old);
}

}  // namespace
