// What the sysop keeps beside fastecho.cfg: the reserve copy replaces fastecho.bak only once
// the run holds the busy flag, a read-only backup does not block later runs, "/" separates path
// components, a flag that cannot be made is said, and an echolist too large for the build, or
// a pipe, is not read as empty. Every case compares the whole directory, time stamps and read-only states
// of the files that are to stay included, so a copy left waiting or a flag left behind fails it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness.h"

namespace {

using e2e::Scene;

const std::string earlierCopy = "the reserve copy of an earlier day";

fecfg::Config areas(const Scene& s) {
    fecfg::Config config;
    config.skipBytes = 40;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {{"R50.BONE", 0, "", ""}, {"SU.GENERAL", 0, "", "General talk"}};
    return config;
}

fecfg::Config described(fecfg::Config config, size_t area, const std::string& text) {
    config.areas.at(area).description = text;
    return config;
}

void arrange(Scene& s, const std::string& fastechoCfg = "fe\\fastecho.cfg") {
    s.settings({"FastechoCfg " + fastechoCfg, "LogFile velkor.log", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE,Backbone\r\n");
    s.logTo("velkor.log", "velkor.log");
}

// An earlier backup, read-only and a day old: a stop before the run holds the flag keeps it
// so, bytes, time stamp and attribute.
void earlierBackup(Scene& s) {
    s.file("fe\\fastecho.bak", earlierCopy);
    testenv::setModificationTime(s.host("fe\\fastecho.bak"), e2e::fixtureTime() - 86400);
    testenv::setWritable(s.host("fe\\fastecho.bak"), false);
}

void headerTooShort(Scene& s) {
    arrange(s);
    earlierBackup(s);
    s.file("fe\\fastecho.cfg", areas(s).build().substr(0, fecfg::headerSize - 1));
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to open file fe\\fastecho.cfg");
}

void flagPresent(Scene& s) {
    arrange(s);
    earlierBackup(s);
    s.fastecho(areas(s));
    s.file("fe\\febusy.0", "");  // the tosser is at work
    s.logStart("fe\\fastecho.bak");
    s.logFatal("another copy of fastecho/feutil/velkor is working!");
}

void waitingNameTaken(Scene& s) {
    // A waiting copy a killed run left: the next run takes the next name, and leaves that one.
    arrange(s);
    earlierBackup(s);
    s.fastecho(areas(s));
    s.file("fe\\fastecho.$00", "left by a run that was killed");
    s.file("fe\\febusy.0", "");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("another copy of fastecho/feutil/velkor is working!");
}

void readOnlyBackupReplaced(Scene& s) {
    // A copy of a read-only config is read-only; it is replaced like any other, and the new
    // copy carries the config's own attributes and time stamp.
    arrange(s);
    earlierBackup(s);
    const fecfg::Config config = areas(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", described(config, 0, "Backbone").build());
    s.expectReserveCopy(image);
    s.expectReadOnly("fe\\fastecho.bak", false);
}

void slashesSeparate(Scene& s) {
    // The current directory of drive Z: holds a fastecho.bak of its own, which a path cut at
    // "\" only ("Z:" + "fastecho.bak") would overwrite; the flag's directory is made level by
    // level and the flag removed at the end.
    std::string cfg = s.dos("fe\\fastecho.cfg");
    std::replace(cfg.begin(), cfg.end(), '\\', '/');
    arrange(s, cfg);
    s.file("fastecho.bak", "not the tosser's");
    fecfg::Config config = areas(s);
    std::string flags = s.dos("sem\\flags");
    std::replace(flags.begin(), flags.end(), '\\', '/');
    config.busyFlagDirectory = flags + "/";
    const std::string image = s.fastecho(config);
    std::string reserve = s.dos("fe\\fastecho.bak");
    std::replace(reserve.begin(), reserve.end(), '\\', '/');
    s.logStart(reserve);
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", described(config, 0, "Backbone").build());
    s.expectReserveCopy(image);
    s.expectDirectory("sem");
    s.expectDirectory("sem\\flags");
}

void flagCannotBeCreated(Scene& s) {
    // A directory where the flag would go: the run works without a lock, and says so.
    arrange(s);
    const fecfg::Config config = areas(s);
    const std::string image = s.fastecho(config);
    s.file("fe\\febusy.0\\kept.txt", "a directory of the flag's name");
    s.logStart("fe\\fastecho.bak");
    s.logWarning("unable to create busy flag " + s.dos("fe\\febusy.0"));
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", described(config, 0, "Backbone").build());
    s.expectReserveCopy(image);
}

void echolistOnTheNullDevice(Scene& s) {
    // A device has the size its platform gives it: the null device's is 0, an empty echolist.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist Z:\\dev\\null"});
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(areas(s));
    s.logStart("fe\\fastecho.bak");
    s.logEnd(0);
    s.expectReserveCopy(image);
}

using e2e::Case;

const Case cases[] = {
    {"ConfigCannotBeOpenedKeepsTheBackup", headerTooShort},
    {"FlagPresentKeepsTheBackup", flagPresent},
    {"WaitingNameTakenKeepsBoth", waitingNameTaken},
    {"ReadOnlyBackupIsReplaced", readOnlyBackupReplaced},
    {"SlashesSeparateComponents", slashesSeparate},
    {"FlagThatCannotBeCreatedIsSaid", flagCannotBeCreated},
    {"EcholistOnTheNullDeviceIsEmpty", echolistOnTheNullDevice},
};

class SysopFiles : public e2e::CaseRun {};

TEST_P(SysopFiles, Transcript) { playAndCheck(); }

INSTANTIATE_TEST_SUITE_P(Programs, SysopFiles, e2e::everyProgram(cases), e2e::caseTestName);

// Echolists of 2 GiB and more, sparse and kept outside the case directory, which is read
// whole: no build can read them, so the run stops as for an echolist it cannot open.
class LargeEcholist : public testing::TestWithParam<std::tuple<size_t, uint64_t>> {};

TEST_P(LargeEcholist, StopsAsUnopenable) {
    const e2e::Program& program = e2e::programs().at(std::get<0>(GetParam()));
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;
    testenv::TempDir dir, lists;
    const std::string list = lists / "echo.lst";
    {
        // A line at the start, as a build that wraps the size round would read it.
        const std::string line = ",R50.BONE,Backbone\r\n";
        const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, line.data(), line.size()), ssize_t(line.size()));
        const bool sized = ::ftruncate(fd, off_t(std::get<1>(GetParam()))) == 0;
        ::close(fd);
        if (!sized) GTEST_SKIP() << "the file system here cannot hold a file of that size";
    }
    Scene s(program, dir);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist " + testenv::dosPath(list)});
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(areas(s));
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to open file " + testenv::dosPath(list));
    s.expectReserveCopy(image);  // the run held the flag when it stopped, and removed it
    s.runAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Programs, LargeEcholist,
                         testing::Combine(testing::Range<size_t>(0, e2e::programs().size()),
                                          testing::Values(uint64_t{1} << 31, (uint64_t{1} << 32) + 20)),
                         [](const testing::TestParamInfo<LargeEcholist::ParamType>& param) {
                             return e2e::programs().at(std::get<0>(param.param)).label + "_" +
                                    std::to_string(std::get<1>(param.param));
                         });

// An echolist that is a named pipe, kept outside the case directory (which is read whole):
// a pipe has no size to read it to, so once its other end has come and gone the run stops as
// for an echolist it cannot open, having written nothing, and lets go of the flag.
class PipeEcholist : public testing::TestWithParam<size_t> {};

TEST_P(PipeEcholist, StopsAsUnopenable) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;
    testenv::TempDir dir, lists;
    const std::string pipe = lists / "echo.lst";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    Scene s(program, dir);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist " + testenv::dosPath(pipe)});
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(areas(s));
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to open file " + testenv::dosPath(pipe));
    s.expectReserveCopy(image);
    const e2e::PipeReleaser releaser(pipe);
    s.runAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Programs, PipeEcholist, testing::Range<size_t>(0, e2e::programs().size()),
                         e2e::programLabel);

// A second start while a run holds the flag and has begun to write: it stops at the flag, and
// fastecho.bak is still the copy the first run made, not a copy of the half-written config.
// The echolist is a named pipe, so the first run waits at it, holding the flag, until the test
// opens the other end.
class SecondStart : public testing::TestWithParam<size_t> {};

TEST_P(SecondStart, KeepsTheFirstRunsBackup) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;
    testenv::TempDir dir, scratch;
    const std::string exe = e2e::prepareRunHeldAtEcholist(program, dir.path());
    ASSERT_FALSE(exe.empty());
    fecfg::Config config;
    config.busyFlagDirectory = testenv::dosPath(dir / "fe");
    config.areas = {{"AREA.0", 0, "", ""}};
    const std::string image = config.build();
    testenv::writeFile(dir / "fe/fastecho.cfg", image);
    testenv::writeFile(dir / "fe/fastecho.bak", earlierCopy);

    const auto start = [&](const std::string& out) {
        return testenv::start({.argv = {exe}, .workingDirectory = dir.path(), .outputFile = out, .errorFile = out});
    };
    const pid_t first = start(scratch / "first");
    // The first run holds the flag and has put its copy in place once it waits at the echolist.
    // Where the old backup is deleted before the rename, there is a moment without one.
    const auto placed = [&] {
        try {
            return testenv::readFile(dir / "fe/fastecho.bak") == image;
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && !(testenv::exists(dir / "fe/febusy.0") && placed()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(testenv::exists(dir / "fe/febusy.0")) << "the first run holds the flag";

    // As if the first run had written half its descriptions.
    std::string halfWritten = image;
    halfWritten.replace(image.size() - 60, 8, "PARTIAL.");
    testenv::writeFile(dir / "fe/fastecho.cfg", halfWritten);
    const pid_t second = start(scratch / "second");
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << testenv::readFile(scratch / "second");
    const std::string stop = "Fatal: another copy of fastecho/feutil/velkor is working!\r\n\r\n";
    EXPECT_TRUE(testenv::readFile(scratch / "second").ends_with(stop)) << testenv::readFile(scratch / "second");
    EXPECT_EQ(testenv::readFile(dir / "fe/fastecho.bak"), image) << "the first run's reserve copy";

    // Let the first run go on, and end: a pipe has no size to read it to, so it stops there.
    const int writer = ::open((dir / "echo.lst").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << testenv::readFile(scratch / "first");
    EXPECT_TRUE(testenv::readFile(scratch / "first").ends_with("Fatal: unable to open file echo.lst\r\n\r\n"))
        << testenv::readFile(scratch / "first");

    ASSERT_EQ(std::remove((dir / "echo.lst").c_str()), 0);  // a snapshot would wait at the pipe
    testenv::Tree expected;
    expected["Velkor.cfg"] = testenv::Entry{false, "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\n"};
    expected["fe"] = testenv::Entry{true, {}};
    expected["fe/fastecho.cfg"] = testenv::Entry{false, halfWritten};
    expected["fe/fastecho.bak"] = testenv::Entry{false, image};
    expected[program.build->programName] = testenv::Entry{false, {}};
    EXPECT_EQ(testenv::snapshot(dir.path(), {program.build->programName}), expected)
        << "no flag and no waiting copy left";
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, SecondStart, testing::ValuesIn(e2e::hostProgramIndexes()), e2e::programLabel);

}  // namespace
