// fastecho.cfg held open without sharing by another program, under Wine, where kernel32
// enforces sharing between processes: the reserve copy cannot open its source, so the run
// stops before it touches anything. The holder is velkor-holdfile.exe, built beside
// velkor-w32.exe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "harness.h"

namespace {

// velkor-holdfile.exe under Wine, holding one file from start() until release(). Its
// standard output and error are kept for the failure messages.
class Holder {
public:
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { release(); }

    // Starts it on dosName and waits for its "holding" line; false when it did not come.
    bool start(const std::string& program, const std::string& dosName) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        pid_ = testenv::start({.argv = {"wine", program, dosName},
                               .environment = e2e::wineEnvironment(),
                               .input = in[0],
                               .output = out[1],
                               .error = out[1]});
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        // The MinGW runtime may end the line with CR LF.
        const std::string line = "holding " + dosName;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (said_.find(line) == std::string::npos || said_.find('\n', said_.find(line)) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline || !readSome(100)) return false;
        }
        return true;
    }

    // Closes its standard input and waits for it; its exit code, or -1.
    int release() {
        if (pid_ <= 0) return exitCode_;
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pid_t ended = 0;
        while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            readSome(100);
        }
        if (ended == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        exitCode_ = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (output_ >= 0) ::close(output_);
        output_ = -1;
        return exitCode_;
    }

    const std::string& said() const { return said_; }

private:
    // Waits up to ms for output and takes what came; false once the output has ended.
    bool readSome(int ms) {
        if (output_ < 0) return false;
        pollfd polled{output_, POLLIN, 0};
        if (::poll(&polled, 1, ms) <= 0) return true;
        char buffer[1024];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            said_.append(buffer, static_cast<size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) return true;
        ::close(output_);
        output_ = -1;
        return false;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int exitCode_ = -1;
    std::string said_;
};

TEST(SharingUnderWine, FastechoCfgHeldWithoutSharingStopsTheReserveCopy) {
    const e2e::Program& program = e2e::windowsProgram();
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string holder = e2e::besideWindowsProgram("velkor-holdfile.exe");
    if (!testenv::isFile(holder)) GTEST_SKIP() << "the holder tool is not built beside the Windows program: " << holder;
    const std::string problem = e2e::ensureWinePrefix();
    ASSERT_TRUE(problem.empty()) << problem;

    testenv::TempDir dir;
    e2e::Scene s(program, dir);
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {{"R50.SYSOP", 0x11, "Z:\\FE\\MSG\\R50SYSOP", ""}};
    s.settings({
        "FastechoCfg  " + s.dos("fe\\fastecho.cfg"),
        "LogFile      velkor.log",
        "Echolist     echo.lst",
    });
    s.file("echo.lst", ",R50.SYSOP,Region 2:50 official Sysop echo,R50C,2:50/0,\r\n");
    s.logTo("velkor.log", "velkor.log");
    s.fastecho(config);

    Holder held;
    ASSERT_TRUE(held.start(holder, s.dos("fe\\fastecho.cfg")))
        << "velkor-holdfile.exe did not report holding the file; it said: " << testenv::printable(held.said());

    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logFatal("unable to make reserve copy");
    // fastecho.cfg stays as arranged, byte for byte and with its time stamp; the copy and
    // the flag never come into being.
    s.expectModificationTime("fe\\fastecho.cfg", e2e::fixtureTime());
    s.expectGone("fe\\fastecho.bak");
    s.expectGone("fe\\febusy.0");
    s.runAndCheck();

    EXPECT_EQ(held.release(), 0) << "velkor-holdfile.exe said: " << testenv::printable(held.said());
}

// velkor-check-w32.exe on the same setup says who is in the way, not only the number.
TEST(SharingUnderWine, CheckSaysAnotherProgramHoldsFastechoCfg) {
    const e2e::Program& program = e2e::windowsProgram();
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string holder = e2e::besideWindowsProgram("velkor-holdfile.exe");
    if (!testenv::isFile(holder)) GTEST_SKIP() << "the holder tool is not built beside the Windows program: " << holder;
    const std::string problem = e2e::ensureWinePrefix();
    ASSERT_TRUE(problem.empty()) << problem;

    testenv::TempDir dir;
    e2e::Scene s(program, dir);
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {{"R50.SYSOP", 0x11, "Z:\\FE\\MSG\\R50SYSOP", ""}};
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.SYSOP,Region 2:50 official Sysop echo\r\n");
    s.fastecho(config);
    s.runCompanion("check");
    s.args = {};
    s.environment("LC_ALL", "C");

    Holder held;
    ASSERT_TRUE(held.start(holder, s.dos("fe\\fastecho.cfg")))
        << "velkor-holdfile.exe did not report holding the file; it said: " << testenv::printable(held.said());

    s.exitCode = 2;
    s.outFirst("VELKOR-CHECK CRITICAL - the run would stop: unable to make reserve copy");
    s.outAmong("  - " + s.fullPathForm(s.dos("fe\\fastecho.cfg")) + " cannot be read: the run stops with \"unable "
               "to make reserve copy\"; another program holds it open: end that program (the tosser, an editor), "
               "then run again");
    s.outAmong("  can be read: no (error 32: a sharing violation, another program holds the file open)");
    s.expectModificationTime("fe\\fastecho.cfg", e2e::fixtureTime());
    s.runAndCheck();

    EXPECT_EQ(held.release(), 0) << "velkor-holdfile.exe said: " << testenv::printable(held.said());
}

}  // namespace
