// What ships: the texts in docs/ (DOS line ends, plain ASCII, the limits of FILE_ID.DIZ), the
// archive velkor-0.3-w32.zip made by the dist target of the Windows build tree (its members
// and their bytes), and velkor-w32.exe run from the unpacked archive under Wine with the
// sample settings and their include.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harness.h"

#ifndef VELKOR_SOURCE_DIR
#error "VELKOR_SOURCE_DIR names the source tree"
#endif
#ifndef VELKOR_CMAKE
#error "VELKOR_CMAKE names the cmake program"
#endif

namespace {

constexpr const char* archiveName = "velkor-0.3-w32.zip";
const std::set<std::string> members = {"velkor-w32.exe", "velkor-check-w32.exe", "velkor-list-w32.exe", "Velkor.cfg",
                                       "local.cfg",      "VELKOR.BAT",           "velkor.txt",          "FILE_ID.DIZ",
                                       "LICENSE"};

// Where a shipped text comes from: docs/, the licence from the top of the tree.
std::string docsFile(const std::string& name) {
    return std::string(VELKOR_SOURCE_DIR) + (name == "LICENSE" ? "/" : "/docs/") + name;
}

struct TextRule {
    const char* name;
    size_t maxLines;  // 0: any number
    size_t maxWidth;  // 0: any width
};
// The settings reader keeps 255 characters of a line; FILE_ID.DIZ has its own customary limits.
const TextRule textRules[] = {
    {"Velkor.cfg", 0, 255},
    {"local.cfg", 0, 255},
    {"VELKOR.BAT", 0, 127},  // the longest line COMMAND.COM takes
    {"velkor.txt", 0, 0},
    {"emulator.txt", 0, 80},  // the how-to of the Linux archive
    {"FILE_ID.DIZ", 10, 45},
    {"LICENSE", 0, 80},
};

// What is wrong with a text that should have CR LF after every line, printable ASCII only and
// the rule's limits; empty when nothing is.
std::string textProblems(const std::string& bytes, const TextRule& rule) {
    std::string problems;
    auto problem = [&](const std::string& text) { problems += "\n  " + text; };
    if (bytes.empty()) problem("the file is empty");
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) problem("it does not end in CR LF");
    size_t lines = 0;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        ++lines;
        const std::string where = "line " + std::to_string(lines) + ": ";
        for (size_t column = 0; column < line.size(); ++column) {
            const unsigned char c = static_cast<unsigned char>(line[column]);
            if (c == '\r' || c == '\n') {
                problem(where + (c == '\r' ? "a CR" : "an LF") + " without its partner at column " +
                        std::to_string(column + 1));
            } else if (c < 32 || c > 126) {
                problem(where + "byte " + testenv::printable(std::string(1, static_cast<char>(c))) + " at column " +
                        std::to_string(column + 1) + ", not printable ASCII");
            }
        }
        if (rule.maxWidth != 0 && line.size() > rule.maxWidth)
            problem(where + std::to_string(line.size()) + " characters, more than " + std::to_string(rule.maxWidth));
        at = end + 2;
    }
    if (rule.maxLines != 0 && lines > rule.maxLines)
        problem(std::to_string(lines) + " lines, more than " + std::to_string(rule.maxLines));
    return problems;
}

TEST(ShippedTexts, DosLineEndsPlainAsciiAndLimits) {
    for (const TextRule& rule : textRules) {
        const std::string path = docsFile(rule.name);
        ASSERT_TRUE(testenv::isFile(path)) << path << " is missing";
        EXPECT_EQ(textProblems(testenv::readFile(path), rule), "") << path;
    }
}

// The rules hold teeth: each broken text is caught.
TEST(ShippedTexts, TheCheckFindsWhatIsWrong) {
    const TextRule diz{"FILE_ID.DIZ", 10, 45};
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"Unix line ends", "one\ntwo\n", "\n  it does not end in CR LF\n  line 1: an LF without its partner at column 4"
         "\n  line 1: an LF without its partner at column 8"},
        {"a last line without its end", "one\r\ntwo", "\n  it does not end in CR LF"},
        {"a line too wide", std::string(46, 'x') + "\r\n", "\n  line 1: 46 characters, more than 45"},
        {"eleven lines", [] {
             std::string text;
             for (int i = 0; i < 11; ++i) text += "line\r\n";
             return text;
         }(),
         "\n  11 lines, more than 10"},
        {"a UTF-8 letter", "caf\xc3\xa9\r\n",
         "\n  line 1: byte \\xC3 at column 4, not printable ASCII\n  line 1: byte \\xA9 at column 5, not printable ASCII"},
        {"a good text", "Velkor 0.3\r\n" + std::string(45, 'x') + "\r\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(textProblems(c.bytes, diz), c.expected) << c.what;
}

// The archive of the Windows build tree that VELKOR_WIN32_EXE belongs to, made (or brought up
// to date) with its dist target once per test process, under a lock shared by all of them.
struct Archive {
    std::string path;
    std::string skip;     // why there is none to test
    std::string failure;  // why making it failed
};

const Archive& theArchive() {
    static const Archive archive = [] {
        Archive a;
        const std::string exe = VELKOR_WIN32_EXE;
        if (exe.empty()) {
            a.skip = "no Windows program configured for this build tree (VELKOR_WIN32_EXE)";
            return a;
        }
        const std::string bin = exe.substr(0, exe.rfind('/'));
        const std::string tree = bin.substr(0, bin.rfind('/'));
        a.path = tree + "/" + archiveName;
        if (!testenv::isFile(tree + "/CMakeCache.txt")) {
            if (!testenv::isFile(a.path)) a.skip = "no Windows build tree at " + tree + " (scripts/test makes it)";
            return a;
        }
        const std::string lockName = tree + "/dist.lock";
        const int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            a.failure = "cannot lock " + lockName;
            return a;
        }
        const testenv::Result built =
            testenv::run({{VELKOR_CMAKE, "--build", tree, "--target", "dist"}, "", {}, std::chrono::minutes(10)});
        ::flock(lock, LOCK_UN);
        ::close(lock);
        if (built.timedOut || built.exitCode != 0) {
            a.failure = "cmake --build " + tree + " --target dist: " + built.how() + "\n" + built.out + built.err;
        } else if (!testenv::isFile(a.path)) {
            a.failure = "the dist target made no " + a.path;
        }
        return a;
    }();
    return archive;
}

// The archive unpacked into dir with cmake's own unpacker.
void unpack(const Archive& archive, const testenv::TempDir& dir) {
    const testenv::Result result =
        testenv::run({{VELKOR_CMAKE, "-E", "tar", "xf", archive.path}, dir.path(), {}, std::chrono::minutes(1)});
    ASSERT_EQ(result.exitCode, 0) << "unpacking " << archive.path << ": " << result.how() << "\n" << result.err;
}

#define REQUIRE_ARCHIVE(archive)                                   \
    do {                                                           \
        if (!(archive).skip.empty()) GTEST_SKIP() << (archive).skip; \
        ASSERT_EQ((archive).failure, "");                          \
    } while (false)

TEST(Distribution, ArchiveHoldsTheProgramTheSampleTheManualAndTheDiz) {
    const Archive& archive = theArchive();
    REQUIRE_ARCHIVE(archive);
    testenv::TempDir dir;
    unpack(archive, dir);
    if (HasFatalFailure()) return;

    const testenv::Tree tree = testenv::snapshot(dir.path());
    std::set<std::string> names;
    for (const auto& [name, entry] : tree) names.insert(name + (entry.directory ? "/" : ""));
    EXPECT_EQ(names, members) << "members of " << archive.path;

    EXPECT_TRUE(testenv::readFile(dir / "velkor-w32.exe") == testenv::readFile(VELKOR_WIN32_EXE))
        << "velkor-w32.exe in " << archive.path << " is not " << VELKOR_WIN32_EXE;
    for (const char* companion : {"velkor-check-w32.exe", "velkor-list-w32.exe"}) {
        const std::string built =
            std::string(VELKOR_WIN32_EXE).substr(0, std::string(VELKOR_WIN32_EXE).rfind('/') + 1) + companion;
        EXPECT_TRUE(testenv::readFile(dir / companion) == testenv::readFile(built))
            << companion << " in " << archive.path << " is not " << built;
    }
    for (const TextRule& rule : textRules) {
        const std::string member = dir / rule.name;
        if (!testenv::isFile(member)) continue;  // reported with the member list
        const std::string bytes = testenv::readFile(member);
        EXPECT_EQ(textProblems(bytes, rule), "") << rule.name << " in " << archive.path;
        const std::string source = testenv::readFile(docsFile(rule.name));
        EXPECT_TRUE(bytes == source) << rule.name << " in " << archive.path << " is not docs/" << rule.name << ": "
                                     << testenv::firstDifference(source, bytes);
    }
}

// The sample with its paths set to this machine's directories, every other byte as shipped:
// C:\FE\ (FastechoCfg, Echolist, LogFile) becomes feDirectory, C:\VELKOR\ (the INCLUDE of
// local.cfg) programDirectory.
std::string withPaths(std::string settings, const std::string& feDirectory, const std::string& programDirectory) {
    const struct {
        std::string from, to;
        size_t times;
    } paths[] = {{"C:\\FE\\", feDirectory + "\\", 3}, {"C:\\VELKOR\\", programDirectory + "\\", 1}};
    for (const auto& path : paths) {
        const size_t replaced = testenv::replaceAll(settings, path.from, path.to);
        if (replaced != path.times)
            throw std::runtime_error("the sample Velkor.cfg names " + path.from + " " + std::to_string(replaced) +
                                     " times, not " + std::to_string(path.times));
    }
    return settings;
}

TEST(Distribution, RunsFromTheArchiveUnderWine) {
    const Archive& archive = theArchive();
    REQUIRE_ARCHIVE(archive);
    if (testenv::findOnPath("wine").empty()) GTEST_SKIP() << "wine is not installed";
    testenv::TempDir unpacked;
    unpack(archive, unpacked);
    if (HasFatalFailure()) return;
    for (const std::string name : {"velkor-w32.exe", "Velkor.cfg", "local.cfg"})
        ASSERT_TRUE(testenv::isFile(unpacked / name)) << name << " is not in " << archive.path;

    const e2e::Program program{"velkor_w32_exe_wine_archive", &e2e::buildFacts[0], unpacked / "velkor-w32.exe", true};
    testenv::TempDir dir;
    e2e::Scene s(program, dir);
    // The sysop's part: the paths of this system; the rest of the sample and local.cfg as shipped.
    s.file("Velkor.cfg", withPaths(testenv::readFile(unpacked / "Velkor.cfg"), s.dos("fe"), s.dos()));
    s.file("local.cfg", testenv::readFile(unpacked / "local.cfg"));
    s.file("fe\\echo.lst", ",R50.SYSOP,Region 2:50 official Sysop echo,R50C,2:50/0,\r\n"
                           "Hold,Ru.Linux,not written: the area has a description\r\n"
                           ",CRIMEA.TALK," + testenv::cp866("Разговоры в Крыму и о нем") + ",,\r\n");
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {
        {"R50.SYSOP", 0x21, "C:\\FE\\MSG\\R50SYSOP", ""},
        {"RU.LINUX", 0x01, "C:\\FE\\MSG\\RULINUX", "Linux"},
        {"CRIMEA.TALK", 0x01, "C:\\FE\\MSG\\CRIMEA", ""},
    };
    const std::string image = s.fastecho(config);
    s.logTo(s.dos("fe") + "\\VELKOR.LOG", "fe\\VELKOR.LOG");

    s.logStart(s.dos("fe") + "\\fastecho.bak");
    s.log('i', "  > R50.SYSOP");
    s.log('i', "  > CRIMEA.TALK");
    s.logEnd(2);  // so no " error(s) were found in " line, and exit code 0
    config.areas[0].description = "Region 2:50 official Sysop echo";
    config.areas[2].description = testenv::cp866("Разговоры в Крыму и о нем");
    s.expectFile("fe\\fastecho.cfg", config.build());
    s.expectReserveCopy(image);
    s.runAndCheck();
}

}  // namespace
