// Concurrent runs: groups of two and three copies of a host program started at the same moment
// against one setup. Exactly one of each group takes the busy flag and does the work; the others
// stop at the flag with exit code 255. Afterwards the flag is gone and fastecho.cfg holds what one
// run alone gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

constexpr const char* busyStop = "Fatal: another copy of fastecho/feutil/velkor is working!\r\n\r\n";
// A pipe has no size to read it to: the run held at one stops once it is let go.
constexpr const char* pipeStop = "Fatal: unable to open file echo.lst\r\n\r\n";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Outcome {
    int exitCode = -1;  // -1: ended by a signal
    std::string out;
    std::string err;
};

// Starts count copies of the program in dir, all released at the same moment, reads their
// standard output as it comes (it can be more than a pipe holds), and waits for them.
std::vector<Outcome> runTogether(const std::string& program, const std::string& dir, const std::string& scratch,
                                 int count) {
    testenv::Gate gate;
    std::vector<pid_t> pids;
    std::vector<int> outs;
    for (int k = 0; k < count; ++k) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        outs.push_back(out[0]);
        pids.push_back(testenv::start({.argv = {program},
                                       .workingDirectory = dir,
                                       .output = out[1],
                                       .errorFile = scratch + "/err" + std::to_string(k),
                                       .gate = &gate}));
        ::close(out[1]);
    }
    gate.open();

    std::vector<Outcome> outcomes(static_cast<size_t>(count));
    size_t open = outs.size();
    while (open > 0) {
        std::vector<pollfd> fds;
        for (int fd : outs) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 1000);
        for (size_t k = 0; k < outs.size(); ++k) {
            if (outs[k] < 0 || fds[k].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(outs[k], buffer, sizeof buffer);
            if (n <= 0) {
                ::close(outs[k]);
                outs[k] = -1;
                --open;
                continue;
            }
            outcomes[k].out.append(buffer, size_t(n));
        }
    }
    for (int k = 0; k < count; ++k) {
        int status = 0;
        ::waitpid(pids[size_t(k)], &status, 0);
        outcomes[size_t(k)].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcomes[size_t(k)].err = testenv::readFile(scratch + "/err" + std::to_string(k));
    }
    return outcomes;
}

class Concurrency : public testing::TestWithParam<size_t> {};

TEST_P(Concurrency, OneRunOfEachGroupPassesTheFlag) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;

    testenv::TempDir dir, scratch;
    const std::string exe = dir / program.build->programName;
    testenv::copyFile(program.file, exe);
    testenv::writeFile(dir / "Velkor.cfg", "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\nForceDesc yes\r\n");
    // Enough work that the run holding the flag is still at it when the others look.
    fecfg::Config config;
    config.skipBytes = 100;
    config.busyFlagDirectory = testenv::dosPath(dir / "flags");
    fecfg::Config done = config;
    std::string list;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "AREA." + std::to_string(i);
        config.areas.push_back({name, 0, "", i % 2 ? "old text" : ""});
        done.areas.push_back({name, 0, "", "new text " + std::to_string(i)});
        list += ";\r\n," + name + ",new text " + std::to_string(i) + "\r\n";
    }
    testenv::writeFile(dir / "echo.lst", list);
    const std::string image = config.build();
    const std::string expected = done.build();

    // Two hundred contended groups, or as many as a slow (sanitizer) build gets through in time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    int groups = 0;
    int contended = 0;  // groups in which the others found the flag of one
    for (; contended < 200 && std::chrono::steady_clock::now() < deadline; ++groups) {
        const int size = 2 + groups % 2;
        testenv::writeFile(dir / "fe/fastecho.cfg", image);
        const std::vector<Outcome> outcomes = runTogether(exe, dir.path(), scratch.path(), size);
        SCOPED_TRACE("group " + std::to_string(groups) + " of " + std::to_string(size));
        std::vector<const Outcome*> passed;
        for (const Outcome& o : outcomes) {
            EXPECT_EQ(o.err, "") << "standard error";
            if (o.exitCode == 0) {
                passed.push_back(&o);
                EXPECT_TRUE(endsWith(o.out, "[memory leak = 0]\r\n")) << testenv::printable(o.out);
            } else {
                EXPECT_EQ(o.exitCode, 255) << testenv::printable(o.out);
                EXPECT_TRUE(endsWith(o.out, busyStop)) << testenv::printable(o.out);
            }
        }
        ASSERT_GE(passed.size(), 1u) << "no run of the group passed the flag";
        // On a loaded machine a run may start so late that the work is done and the flag gone:
        // one run after the other. The test below shows that runs at work together never both pass.
        if (passed.size() == 1) ++contended;
        ASSERT_FALSE(testenv::exists(dir / "flags/febusy.0")) << "the flag is left behind";
        ASSERT_EQ(testenv::readFile(dir / "fe/fastecho.cfg"), expected) << "fastecho.cfg differs from one run's";
    }
    EXPECT_GE(contended, 50) << "groups in which one run held the flag against the others, of " << groups;
    std::printf("%s: %d groups, %d of them contended\n", program.label.c_str(), groups, contended);
}

// The echolist is a named pipe: the run that passes the flag waits at its open, holding the
// flag, until the test opens the other end. So every other run of the group meets the flag, and
// a second run that passed it would wait there too instead of stopping.
TEST_P(Concurrency, RunsAtWorkTogetherNeverBothPass) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;

    testenv::TempDir dir, scratch;
    const std::string exe = e2e::prepareRunHeldAtEcholist(program, dir.path());
    ASSERT_FALSE(exe.empty());
    fecfg::Config config;
    config.busyFlagDirectory = testenv::dosPath(dir / "flags");
    config.areas = {{"AREA.0", 0, "", ""}, {"AREA.1", 0, "", "kept"}};
    const std::string image = config.build();
    testenv::writeFile(dir / "fe/fastecho.cfg", image);

    for (int group = 0; group < 200; ++group) {
        const int size = 2 + group % 2;
        SCOPED_TRACE("group " + std::to_string(group) + " of " + std::to_string(size));
        testenv::Gate gate;
        std::vector<pid_t> pids;
        for (int k = 0; k < size; ++k) {
            const std::string out = scratch / ("out" + std::to_string(k));
            pids.push_back(testenv::start(
                {.argv = {exe}, .workingDirectory = dir.path(), .outputFile = out, .errorFile = out, .gate = &gate}));
        }
        gate.open();

        // All but one stop at the flag; the one left waits for the echolist.
        std::vector<int> stopped;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (int(stopped.size()) < size - 1 && std::chrono::steady_clock::now() < deadline) {
            for (pid_t& pid : pids) {
                int status = 0;
                if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                    stopped.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                    pid = -1;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const bool flagHeld = testenv::exists(dir / "flags/febusy.0");
        // Opening the other end lets every waiting run go on, and stop at the pipe. The run at
        // work may not have reached the echolist yet, and the other end opens only once it has.
        int writer = -1;
        const auto openDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (writer < 0 && std::chrono::steady_clock::now() < openDeadline) {
            writer = ::open((dir / "echo.lst").c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        int passed = 0;
        for (pid_t pid : pids) {
            if (pid <= 0) continue;
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 255) ++passed;
        }
        if (writer >= 0) ::close(writer);

        ASSERT_EQ(int(stopped.size()), size - 1) << "runs that stopped while one held the flag";
        for (int code : stopped) EXPECT_EQ(code, 255);
        ASSERT_TRUE(flagHeld) << "the run at work holds the flag";
        ASSERT_EQ(passed, 1) << "the run at work passed the flag and went on to the echolist";
        int busy = 0, atPipe = 0;
        for (int k = 0; k < size; ++k) {
            const std::string out = testenv::readFile(scratch / ("out" + std::to_string(k)));
            busy += endsWith(out, busyStop) ? 1 : 0;
            atPipe += endsWith(out, pipeStop) ? 1 : 0;
        }
        ASSERT_EQ(busy, size - 1) << "runs that stopped with the flag message";
        ASSERT_EQ(atPipe, 1) << "the run at work stops at the pipe";
        ASSERT_FALSE(testenv::exists(dir / "flags/febusy.0")) << "the flag is left behind";
        ASSERT_EQ(testenv::readFile(dir / "fe/fastecho.cfg"), image) << "a run that stopped changes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, Concurrency, testing::ValuesIn(e2e::hostProgramIndexes()),
                         e2e::programLabel);

}  // namespace
