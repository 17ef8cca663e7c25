// Faults and hostile input, end to end on the three host programs: unwritable and odd files, a
// full disk during the reserve copy and during a description write, the program killed at
// calls all over a run, and echolists and settings in shapes met in the wild. Each case checks that
// nothing is lost: fastecho.cfg changes only in whole description fields, or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using e2e::Scene;
using testenv::cp866;

fecfg::Config smallConfig(const Scene& s) {
    fecfg::Config config;
    config.skipBytes = 100;
    config.precedingRecordCount = 2;
    config.precedingRecordSize = 190;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {
        {"R50.BONE", 0x27, "Z:\\FE\\MSG\\R50BONE", ""},
        {"R50.SYSOP", 0x11, "Z:\\FE\\MSG\\R50SYSOP", "Sysops of Region 50"},
        {"SU.GENERAL", 0x00, "Z:\\FE\\MSG\\SUGENERAL", ""},
    };
    config.trailing = std::string(50, 'T');
    return config;
}

fecfg::Config described(fecfg::Config config, size_t area, const std::string& text) {
    config.areas.at(area).description = text;
    return config;
}

void relativeSettings(Scene& s, std::vector<std::string> more = {}) {
    std::vector<std::string> lines = {"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist echo.lst"};
    lines.insert(lines.end(), more.begin(), more.end());
    s.settings(lines);
    s.logTo("velkor.log", "velkor.log");
}

// A tmpfs mounted over a directory of the case while the object lives; none where mounting is
// not allowed (then why() says so).
class Mount {
public:
    Mount(const std::string& dir, const std::string& options) : dir_(dir) {
        testenv::makeDirectories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = "cannot mount a tmpfs here (" + std::string(std::strerror(errno)) + ")";
            return;
        }
        mounted_ = true;
    }
    ~Mount() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    const std::string& why() const { return why_; }
    void remountReadOnly() {
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            why_ = "cannot remount read-only (" + std::string(std::strerror(errno)) + ")";
    }

private:
    std::string dir_;
    bool mounted_ = false;
    std::string why_;
};

// ---- Cases with their whole transcript, through the shared harness. ----

void reserveCopyIsDirectory(Scene& s) {
    relativeSettings(s);
    s.file("echo.lst", ",R50.BONE,Backbone\r\n");
    s.fastecho(smallConfig(s));
    s.file("fe\\fastecho.bak\\kept.txt", "a file inside the directory");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

// Real-world echolist text: code page 866 as the Region 50 lists have it, UTF-8 from newer
// lists, NUL bytes, Ctrl-Z (an ordinary character in an echolist).
void codePage866(Scene& s) {
    relativeSettings(s);
    const std::string bone = cp866("Официальная конференция эхобекбона R50");
    const std::string general = cp866("Общий разговор обо всём на свете для всех и каждого!");  // 52
    s.file("echo.lst", cp866("; Эхолист Региона 50\r\n") + ",R50.BONE," + bone + "\r\n" + "Hold,SU.GENERAL," + general +
                           "\r\n" + cp866(",ЭХА.КИРИЛЛИЦЕЙ,нет такой\r\n"));
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.log('i', "  > SU.GENERAL");
    s.logEnd(2);
    s.expectFile("fe\\fastecho.cfg", described(described(config, 0, bone), 2, general.substr(0, 51)).build());
    s.expectReserveCopy(image);
}

void utf8Text(Scene& s) {
    relativeSettings(s);
    // 26 two-byte letters: the cut at 51 bytes splits the last one, byte for byte.
    const std::string text = "Официальная конференция эхо";
    ASSERT_EQ(text.size(), 52u);
    s.file("echo.lst", "\xEF\xBB\xBF,R50.BONE," + text + "\r\n,SU.GENERAL,Ünïcödé ✓\r\n");
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.logWarning("[file echo.lst, line 1] - unknown shit");
    s.log('i', "  > SU.GENERAL");
    s.logEnd(1);
    // The byte-order mark makes the first line's tag "\xEF\xBB\xBF" + nothing: no area.
    s.expectFile("fe\\fastecho.cfg", described(config, 2, "Ünïcödé ✓").build());
    s.expectReserveCopy(image);
}

void nulBytes(Scene& s) {
    relativeSettings(s, {"ForceDesc yes"});
    s.file("echo.lst", std::string(",R50.BONE,Back\0bone\r\n", 21) + std::string(",R50.SYSOP,\0hidden\r\n", 20) +
                           std::string(",SU.GEN\0ERAL,never\r\n", 20));
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.log('i', "  > R50.SYSOP");
    s.logEnd(2);
    // A NUL ends the text of the zero-terminated field: nothing is left behind the terminator.
    s.expectFile("fe\\fastecho.cfg", described(described(config, 0, "Back"), 1, "").build());
    s.expectReserveCopy(image);
}

void ctrlZ(Scene& s) {
    // In the settings file Ctrl-Z ends the file; in the echolist it is a character.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist echo.lst\x1A", "Unknown line"});
    s.logTo("velkor.log", "velkor.log");
    s.file("echo.lst", ",R50.BONE,Back\x1A" "bone\r\n\x1A,SU.GENERAL,after\r\n");
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.logWarning("[file echo.lst, line 2] - unknown shit");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", described(config, 0, "Back\x1A" "bone").build());
    s.expectReserveCopy(image);
}

void longLines(Scene& s) {
    relativeSettings(s);
    const std::string huge = ",R50.BONE," + std::string(65536, 'x') + "\r\n";
    s.file("echo.lst", huge + std::string(65536, 'y') + "\n,SU.GENERAL,after the long lines\r\n");
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.logWarning("[file echo.lst, line 2] - unknown shit");
    s.log('i', "  > R50.BONE");
    s.log('i', "  > SU.GENERAL");
    s.logEnd(2);
    s.expectFile("fe\\fastecho.cfg",
                 described(described(config, 0, std::string(51, 'x')), 2, "after the long lines").build());
    s.expectReserveCopy(image);
}

void millionEmptyLines(Scene& s) {
    relativeSettings(s);
    std::string list;
    for (int i = 0; i < 1000000; ++i) list += "\r\n";
    s.file("echo.lst", list + "R50.BONE,line one million and one\r\n");
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.logWarning("[file echo.lst, line 1000001] - unknown shit");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", described(config, 0, "line one million and one").build());
    s.expectReserveCopy(image);
}

using e2e::Case;

const Case cases[] = {
    {"ReserveCopyIsDirectory", reserveCopyIsDirectory},
    {"CodePage866", codePage866},
    {"Utf8Text", utf8Text},
    {"NulBytes", nulBytes},
    {"CtrlZ", ctrlZ},
    {"LongLines", longLines},
    {"MillionEmptyLines", millionEmptyLines},
};

class Faults : public e2e::CaseRun {};

TEST_P(Faults, Transcript) { playAndCheck(); }

INSTANTIATE_TEST_SUITE_P(HostPrograms, Faults, e2e::hostPrograms(cases), e2e::caseTestName);

// ---- Cases that need the disk or the process itself to misbehave. ----

class HostFaults : public testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        const std::string why = e2e::whyUnavailable(program());
        if (!why.empty()) GTEST_SKIP() << program().label << ": " << why;
    }
    const e2e::Program& program() const { return e2e::programs().at(GetParam()); }
};

// The flag directory lies on a read-only file system: no flag, and the run goes on.
TEST_P(HostFaults, FlagDirectoryUnwritable) {
    testenv::TempDir dir;
    Scene s(program(), dir);
    Mount flags(s.host("flags"), "size=64k");
    if (!flags.why().empty()) GTEST_SKIP() << flags.why();
    flags.remountReadOnly();
    if (!flags.why().empty()) GTEST_SKIP() << flags.why();
    relativeSettings(s);
    s.file("echo.lst", ",R50.BONE,Backbone\r\n");
    fecfg::Config config = smallConfig(s);
    config.busyFlagDirectory = s.dos("flags");
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.logWarning("unable to create busy flag " + s.dos("flags\\febusy.0"));
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", described(config, 0, "Backbone").build());
    s.expectReserveCopy(image);
    s.runAndCheck();
}

// A description field on a page the full disk cannot give: fastecho.cfg is sparse there, and
// the file system is filled so that just the reserve copy fits. That one write fails with a
// warning and is not counted; the other field is written; no other byte changes.
TEST_P(HostFaults, DescriptionWriteFails) {
    testenv::TempDir dir;
    Scene s(program(), dir);
    Mount fe(s.host("fe"), "size=256k");
    if (!fe.why().empty()) GTEST_SKIP() << fe.why();
    relativeSettings(s);
    s.file("echo.lst", ",R50.BONE,Backbone\r\n,SU.GENERAL,General talk\r\n");
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("");
    config.areas = {{"R50.BONE", 0, "", ""}, {"SU.GENERAL", 0, "", ""}};
    // The second area's description field begins a page and is the end of the file.
    const long page = ::sysconf(_SC_PAGESIZE);
    config.skipBytes = uint32_t(2 * page - 190 - 138 - fecfg::headerSize);
    const std::string image = config.build();
    ASSERT_EQ(config.descriptionPosition(1) % uint64_t(page), 0u);
    ASSERT_EQ(image.size(), config.descriptionPosition(1) + 52);
    {
        const int fd = ::open(s.host("fe/fastecho.cfg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const size_t dense = size_t(config.descriptionPosition(1));
        ASSERT_EQ(::write(fd, image.data(), dense), ssize_t(dense));
        ASSERT_EQ(::ftruncate(fd, off_t(image.size())), 0);
        ::close(fd);
        testenv::setModificationTime(s.host("fe/fastecho.cfg"), e2e::fixtureTime());
    }
    // Fill the disk but for the pages of the reserve copy.
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(s.host("fe").c_str(), &fs), 0);
    const uint64_t copyPages = (image.size() + uint64_t(page) - 1) / uint64_t(page);
    ASSERT_GT(uint64_t(fs.f_bavail) * fs.f_frsize / uint64_t(page), copyPages);
    s.file("fe\\filler", std::string(size_t(fs.f_bavail * fs.f_frsize - copyPages * uint64_t(page)), 'F'));

    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logWarning("unable to write description for area SU.GENERAL");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", described(config, 0, "Backbone").build());
    s.expectReserveCopy(image);
    s.runAndCheck();
}

// ---- Running a program with limits, or killing it. ----

struct Child {
    pid_t pid = -1;
};

// Starts the program in dir with standard output and error into outFile; fileSizeLimit, when
// set, is the process's file-size limit (with SIGXFSZ ignored, so a write past it fails);
// environment, when set, is one more environment entry.
Child start(const std::string& program, const std::string& dir, const std::string& outFile,
            std::optional<rlim_t> fileSizeLimit = std::nullopt,
            const std::optional<std::pair<std::string, std::string>>& environment = std::nullopt) {
    testenv::Start how{.argv = {program}, .workingDirectory = dir, .outputFile = outFile, .errorFile = outFile};
    if (fileSizeLimit) how.fileSizeLimit = *fileSizeLimit;
    if (environment) how.environment.push_back(*environment);
    return Child{testenv::start(how)};
}

// "exit code N" or "killed by signal N", after waiting at most timeout.
std::string finish(Child child, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            return "timed out";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

std::string programCopy(const e2e::Program& program, const testenv::TempDir& dir) {
    const std::string copy = dir / program.build->programName;
    testenv::copyFile(program.file, copy);
    return copy;
}

TEST_P(HostFaults, DiskFullDuringReserveCopy) {
    testenv::TempDir dir, output;
    const std::string exe = programCopy(program(), dir);
    testenv::writeFile(dir / "Velkor.cfg", "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\n");
    testenv::writeFile(dir / "echo.lst", ",AREA.1,New text\r\n");
    fecfg::Config config;
    config.busyFlagDirectory = testenv::dosPath(dir.path());
    for (int i = 0; i < 300; ++i) config.areas.push_back({"AREA." + std::to_string(i), 0, "", ""});
    const std::string image = config.build();
    testenv::writeFile(dir / "fe/fastecho.cfg", image);
    testenv::setModificationTime(dir / "fe/fastecho.cfg", e2e::fixtureTime());
    testenv::writeFile(dir / "fe/fastecho.bak", "an older reserve copy");
    const testenv::Tree before = testenv::snapshot(dir.path(), {program().build->programName});

    // The limit lets the copy begin and stops it half-way.
    const std::string how = finish(start(exe, dir.path(), output / "out", image.size() / 2));
    const std::string out = testenv::readFile(output / "out");
    EXPECT_EQ(how, "exit code 255") << out;
    const std::string stop = "Fatal: unable to make reserve copy\r\n\r\n";
    EXPECT_TRUE(out.size() >= stop.size() && out.compare(out.size() - stop.size(), stop.size(), stop) == 0)
        << "console ends with " << testenv::printable(stop) << ", got " << testenv::printable(out);

    EXPECT_EQ(before, testenv::snapshot(dir.path(), {program().build->programName}))
        << "the older reserve copy is kept, and the cut copy is gone";
    EXPECT_EQ(testenv::modificationTime(dir / "fe/fastecho.cfg"), e2e::fixtureTime());
    EXPECT_TRUE(testenv::isWritableByOwner(dir / "fe/fastecho.cfg"));
}

// Killed at calls all over a large run: fastecho.cfg then differs from its first state only in
// whole description fields, each holding either its old or its new text; fastecho.bak is the
// older copy or a whole new one, never a part; a partial waiting copy, the marker of the writes
// and a left-over flag are the only other traces.
TEST_P(HostFaults, KilledAtCallsAllOverARun) {
    constexpr int areaCount = 15000;  // within velkor-dpmi's list capacity
    testenv::TempDir dir, output;
    const std::string exe = programCopy(program(), dir);
    const std::string settings = "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\nForceDesc yes\r\n";
    fecfg::Config config;
    config.skipBytes = 100;
    config.busyFlagDirectory = testenv::dosPath(dir / "flags");
    std::string list;
    fecfg::Config after = config;
    for (int i = 0; i < areaCount; ++i) {
        const std::string name = "AREA." + std::to_string(i);
        config.areas.push_back({name, 0, "", "old text of area " + std::to_string(i)});
        after.areas.push_back({name, 0, "", "new description of area " + std::to_string(i)});
        list += "," + name + ",new description of area " + std::to_string(i) + "\r\n";
    }
    const std::string image = config.build();
    const std::string finished = after.build();
    ASSERT_EQ(image.size(), finished.size());
    const std::string olderCopy = "the reserve copy of an earlier day";

    auto arrange = [&] {
        testenv::writeFile(dir / "Velkor.cfg", settings);
        testenv::writeFile(dir / "echo.lst", list);
        testenv::writeFile(dir / "fe/fastecho.cfg", image);
        testenv::writeFile(dir / "fe/fastecho.bak", olderCopy);
        for (const char* left : {"fe/fastecho.$00", "fe/fastecho.$bk", "fe/fastecho.$wr", "flags/febusy.0"})
            std::remove((dir / left).c_str());
    };
    // One whole run first.
    arrange();
    ASSERT_EQ(finish(start(exe, dir.path(), output / "out")), "exit code 0") << testenv::readFile(output / "out");
    ASSERT_EQ(testenv::readFile(dir / "fe/fastecho.cfg"), finished) << "a whole run writes every field";

    // The run is stopped at chosen calls into the stand-ins (VELKOR_HOST_STOP), not at moments
    // that a loaded machine moves: first at doubling calls, until one gets through, which bounds
    // the run's calls within a factor of two; then at forty calls spread up to that bound.
    const auto killedAt = [&](uint64_t call) {
        return start(exe, dir.path(), output / "out", std::nullopt,
                     std::make_pair(std::string("VELKOR_HOST_STOP"), std::to_string(call) + ":kill"));
    };
    uint64_t bound = 1024;
    for (;; bound *= 2) {
        arrange();
        const std::string how = finish(killedAt(bound));
        if (how == "exit code 0") break;
        ASSERT_EQ(how, "killed by signal 9");
    }
    int killedMidway = 0;
    for (int round = 1; round <= 40; ++round) {
        arrange();
        const std::string how = finish(killedAt(bound * static_cast<uint64_t>(round) / 41));
        if (how == "killed by signal 9") ++killedMidway;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + how);
        ASSERT_TRUE(how == "killed by signal 9" || how == "exit code 0") << how;

        const std::string now = testenv::readFile(dir / "fe/fastecho.cfg");
        ASSERT_EQ(now.size(), image.size());
        for (const auto& [from, to] : fecfg::differingRanges(image, now)) {
            const uint64_t table = config.tableOffset();
            ASSERT_GE(from, table) << "a byte before the area table changed at " << from;
            const uint64_t record = (from - table) / fecfg::recordSize;
            const uint64_t field = config.descriptionPosition(record);
            ASSERT_TRUE(from >= field && to <= field + fecfg::descriptionField)
                << "bytes " << from << "-" << to << " lie outside the description field of record " << record;
        }
        for (size_t i = 0; i < size_t(areaCount); ++i) {
            const std::string field = fecfg::descriptionFieldOf(now, i);
            if (field != fecfg::descriptionFieldOf(image, i) && field != fecfg::descriptionFieldOf(finished, i))
                FAIL() << "field " << i << " is neither old nor new: " << testenv::printable(field);
        }
        const testenv::Tree tree = testenv::snapshot(dir.path(), {program().build->programName});
        if (tree.count("fe/fastecho.bak") == 0) {
            // Only where a rename cannot take the name of a file (DOS, OS/2), between the two
            // renames, with the old copy set aside whole.
            EXPECT_NE(program().build->build, platform::Build::w32) << "fastecho.bak is gone";
            const auto aside = tree.find("fe/fastecho.$bk");
            EXPECT_TRUE(aside != tree.end() && aside->second.bytes == olderCopy) << "no whole old copy is left";
        }
        for (const auto& [name, entry] : tree) {
            if (name == "fe/fastecho.bak") {
                EXPECT_TRUE(entry.bytes == olderCopy || entry.bytes == image) << "the reserve copy is a part";
            } else if (name == "fe/fastecho.$00") {
                EXPECT_EQ(entry.bytes, image.substr(0, entry.bytes.size())) << "the waiting copy is a prefix";
            } else if (name == "fe/fastecho.$bk") {
                EXPECT_EQ(entry.bytes, olderCopy) << "the old copy set aside";
            } else if (name == "fe/fastecho.$wr") {
                EXPECT_EQ(entry.bytes, "") << "the marker of a run at its writes";
            } else if (name == "flags/febusy.0") {
                EXPECT_EQ(entry.bytes, "");
            } else if (name == "Velkor.cfg") {
                EXPECT_EQ(entry.bytes, settings);
            } else if (name == "echo.lst") {
                EXPECT_EQ(entry.bytes, list);
            } else {
                EXPECT_TRUE(name == "fe" || name == "flags" || name == "fe/fastecho.cfg" ||
                            name == program().build->programName)
                    << "left behind: " << name;
            }
        }
    }
    // At least the first half of the calls lie inside the run; a run that ended first is checked
    // the same way.
    EXPECT_GE(killedMidway, 20) << "too few rounds were killed while running";
}

// Velkor.cfg includes inc\1.cfg, which includes inc\2.cfg, ... down to the settings. The
// 16-bit program's stack cannot hold thousands of levels: it ends in the exit report with run-time
// error 202 before anything but the console and the error file is touched. The case directory is
// drive C: of the run, so the error file stays in it.
TEST_P(HostFaults, IncludeChainOfThousands) {
    constexpr int depth = 3000;
    testenv::TempDir dir, output;
    const std::string exe = programCopy(program(), dir);
    testenv::writeFile(dir / "Velkor.cfg", "INCLUDE inc\\1.cfg\r\n");
    for (int i = 1; i < depth; ++i)
        testenv::writeFile(dir / ("inc/" + std::to_string(i) + ".cfg"),
                           "; level " + std::to_string(i) + "\r\nINCLUDE inc\\" + std::to_string(i + 1) + ".cfg\r\n");
    testenv::writeFile(dir / ("inc/" + std::to_string(depth) + ".cfg"),
                       "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\n");
    testenv::writeFile(dir / "echo.lst", ",AREA.1,Chained\r\n");
    fecfg::Config config;
    config.busyFlagDirectory = testenv::dosPath(dir.path());
    config.areas = {{"AREA.0", 0, "", ""}, {"AREA.1", 0, "", ""}};
    const std::string image = config.build();
    testenv::writeFile(dir / "fe/fastecho.cfg", image);
    const testenv::CaseDrive drive = testenv::caseDrive(dir.path());

    const std::string how = finish(start(exe, dir.path(), output / "out", std::nullopt, drive.environment));
    const std::string out = testenv::readFile(output / "out");
    if (program().build->build == platform::Build::dpmi) {
        EXPECT_EQ(how, "exit code 202") << out;
        EXPECT_NE(out.find("\r\nError number 202 at "), std::string::npos) << testenv::printable(out);
        EXPECT_NE(out.find("\r\nCRITICAL ERROR: Stack overflow error.\r\n"), std::string::npos)
            << testenv::printable(out);
        EXPECT_EQ(testenv::readFile(dir / "fe/fastecho.cfg"), image);
        EXPECT_FALSE(testenv::exists(dir / "fe/fastecho.bak")) << "the run stopped while reading its settings";
        const std::string copied = std::string("Error info was also copied into file ") + drive.errorFileDos;
        EXPECT_NE(out.find(copied), std::string::npos) << testenv::printable(out);
        EXPECT_TRUE(testenv::isFile(drive.errorFile)) << "the report's file in the root of C:";
        return;
    }
    EXPECT_EQ(how, "exit code 0") << out;
    EXPECT_FALSE(testenv::exists(drive.errorFile)) << "a normal end writes no error file";
    const std::string end = "  > AREA.1\r\n  description(s) were added to 1 area(s)\r\n";
    EXPECT_NE(out.find(end), std::string::npos) << testenv::printable(out);
    EXPECT_EQ(testenv::readFile(dir / "fe/fastecho.cfg"), described(config, 1, "Chained").build());
    EXPECT_EQ(testenv::readFile(dir / "fe/fastecho.bak"), image);
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, HostFaults, testing::ValuesIn(e2e::hostProgramIndexes()),
                         e2e::programLabel);

}  // namespace
