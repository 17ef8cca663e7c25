// The shipped docs/VELKOR.BAT run as a sysop runs it: under Wine's cmd, from another drive and
// directory, with only its drive line set to the drive that holds the program. For each way a
// run ends (0, 1, 255, a run-time error) the batch goes to its own branch and says so, and when
// the run did not end with 0 it has velkor-check write its report to CHECK.TXT; with no program
// where its CD goes, it says so and starts nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "harness.h"

#ifndef VELKOR_SOURCE_DIR
#error "VELKOR_SOURCE_DIR names the source tree, whose docs/ holds VELKOR.BAT"
#endif

namespace {


// The batch's own lines, one set per branch.
const std::vector<std::string> wentThrough = {"Velkor: the run went through."};
const std::vector<std::string> stopped = {
    "Velkor stopped (exit code 255): see the lines above and the log file."};
const std::vector<std::string> runTimeError = {
    "Velkor ended with a run-time error: look at \\_ERROR!_.DP$, in the",
    "root directory of the drive that holds VELKOR-W32.EXE."};
const std::vector<std::string> settingsErrors = {
    "Velkor found errors in Velkor.cfg (exit code 1): nothing was changed."};
const std::vector<std::string> noProgram = {"Velkor: no VELKOR-W32.EXE here. Set the drive line and the CD of",
                                            "VELKOR.BAT to the drive and directory that hold it."};
const std::string checkerSaid = "What VELKOR-CHECK-W32 says of the setup is in CHECK.TXT.";

struct BatchCase {
    const char* name;
    std::vector<std::string> settings;  // Velkor.cfg; "@" stands for the drive letter
    const char* fault;                  // VELKOR_FAULT for the fault-trigger build; nullptr: the shipped program
    const std::vector<std::string>* says;
    bool programMissing = false;        // the directory of the CD holds no VELKOR-W32.EXE
};

[[maybe_unused]] void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchFile : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchFile, TakesTheBranchOfTheExitCode) {
    const BatchCase& c = GetParam();
    const std::string why = e2e::whyUnavailable(e2e::windowsProgram());
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string program = c.fault ? e2e::besideWindowsProgram("velkor-w32-faults.exe") : e2e::windowsProgram().file;
    if (!testenv::isFile(program)) GTEST_SKIP() << "the fault-trigger build is not built: " << program;
    const std::string problem = e2e::ensureWinePrefix();
    ASSERT_TRUE(problem.empty()) << problem;

    testenv::TempDir dir;
    const e2e::WineDrive drive(dir.path());
    ASSERT_NE(drive.letter(), 0) << "no drive letter free in " << VELKOR_WINEPREFIX << "/dosdevices";
    const std::string letter(1, drive.letter());

    // The sysop's one edit: the drive line names the drive of C:\VELKOR.
    std::string batch = testenv::readFile(std::string(VELKOR_SOURCE_DIR) + "/docs/VELKOR.BAT");
    const size_t driveLine = batch.find("\r\nC:\r\n");
    ASSERT_NE(driveLine, std::string::npos) << "docs/VELKOR.BAT has no drive line C:";
    batch.replace(driveLine + 2, 1, letter);
    testenv::writeFile(dir / "velkor\\VELKOR.BAT", batch);
    if (!c.programMissing) testenv::copyFile(program, dir / "velkor\\VELKOR-W32.EXE");
    testenv::copyFile(e2e::besideWindowsProgram("velkor-check-w32.exe"), dir / "velkor\\VELKOR-CHECK-W32.EXE");
    std::string settings;
    for (std::string line : c.settings) {
        for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at)) line.replace(at, 1, letter);
        settings += line + "\r\n";
    }
    testenv::writeFile(dir / "velkor\\Velkor.cfg", settings);
    fecfg::Config config;
    config.busyFlagDirectory = letter + ":\\FE";
    config.areas = {{"R50.SYSOP", 0x21, "C:\\FE\\MSG\\R50SYSOP", ""}};
    testenv::writeFile(dir / "fe\\fastecho.cfg", config.build());
    testenv::writeFile(dir / "fe\\echo.lst", ",R50.SYSOP,Region 2:50 official Sysop echo,R50C,2:50/0,\r\n");

    auto environment = e2e::wineEnvironment();
    if (c.fault) environment.emplace_back("VELKOR_FAULT", c.fault);
    testenv::TempDir elsewhere;  // the working directory, on Wine's drive Z:
    const std::string batchName = letter + ":\\VELKOR\\VELKOR.BAT";
    const testenv::Result result =
        testenv::run({{"wine", "cmd", "/c", batchName}, elsewhere.path(), environment, std::chrono::minutes(2)});
    const std::string context = std::string("wine cmd /c ") + batchName + "; output:\n" + result.out;
    ASSERT_FALSE(result.timedOut) << context;

    // The branch's lines end the output, after a run that did not end with 0 followed by the
    // line on velkor-check's report, and no other branch's line is in it.
    const bool checked = c.says != &wentThrough && c.says != &noProgram;
    std::string tail;
    for (const std::string& line : *c.says) tail += line + "\r\n";
    if (checked) tail += checkerSaid + "\r\n";
    ASSERT_GE(result.out.size(), tail.size()) << context;
    EXPECT_EQ(testenv::printable(result.out.substr(result.out.size() - tail.size())), testenv::printable(tail))
        << context;
    if (c.programMissing) {
        EXPECT_EQ(result.out, tail) << "nothing but the batch's own lines; " << context;
    }
    for (const auto* other : {&wentThrough, &stopped, &runTimeError, &settingsErrors, &noProgram}) {
        if (other == c.says) continue;
        for (const std::string& line : *other) EXPECT_EQ(result.out.find(line), std::string::npos) << context;
    }

    // What the batch says happened did: the description written, the error file where it points.
    config.areas[0].description = "Region 2:50 official Sysop echo";
    EXPECT_EQ(testenv::readFile(dir / "fe\\fastecho.cfg") == config.build(), c.says == &wentThrough)
        << "fastecho.cfg after " << context;
    EXPECT_EQ(testenv::isFile(dir / "_error!_.dp$"), c.says == &runTimeError)
        << "_error!_.dp$ in the root of drive " << letter << ": after " << context;
    const std::string report = dir / "velkor/CHECK.TXT";
    EXPECT_EQ(testenv::isFile(report), checked) << "CHECK.TXT after " << context;
    if (checked && testenv::isFile(report)) {
        const std::string held = testenv::readFile(report);
        EXPECT_TRUE(held.starts_with("VELKOR-CHECK ") && held.find("\nvelkor-check [W32] ver 0.3") != std::string::npos)
            << "CHECK.TXT holds\n" << held;
    }
}

INSTANTIATE_TEST_SUITE_P(
    UnderWineCmd, BatchFile,
    testing::Values(
        BatchCase{"WentThrough", {"FastechoCfg @:\\FE\\FASTECHO.CFG", "Echolist @:\\FE\\ECHO.LST"}, nullptr,
                  &wentThrough},
        BatchCase{"SettingsErrors", {"FastechoCfg @:\\FE\\FASTECHO.CFG", "NoSuchKeyword yes"}, nullptr,
                  &settingsErrors},
        BatchCase{"Stopped", {"FastechoCfg @:\\FE\\MISSING.CFG", "Echolist @:\\FE\\ECHO.LST"}, nullptr, &stopped},
        BatchCase{"RunTimeError", {}, "divide", &runTimeError},
        BatchCase{"ProgramMissing", {"FastechoCfg @:\\FE\\FASTECHO.CFG", "Echolist @:\\FE\\ECHO.LST"}, nullptr,
                  &noProgram, true}),
    [](const testing::TestParamInfo<BatchCase>& param) { return std::string(param.param.name); });

}  // namespace
