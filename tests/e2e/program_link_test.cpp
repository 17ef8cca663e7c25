// A program installed elsewhere (/usr/bin, say) and started through a symbolic link in the fido
// tree: it is named by the link, so it reads the Velkor.cfg beside the link and stands on the
// drive that holds the link, as Wine names a program by the path that started it. The host
// programs only; Wine names the .exe its own way.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

class ProgramLink : public testing::TestWithParam<size_t> {};

fecfg::Config config(const std::string& description) {
    fecfg::Config c;
    c.busyFlagDirectory = "C:\\FE";
    c.areaCount = 1;
    c.areas = {{"R50.SYSOP", 0x21, "C:\\FE\\MSG\\R50SYSOP", description}};
    return c;
}

// velkor-dpmi upper-cases the full paths it shows.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

testenv::Result runThrough(const std::string& path, const std::string& directory, const std::string& fido) {
    return testenv::run({{path}, directory, {{"VELKOR_DRIVES", "C=" + fido}}, std::chrono::minutes(1)});
}

TEST_P(ProgramLink, ReadsTheSettingsBesideTheLink) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string name = program.build->programName;
    std::string checker = name;
    checker.insert(checker.find('-') + 1, "check-");
    testenv::TempDir dir;
    testenv::makeDirectories(dir / "usr/bin");
    testenv::makeDirectories(dir / "fido/fe");
    testenv::makeDirectories(dir / "elsewhere");
    const std::string bin = program.file.substr(0, program.file.rfind('/') + 1);
    for (const std::string& file : {name, checker}) {
        testenv::copyFile(bin + file, dir / ("usr/bin/" + file));
        ASSERT_EQ(::symlink((dir / ("usr/bin/" + file)).c_str(), (dir / ("fido/" + file)).c_str()), 0) << file;
    }
    // Settings beside the installed program would stop the run at once.
    testenv::writeFile(dir / "usr/bin/Velkor.cfg", "Bogus keyword\r\n");
    testenv::writeFile(dir / "fido/Velkor.cfg",
                       "FastechoCfg C:\\FE\\FASTECHO.CFG\r\nEcholist C:\\FE\\ECHO.LST\r\nLogFile C:\\FE\\VELKOR.LOG\r\n");
    testenv::writeFile(dir / "fido/fe/echo.lst", ",R50.SYSOP,Sysops of Region 50\r\n");
    const std::string image = config("").build();
    testenv::writeFile(dir / "fido/fe/fastecho.cfg", image);

    const testenv::Result checked = runThrough(dir / ("fido/" + checker), dir / "elsewhere", dir / "fido");
    EXPECT_NE(upper(checked.out).find("\r\nSETTINGS FILE: C:\\VELKOR.CFG\r\n"), std::string::npos)
        << checker << " through its link:\n" << checked.out;

    const testenv::Result run = runThrough(dir / ("fido/" + name), dir / "elsewhere", dir / "fido");
    const std::string context = name + " through its link:\n" + run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << context;
    EXPECT_NE(upper(run.out).find("\r\n  PARSING CONFIG: C:\\VELKOR.CFG\r\n"), std::string::npos) << context;
    EXPECT_TRUE(testenv::readFile(dir / "fido/fe/fastecho.cfg") == config("Sysops of Region 50").build()) << context;
    EXPECT_TRUE(testenv::readFile(dir / "fido/fe/fastecho.bak") == image) << context;

    // Started by its own path, the same program reads the settings beside itself.
    const testenv::Result direct = runThrough(dir / ("usr/bin/" + name), dir / "elsewhere", dir / "fido");
    EXPECT_EQ(direct.exitCode, 1) << direct.out;
    EXPECT_NE(upper(direct.out).find(upper("  parsing config: " + testenv::dosPath(dir / "usr/bin/Velkor.cfg") + "\r\n")),
              std::string::npos)
        << direct.out;
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, ProgramLink, testing::ValuesIn(e2e::hostProgramIndexes()),
                         [](const testing::TestParamInfo<size_t>& param) {
                             return e2e::programs().at(param.param).label;
                         });

}  // namespace
