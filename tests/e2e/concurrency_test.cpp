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
#include <vector>

#include "harness.h"

namespace {

constexpr const char* busyStop = "Fatal: another copy of fastecho/feutil/velkor is working!\r\n\r\n";

std::vector<size_t> hostPrograms() {
    std::vector<size_t> indexes;
    for (size_t i = 0; i < e2e::programs().size(); ++i)
        if (!e2e::programs()[i].underWine) indexes.push_back(i);
    return indexes;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

using Clock = std::chrono::steady_clock;

struct Outcome {
    int exitCode = -1;  // -1: ended by a signal
    std::string out;
    std::string err;
    // When the first and the last "  > " line arrived: the run held the flag in between.
    std::optional<Clock::time_point> firstWrite, lastWrite;
};

// Starts count copies of the program in dir, all released at the same moment, reads their
// standard output as it comes, and waits for them.
std::vector<Outcome> runTogether(const std::string& program, const std::string& dir, const std::string& scratch,
                                 int count) {
    int gate[2];
    if (::pipe(gate) != 0) throw std::runtime_error("pipe");
    std::vector<pid_t> pids;
    std::vector<int> outs;
    for (int k = 0; k < count; ++k) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        const std::string err = scratch + "/err" + std::to_string(k);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            ::close(out[0]);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (e < 0 || ::chdir(dir.c_str()) != 0) ::_exit(120);
            ::dup2(out[1], 1);
            ::dup2(e, 2);
            char go;
            if (::read(gate[0], &go, 1) != 0) ::_exit(121);  // the gate opens when it is closed
            ::close(gate[0]);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(122);
        }
        ::close(out[1]);
        pids.push_back(pid);
        outs.push_back(out[0]);
    }
    for (int fd : outs) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::close(gate[0]);
    ::close(gate[1]);

    std::vector<Outcome> outcomes(static_cast<size_t>(count));
    std::vector<std::string> pending(static_cast<size_t>(count));
    size_t open = outs.size();
    while (open > 0) {
        std::vector<pollfd> fds;
        for (int fd : outs) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 1000);
        const Clock::time_point now = Clock::now();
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
            pending[k].append(buffer, size_t(n));
            for (size_t end; (end = pending[k].find("\r\n")) != std::string::npos; pending[k].erase(0, end + 2)) {
                if (pending[k].compare(0, 4, "  > ") != 0) continue;
                if (!outcomes[k].firstWrite) outcomes[k].firstWrite = now;
                outcomes[k].lastWrite = now;
            }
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
                ASSERT_TRUE(o.firstWrite && o.lastWrite) << testenv::printable(o.out);
            } else {
                EXPECT_EQ(o.exitCode, 255) << testenv::printable(o.out);
                EXPECT_TRUE(endsWith(o.out, busyStop)) << testenv::printable(o.out);
            }
        }
        ASSERT_GE(passed.size(), 1u) << "no run of the group passed the flag";
        if (passed.size() == 1) {
            ++contended;
        } else {
            // A run started late on a loaded machine may find the work already done and the flag
            // gone: that is one run after the other, and their writes do not overlap.
            for (size_t a = 0; a < passed.size(); ++a)
                for (size_t b = a + 1; b < passed.size(); ++b)
                    ASSERT_TRUE(*passed[a]->lastWrite < *passed[b]->firstWrite ||
                                *passed[b]->lastWrite < *passed[a]->firstWrite)
                        << "two runs wrote descriptions at the same time";
        }
        ASSERT_FALSE(testenv::exists(dir / "flags/febusy.0")) << "the flag is left behind";
        ASSERT_EQ(testenv::readFile(dir / "fe/fastecho.cfg"), expected) << "fastecho.cfg differs from one run's";
    }
    EXPECT_GE(contended, 50) << "groups in which one run held the flag against the others, of " << groups;
    std::printf("%s: %d groups, %d of them contended\n", program.label.c_str(), groups, contended);
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, Concurrency, testing::ValuesIn(hostPrograms()),
                         [](const testing::TestParamInfo<size_t>& param) {
                             return e2e::programs().at(param.param).label;
                         });

}  // namespace
