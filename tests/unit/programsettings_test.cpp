// readSettings and parseBoolean: Velkor.cfg beside the program, the five settings, the
// warnings and the count line of a stop. Standard output is compared byte for byte.
// Runs on the w32 services over the host kernel32 stand-in.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "runtime/memory.h"
#include "settings/programsettings.h"
#include "support/stdoutfile.h"
#include "support/testenv.h"

namespace {

// Copies by the stored length, not up to a terminator, so the comparisons below see the whole
// text.
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }


// A program directory with Velkor.cfg, and a working directory apart from it.
class ProgramSettingsTest : public ::testing::Test {
protected:
    // The old working directory and the old ProgramDir are saved before they are replaced, since
    // TearDown puts both back. Keeping "work" apart from "prog" shows which of the two a relative
    // name was resolved against.
    void SetUp() override {
        testenv::makeDirectories(temp / "prog");
        testenv::makeDirectories(temp / "work");
        savedCwd = std::filesystem::current_path();
        std::filesystem::current_path(temp / "work");
        savedProgramDir = ProgramDir;
        ProgramDir = ShortText(programDir().c_str());
    }
    // Runs before the members are destroyed, so the process has already left the temporary
    // directory when temp goes.
    void TearDown() override {
        ProgramDir = savedProgramDir;
        std::filesystem::current_path(savedCwd);
    }

    // Ends in a backslash because file names are appended to it directly, here in settingsPath and
    // in ProgramDir as the fixture sets it.
    std::string programDir() const { return testenv::dosPath(temp / "prog") + "\\"; }
    std::string settingsPath() const { return programDir() + "Velkor.cfg"; }
    // "{cfg}" stands for the settings path, "{prog}" and "{work}" for the two directories.
    std::string expand(const std::string& s) const {
        // A text without tokens comes back as it was, so file contents, expected settings and
        // expected output can all go through here.
        return testenv::replacedAll(testenv::replacedAll(testenv::replacedAll(s, "{cfg}", settingsPath()), "{prog}", testenv::dosPath(temp / "prog")),
                          "{work}", testenv::dosPath(temp / "work"));
    }
    // Without a value for velkorCfg no file is written at all, which is a different case from an
    // empty file. Tokens are expanded in the contents, not in the names.
    void writeFiles(const std::optional<std::string>& velkorCfg,
                    const std::vector<std::pair<std::string, std::string>>& workFiles) {
        if (velkorCfg) testenv::writeFile(temp / "prog\\Velkor.cfg", expand(*velkorCfg));
        for (const auto& [name, bytes] : workFiles) testenv::writeFile(temp / ("work\\" + name), expand(bytes));
    }
    std::string output() const { return temp / "stdout.bin"; }

    testenv::TempDir temp{"vk-prog-"};
    std::filesystem::path savedCwd;
    ShortText savedProgramDir;
};

// The texts in expected may still hold tokens; the test expands them just before it compares.
struct ReturningCase {
    const char* name;
    std::optional<std::string> velkorCfg;
    std::vector<std::pair<std::string, std::string>> workFiles;
    ProgramSettings expected;
};

// Tokens stay unexpanded here: the table below is built at program start, before a fixture has
// made the directories they stand for.
ProgramSettings settingsOf(const char* fastechoCfg, const char* logFile, const char* echolist, bool forceDesc,
                           bool upcaseFirstDescChar) {
    ProgramSettings s;
    s.fastechoCfg = fastechoCfg;
    s.logFile = logFile;
    s.echolist = echolist;
    s.forceDesc = forceDesc;
    s.upcaseFirstDescChar = upcaseFirstDescChar;
    return s;
}

// In the case with two LogFile lines, the second ForceDesc line holds "maybe", a word parseBoolean
// refuses. The run still returns with forceDesc true, so a repeated line is neither used nor
// counted as an error.
const ReturningCase returningCases[] = {
    {"no Velkor.cfg runs with the defaults", std::nullopt, {}, settingsOf("", "", "", false, false)},
    {"all five settings",
     "FastechoCfg C:\\FE\\fastecho.cfg\r\nLogFile C:\\LOG\\velkor.log\r\nEcholist C:\\LISTS\\echo.lst\r\n"
     "ForceDesc yes\r\nUpcaseFirstDescChar ON\r\n",
     {},
     settingsOf("C:\\FE\\fastecho.cfg", "C:\\LOG\\velkor.log", "C:\\LISTS\\echo.lst", true, true)},
    {"off in lower case keeps ForceDesc false without an error", "forcedesc off\r\nupcasefirstdescchar No\r\n", {},
     settingsOf("", "", "", false, false)},
    {"the first of two LogFile lines wins", "LogFile first.log\r\nLogFile second.log\r\nForceDesc oN\r\n"
     "ForceDesc maybe\r\n", {}, settingsOf("", "first.log", "", true, false)},
    {"an empty path value is the default", "LogFile\r\nEcholist ; none\r\n", {}, settingsOf("", "", "", false, false)},
    {"a relative INCLUDE resolves against the working directory",
     "INCLUDE inc.cfg\r\n",
     {{"inc.cfg", "Echolist {work}\\echo.lst\r\n"}},
     settingsOf("", "", "{work}\\echo.lst", false, false)},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ProgramSettingsTest.
class ReadSettingsReturnsTest : public ProgramSettingsTest, public ::testing::WithParamInterface<ReturningCase> {};

TEST_P(ReadSettingsReturnsTest, SetsTheSettings) {
    const ReturningCase& c = GetParam();
    writeFiles(c.velkorCfg, c.workFiles);
    ShortText path;
    ProgramSettings settings;
    // Taken after path and settings exist, so a difference later can only come from what
    // readSettings leaves allocated.
    const uint32_t before = mem::bytesInUse();
    {
        // The inner block ends the capture before the output file is read back below.
        testenv::StdoutToFile capture(output());
        readSettings(path, settings);
    }
    EXPECT_EQ(mem::bytesInUse(), before) << "the reader must be gone when readSettings returns";
    // Holds in the case without a Velkor.cfg too: the path is reported whether or not the file is
    // there, and so is the "parsing config" line.
    EXPECT_EQ(str(path), settingsPath());
    EXPECT_EQ(testenv::readFile(output()), "  parsing config: " + settingsPath() + "\r\n");
    EXPECT_EQ(str(settings.fastechoCfg), expand(str(c.expected.fastechoCfg)));
    EXPECT_EQ(str(settings.logFile), expand(str(c.expected.logFile)));
    EXPECT_EQ(str(settings.echolist), expand(str(c.expected.echolist)));
    EXPECT_EQ(settings.forceDesc, c.expected.forceDesc);
    EXPECT_EQ(settings.upcaseFirstDescChar, c.expected.upcaseFirstDescChar);
}

// Googletest accepts only letters, digits and underscores in a parameter's name, so the rest is
// dropped: "ForceDesc maybe" becomes "ForceDescmaybe". Two cases whose names differ only in spaces
// or punctuation would collide, and duplicate names are refused.
std::string caseName(const char* text) {
    std::string name;
    for (const char* p = text; *p != 0; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadSettingsReturnsTest, ::testing::ValuesIn(returningCases),
                         [](const ::testing::TestParamInfo<ReturningCase>& p) { return caseName(p.param.name); });

struct StoppingCase {
    const char* name;
    std::string velkorCfg;
    std::vector<std::pair<std::string, std::string>> workFiles;
    std::string output;  // after the "  parsing config: " line
};

// Must stand before stoppingCases, which copies it while it is initialized. The letters are
// capitals already, because the warning shows the keyword in upper case. "Warning: [" and 250
// letters alone make 260 characters, so the message passes 255 whatever the path.
const std::string kw250(250, 'K');

// A bad boolean has no warning line of its own and shows only in the count. It is not counted when
// the reading itself found problems: "ForceDesc maybe" followed by an unknown keyword gives 1
// error, not 2. A missing or cyclic include counts as one problem like an unknown keyword.
const StoppingCase stoppingCases[] = {
    {"an unknown keyword on line 4",
     "FastechoCfg C:\\FE\\fastecho.cfg\r\n; remark\r\n\r\nLogPath C:\\x.log\r\n",
     {},
     "Warning: [{cfg}, line 4]: unknown keyword \"LOGPATH\"\r\n1 error(s) were found in {cfg}\r\n\r\n"},
    {"three problems in file order",
     "Foo 1\r\nINCLUDE nothere.cfg\r\nLogFile x\r\nbar\r\n",
     {},
     "Warning: [{cfg}, line 1]: unknown keyword \"FOO\"\r\n"
     "Warning: Include config-file (nothere.cfg) not found\r\n"
     "Warning: [{cfg}, line 4]: unknown keyword \"BAR\"\r\n"
     "3 error(s) were found in {cfg}\r\n\r\n"},
    {"an unknown keyword in an included file names the settings file",
     "\r\nINCLUDE inc.cfg\r\n",
     {{"inc.cfg", "\r\n\r\nstray\r\n"}},
     "Warning: [{cfg}, line 3]: unknown keyword \"STRAY\"\r\n1 error(s) were found in {cfg}\r\n\r\n"},
    {"a cyclic include", "INCLUDE {prog}\\velkor.CFG\r\n", {},
     "Warning: Cyclic included config-file {prog}\\velkor.CFG\r\n1 error(s) were found in {cfg}\r\n\r\n"},
    {"ForceDesc maybe", "ForceDesc maybe\r\n", {}, "1 error(s) were found in {cfg}\r\n\r\n"},
    {"UpcaseFirstDescChar 2", "UpcaseFirstDescChar 2\r\n", {}, "1 error(s) were found in {cfg}\r\n\r\n"},
    {"two bad booleans", "ForceDesc true\r\nUpcaseFirstDescChar\r\n", {}, "2 error(s) were found in {cfg}\r\n\r\n"},
    {"YES with more words", "ForceDesc YES please\r\n", {}, "1 error(s) were found in {cfg}\r\n\r\n"},
    {"reader problems hide value problems", "ForceDesc maybe\r\nWhat now\r\n", {},
     "Warning: [{cfg}, line 2]: unknown keyword \"WHAT\"\r\n1 error(s) were found in {cfg}\r\n\r\n"},
    {"a long message is cut at 255", kw250 + " x\r\n", {},
     "{long}\r\n1 error(s) were found in {cfg}\r\n\r\n"},
};

class ReadSettingsStopsTest : public ProgramSettingsTest, public ::testing::WithParamInterface<StoppingCase> {};

TEST_P(ReadSettingsStopsTest, WarnsCountsAndStopsWithCode1) {
    const StoppingCase& c = GetParam();
    writeFiles(c.velkorCfg, c.workFiles);
    // The body runs in a child process, so the test itself survives the exit. What comes back is
    // the exit code, standard error, which must be empty, and the output file the child wrote.
    EXPECT_EXIT(
        {
            testenv::StdoutToFile capture(output());
            ShortText path;
            ProgramSettings settings;
            readSettings(path, settings);
        },
        ::testing::ExitedWithCode(1), ::testing::Eq(""));
    // Computed because the cut depends on the path's length. The fixed parts before the keyword
    // take 10 and 28 characters, so a path of 40 leaves 255 - 78 = 177 of the 250 letters, and the
    // closing quote is lost. The line end is not part of the cut and still follows.
    const std::string longLine =
        ("Warning: [" + settingsPath() + ", line 1]: unknown keyword \"" + kw250 + "\"").substr(0, 255);
    const std::string expected =
        "  parsing config: " + settingsPath() + "\r\n" + testenv::replacedAll(expand(c.output), "{long}", longLine);
    EXPECT_EQ(testenv::readFile(output()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadSettingsStopsTest, ::testing::ValuesIn(stoppingCases),
                         [](const ::testing::TestParamInfo<StoppingCase>& p) { return caseName(p.param.name); });

// The refused values include near misses: a leading space, a word too many, a letter too many and
// a lone "Y". The value must match a whole word as it stands, with nothing trimmed.
TEST(ParseBooleanTest, FourWordsInAnyCaseAndNothingElse) {
    struct Case {
        const char* value;
        bool ok;
        bool result;
    } cases[] = {
        {"YES", true, true},   {"yes", true, true},   {"yEs", true, true},    {"ON", true, true},
        {"oN", true, true},    {"NO", true, false},   {"no", true, false},    {"OFF", true, false},
        {"Off", true, false},  {"", false, false},    {"1", false, false},    {"0", false, false},
        {"2", false, false},   {"true", false, false}, {"YES x", false, false}, {" YES", false, false},
        {"Y", false, false},   {"ONN", false, false},
    };
    for (const Case& c : cases) {
        // Both starting values are needed. "NO" on a setting that is already false would pass even
        // if nothing were stored, and a refused word that wrote false would go unnoticed there.
        for (bool initial : {false, true}) {
            bool setting = initial;
            EXPECT_EQ(parseBoolean(c.value, setting), c.ok) << "value '" << c.value << "'";
            // A refused value must leave the setting as it was, so the caller's default survives.
            EXPECT_EQ(setting, c.ok ? c.result : initial) << "value '" << c.value << "', setting was " << initial;
        }
    }
}

}  // namespace
