// A log that other programs write to while a run has it open: what they add stays where they
// wrote it, and every line of the run goes to the end of the file as it is at that moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

constexpr const char* earlierRun = "\r\n> 01 Feb 01 04:05:06 K.T. Velkor [W32] ver 0.3 started:\r\n";

std::string title(const e2e::Program& program) {
    return std::string("Velkor ") + program.build->titleTag + " ver 0.3";
}

// The programs whose every write to the log lands at the end in one step.
std::vector<size_t> appendingInOneStep() {
    std::vector<size_t> indexes;
    for (size_t i : e2e::hostProgramIndexes())
        if (e2e::programs().at(i).build->build == platform::Build::w32) indexes.push_back(i);
    return indexes;
}

// A run's file line with its date and time masked.
std::string line(char mark, const std::string& text) {
    return std::string(1, mark) + " " + e2e::maskedDateTime + " K.T. " + text + "\r\n";
}

// The lines of a log, each with its CR LF; a rest without one is a line of its own.
std::vector<std::string> linesOf(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        end = end == std::string::npos ? log.size() : end + 2;
        lines.push_back(log.substr(at, end - at));
        at = end;
    }
    return lines;
}

// The run is held at its echolist, a named pipe, once it has written its first lines and
// holds the flag. Meanwhile another program adds ten lines to the log; then the run goes on to
// its next line.
// Host programs only: Wine's open of a named pipe does not wait for its other end.
class LinesAddedDuringARun : public testing::TestWithParam<size_t> {};

TEST_P(LinesAddedDuringARun, StayWhereTheyWereWritten) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;

    testenv::TempDir dir, scratch;
    const std::string exe = e2e::prepareRunHeldAtEcholist(program, dir.path(), {"LogFile velkor.log"});
    ASSERT_FALSE(exe.empty());
    fecfg::Config config;
    config.busyFlagDirectory = testenv::dosPath(dir / "fe");
    config.areas = {{"AREA.0", 0, "", ""}};
    testenv::writeFile(dir / "fe/fastecho.cfg", config.build());
    testenv::writeFile(dir / "velkor.log", earlierRun);

    const std::string out = scratch / "out";
    const pid_t run = testenv::start({.argv = {exe},
                                      .workingDirectory = dir.path(),
                                      .outputFile = out,
                                      .errorFile = scratch / "err"});
    // Once the run holds the flag and has written its reserve-copy line, its next line waits
    // for the echolist, which waits for the test.
    const std::string firstLines = e2e::maskLogTimes(earlierRun) + "\r\n" + line('>', title(program) + " started:") +
                                   line('%', "  making reserve copy of fastecho.cfg - fe\\fastecho.bak");
    std::string first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        first = testenv::readFile(dir / "velkor.log");
        if (testenv::exists(dir / "fe/febusy.0") && e2e::maskLogTimes(first) == firstLines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(e2e::maskLogTimes(first), firstLines) << testenv::readFile(out);
    ASSERT_TRUE(testenv::exists(dir / "fe/febusy.0")) << "the run holds the flag";

    std::string theirs;
    const int other = ::open((dir / "velkor.log").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    for (int i = 0; i < 10; ++i) {
        const std::string text = "> 03 Feb 01 04:05:" + std::to_string(10 + i) + " BINK another program's line\r\n";
        ASSERT_EQ(::write(other, text.data(), text.size()), ssize_t(text.size()));
        theirs += text;
    }
    ::close(other);
    // Opening the pipe's other end lets the run go on. The run may not be at the open yet, and
    // the other end opens only once it is.
    int writer = -1;
    const auto openDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writer < 0 && std::chrono::steady_clock::now() < openDeadline) {
        writer = ::open((dir / "echo.lst").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(writer, 0) << "the run never opened the echolist: " << testenv::readFile(out);
    ::close(writer);

    // A pipe has no size to read it to: the run's next line is its stop.
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << testenv::readFile(out);
    const std::string log = testenv::readFile(dir / "velkor.log");
    ASSERT_GE(log.size(), first.size() + theirs.size());
    EXPECT_EQ(testenv::printable(log.substr(0, first.size() + theirs.size())), testenv::printable(first + theirs));
    EXPECT_EQ(e2e::maskLogTimes(log.substr(first.size() + theirs.size())),
              line('!', "Fatal: unable to open file echo.lst"));
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, LinesAddedDuringARun, testing::ValuesIn(e2e::hostProgramIndexes()),
                         e2e::programLabel);

// Twenty runs started at one moment on one log: most stop at the flag one of them holds, and
// every line of every run, as its output tells them, is in the log, whole, after what the log
// held before. Only where a write lands at the end in one step, as velkor-w32's does over the
// stand-in (and on Windows): the appends of velkor-os2 and velkor-dpmi are a move to the end
// and a write, between which the write of a run started at the same moment can land, and under
// Wine 8 so are velkor-w32's.
class RunsStartedTogether : public testing::TestWithParam<size_t> {};

TEST_P(RunsStartedTogether, KeepEveryLineOfTheLog) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;

    testenv::TempDir dir, scratch;
    const std::string exe = dir / program.build->programName;
    testenv::copyFile(program.file, exe);
    testenv::writeFile(dir / "Velkor.cfg", "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\nLogFile velkor.log\r\n");
    testenv::writeFile(dir / "echo.lst", "");
    fecfg::Config config;
    config.busyFlagDirectory = testenv::dosPath(dir / "fe");
    config.areas = {{"AREA.0", 0, "", ""}};
    testenv::writeFile(dir / "fe/fastecho.cfg", config.build());
    testenv::writeFile(dir / "velkor.log", earlierRun);

    constexpr int count = 20;
    testenv::Gate gate;
    std::vector<pid_t> runs;
    for (int k = 0; k < count; ++k) {
        const std::string out = scratch / ("out" + std::to_string(k));
        runs.push_back(testenv::start({.argv = {exe},
                                       .workingDirectory = dir.path(),
                                       .outputFile = out,
                                       .errorFile = scratch / ("err" + std::to_string(k)),
                                       .gate = &gate}));
    }
    gate.open();

    // What each run's block holds, by how it ended.
    const std::string started = line('>', title(program) + " started:");
    const std::string copied = line('%', "  making reserve copy of fastecho.cfg - fe\\fastecho.bak");
    std::vector<std::string> expected;
    int passed = 0;
    for (int k = 0; k < count; ++k) {
        int status = 0;
        ASSERT_EQ(::waitpid(runs[size_t(k)], &status, 0), runs[size_t(k)]);
        const std::string out = testenv::readFile(scratch / ("out" + std::to_string(k)));
        ASSERT_TRUE(WIFEXITED(status)) << out;
        expected.insert(expected.end(), {"\r\n", started, copied});
        // A run that meets the flag as it goes ("unable to create busy flag") logs its warning.
        for (const std::string& shown : linesOf(out))
            if (shown.starts_with("Warning: ")) expected.push_back(line('?', shown.substr(0, shown.size() - 2)));
        if (WEXITSTATUS(status) == 0) {
            ++passed;
            expected.insert(expected.end(), {line('i', "  description(s) were added to 0 area(s)"),
                                             line('>', title(program) + " finished.")});
        } else {
            ASSERT_EQ(WEXITSTATUS(status), 255) << out;
            expected.push_back(line('!', "Fatal: another copy of fastecho/feutil/velkor is working!"));
        }
    }
    EXPECT_GE(passed, 1);

    const std::string log = testenv::readFile(dir / "velkor.log");
    ASSERT_EQ(log.substr(0, std::string(earlierRun).size()), earlierRun) << "the lines the log held before";
    const std::string masked = e2e::maskLogTimes(log.substr(std::string(earlierRun).size()));
    std::vector<std::string> got = linesOf(masked);
    const long startedLines = std::count(got.begin(), got.end(), started);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(startedLines, count) << "start lines in the log";
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << "the lines of the log are not those of the runs, " << passed << " of which passed the flag; missing:\n"
        << testing::PrintToString(missing) << "\nnot from a run:\n" << testing::PrintToString(extra) << "\nthe log:\n"
        << masked;
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, RunsStartedTogether, testing::ValuesIn(appendingInOneStep()),
                         e2e::programLabel);

}  // namespace
