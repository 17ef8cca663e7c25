// The real Windows program: what the executable file is made of, and how its processor faults
// and Ctrl-C end under Wine. The faults come from velkor-w32-faults.exe, the same program
// with the test-only fault trigger (VELKOR_FAULT) that the shipped program does not contain.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

std::string objdump() { return testenv::findOnPath("i686-w64-mingw32-objdump"); }

// `objdump <option> file`, or a failure recorded and empty.
std::string dump(const std::string& option, const std::string& file) {
    const testenv::Result result = testenv::run({{objdump(), option, file}, "", {}, std::chrono::seconds(60)});
    EXPECT_EQ(result.exitCode, 0) << objdump() << " " << option << " " << file << ": " << result.err;
    return result.out;
}

// The values after each occurrence of marker, up to the end of its line.
std::vector<std::string> fieldsAfter(const std::string& text, const std::string& marker) {
    std::vector<std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) fields.push_back(line.substr(at + marker.size()));
    }
    return fields;
}

// Names of the imported functions: the "<vma> <hint> <name>" lines under each DLL's
// "vma:  Hint/Ord Member-Name Bound-To" header.
std::vector<std::string> importedFunctions(const std::string& headers) {
    std::vector<std::string> names;
    static const std::regex entry(R"(^\s+[0-9a-f]+\s+[0-9]+\s+([A-Za-z_][A-Za-z0-9_]*)\s*$)");
    std::istringstream lines(headers);
    std::string line;
    bool inList = false;
    while (std::getline(lines, line)) {
        if (line.find("Member-Name") != std::string::npos) {
            inList = true;
            continue;
        }
        std::smatch m;
        if (inList && std::regex_match(line, m, entry)) {
            names.push_back(m[1]);
        } else if (inList && line.find_first_not_of(" \t") == std::string::npos) {
            inList = false;
        }
    }
    return names;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(WindowsProgramFile, IsASmallConsoleProgramImportingOnlyKernel32) {
    struct Row {
        const char* what;
        std::string file;
        bool shipped;
    } rows[] = {
        {"the shipped program", e2e::windowsProgram().file, true},
        {"the fault-trigger build", e2e::besideWindowsProgram("velkor-w32-faults.exe"), false},
    };
    const std::string& shippedFile = e2e::windowsProgram().file;
    if (shippedFile.empty() || !testenv::isFile(shippedFile))
        GTEST_SKIP() << "the Windows program is not built: '" << shippedFile << "' (scripts/test builds build-win32)";
    if (objdump().empty()) GTEST_SKIP() << "i686-w64-mingw32-objdump is not installed";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.file);
        if (!testenv::isFile(row.file)) {
            ADD_FAILURE() << "not built beside the shipped program";
            continue;
        }
        const std::string headers = dump("-p", row.file);
        EXPECT_EQ(fieldsAfter(headers, "DLL Name: "), std::vector<std::string>{"KERNEL32.dll"});
        EXPECT_EQ(fieldsAfter(headers, "Magic\t\t\t"), std::vector<std::string>{"010b\t(PE32)"});
        EXPECT_EQ(fieldsAfter(headers, "Subsystem\t\t"), std::vector<std::string>{"00000003\t(Windows CUI)"});

        const std::vector<std::string> functions = importedFunctions(headers);
        EXPECT_TRUE(contains(functions, "CreateFileA") && contains(functions, "ExitProcess"))
            << "the import list was not read: " << functions.size() << " names";
        // The trigger's own calls mark it: the shipped program must not carry it.
        EXPECT_EQ(contains(functions, "GetEnvironmentVariableA"), !row.shipped);

        struct stat info {};
        ASSERT_EQ(::stat(row.file.c_str(), &info), 0);
        EXPECT_LT(info.st_size, 100 * 1024) << "bytes: the program is meant to stay in tens of kilobytes";
    }
}


// A run of the fault program under Wine; Ctrl-C (SIGINT, which Wine hands to the console
// control handlers on a thread of their own) is sent each time standard error shows the next
// text of interruptAt.
struct WineRun {
    std::string out, err;
    int exitCode = -1;
    bool timedOut = false;
    size_t interruptions = 0;  // Ctrl-Cs sent
};

WineRun runUnderWine(const std::vector<std::string>& argv, const std::string& directory,
                     const std::vector<std::pair<std::string, std::string>>& environment,
                     const std::vector<std::string>& interruptAt = {}) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = testenv::start({.argv = argv,
                                      .workingDirectory = directory,
                                      .environment = environment,
                                      .output = outPipe[1],
                                      .error = errPipe[1],
                                      .inputFile = "/dev/null",
                                      .ownProcessGroup = true});
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    int fds[2] = {outPipe[0], errPipe[0]};
    WineRun run;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(2);
    // A process that Wine started for the program may hold the pipes on: once the program
    // has gone, its output is read for a moment more, not to the end of the stream.
    std::optional<Clock::time_point> drainUntil;
    int status = 0;
    char buffer[4096];
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (!drainUntil && Clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        if (drainUntil && Clock::now() >= *drainUntil) break;
        pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (::poll(polled, 2, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
        if (run.interruptions < interruptAt.size() && run.err.find(interruptAt[run.interruptions]) != std::string::npos) {
            ::kill(pid, SIGINT);
            ++run.interruptions;
        }
        if (!drainUntil && ::waitpid(pid, &status, WNOHANG) == pid) drainUntil = Clock::now() + std::chrono::seconds(2);
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    if (!drainUntil) ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// The address range of the program's code, from its section headers.
struct CodeRange {
    uint32_t from = 0, to = 0;
};
CodeRange textSection(const std::string& file) {
    static const std::regex text(R"(^\s*\d+\s+\.text\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s)");
    std::istringstream lines(dump("-h", file));
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, text)) {
            const auto size = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
            const auto start = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
            return {start, start + size};
        }
    }
    return {};
}

// Stands in the expected texts for the eight hex digits of a code address.
constexpr const char* addressMark = "XXXXXXXX";

// Replaces each "Error number NNN at HHHHHHHH" / "Runtime error NNN at HHHHHHHH" address by the
// mark and collects the addresses; a dated separator line gets its date masked too.
std::string maskAddresses(const std::string& text, std::vector<uint32_t>& addresses) {
    static const std::regex located(R"(((?:Error number|Runtime error) \d+ at )([0-9A-F]{8}))");
    static const std::regex dated(R"(----- \d\d [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d -----)");
    std::string masked;
    auto from = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), located), end; it != end; ++it) {
        masked.append(from, (*it)[2].first);
        masked += addressMark;
        addresses.push_back(static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16)));
        from = (*it)[2].second;
    }
    masked.append(from, text.cend());
    return std::regex_replace(masked, dated, "----- DD Mon YY HH:MM:SS -----");
}

struct FaultCase {
    const char* name;
    const char* trigger;  // VELKOR_FAULT
    int number;
    const char* line2;    // empty: the error lies outside the report's classes
    std::vector<std::string> interruptAt = {};  // the program's words on standard error at which Ctrl-C comes
};

[[maybe_unused]] void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultsUnderWine : public testing::TestWithParam<FaultCase> {};

// The fault ends the run at its first console line, where the exit report is in place: the
// report on the console and in the error file, the error number as exit code, and one address
// in every line, inside the program's code (the faulting instruction, or for Ctrl-C the call
// that took it).
TEST_P(FaultsUnderWine, EndInTheExitReport) {
    const FaultCase& c = GetParam();
    const std::string program = e2e::besideWindowsProgram("velkor-w32-faults.exe");
    const std::string why = e2e::whyUnavailable(e2e::windowsProgram());
    if (!why.empty()) GTEST_SKIP() << why;
    if (!testenv::isFile(program)) GTEST_SKIP() << "the fault-trigger build is not built: " << program;
    if (objdump().empty()) GTEST_SKIP() << "i686-w64-mingw32-objdump is not installed";
    const std::string problem = e2e::ensureWinePrefix();
    ASSERT_TRUE(problem.empty()) << problem;

    testenv::TempDir dir;
    testenv::copyFile(program, dir / "velkor-w32-faults.exe");
    const e2e::WineDrive drive(dir.path());
    ASSERT_NE(drive.letter(), 0) << "no drive letter free in " << VELKOR_WINEPREFIX << "/dosdevices";
    const std::string root = std::string(1, drive.letter()) + ":\\";
    const std::string errorFile = root + "_error!_.dp$";

    auto environment = e2e::wineEnvironment();
    environment.emplace_back("VELKOR_FAULT", c.trigger);
    const WineRun run = runUnderWine({"wine", root + "velkor-w32-faults.exe"}, dir.path(), environment, c.interruptAt);
    const std::string context = std::string("VELKOR_FAULT=") + c.trigger + " in " + dir.path();
    ASSERT_FALSE(run.timedOut) << context << "; standard error: " << testenv::printable(run.err);
    EXPECT_EQ(run.interruptions, c.interruptAt.size()) << "Ctrl-Cs sent; standard error: " << testenv::printable(run.err);
    EXPECT_EQ(run.err.find("no other Ctrl-C came"), std::string::npos) << context;

    const std::string line1 = "Error number " + std::to_string(c.number) + " at " + addressMark;
    std::string expectedOut = line1 + "\r\n";
    std::string expectedFile = "----- DD Mon YY HH:MM:SS -----\r\n" + line1 + "\r\n";
    if (*c.line2 != 0) {
        expectedOut += std::string(c.line2) + "\r\n\r\nError info was also copied into file " + errorFile + "\r\n";
        expectedFile += std::string(c.line2) + "\r\n-----\r\n";
    }
    std::vector<uint32_t> addresses;
    EXPECT_EQ(testenv::printable(maskAddresses(run.out, addresses)), testenv::printable(expectedOut))
        << "standard output of " << context;
    EXPECT_EQ(run.exitCode, c.number) << context;
    const std::string written = testenv::exists(dir / "_error!_.dp$") ? testenv::readFile(dir / "_error!_.dp$") : "";
    EXPECT_EQ(testenv::printable(maskAddresses(written, addresses)), testenv::printable(expectedFile))
        << "the error file " << errorFile << " of " << context;

    // Wine may talk on standard error; of the program's own only the fallback line of an error
    // that the report leaves unhandled may be there.
    std::vector<uint32_t> fallback;
    const std::string err = maskAddresses(run.err, fallback);
    const std::string fallbackLine = "Runtime error " + std::to_string(c.number) + " at " + addressMark + " TID=1.\r\n";
    EXPECT_EQ(err.find(fallbackLine) != std::string::npos, *c.line2 == 0)
        << "fallback line '" << testenv::printable(fallbackLine) << "' on standard error: " << testenv::printable(run.err);
    addresses.insert(addresses.end(), fallback.begin(), fallback.end());

    const CodeRange code = textSection(program);
    ASSERT_FALSE(addresses.empty()) << context;
    for (const uint32_t address : addresses) {
        EXPECT_EQ(address, addresses.front()) << "every line names the same address";
        EXPECT_TRUE(address >= code.from && address < code.to)
            << std::hex << "address " << address << " outside the program's code [" << code.from << ", " << code.to << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, FaultsUnderWine,
    testing::Values(FaultCase{"AccessViolation", "access", 216, "CRITICAL ERROR: General Protection fault."},
                    FaultCase{"IntegerDivisionByZero", "divide", 200, "CRITICAL ERROR: Division by zero."},
                    // The report must run although the stack is used up.
                    FaultCase{"StackOverflow", "stack", 202, "CRITICAL ERROR: Stack overflow error."},
                    // Taken on the main thread at its next service call; the report leaves it
                    // unhandled, so the fallback line follows.
                    FaultCase{"CtrlC", "interrupt", 217, "", {"waiting for Ctrl-C"}},
                    // A second Ctrl-C while the first one's report is on its way to the console
                    // is answered by the console control handler and changes nothing.
                    FaultCase{"CtrlCAgainDuringTheReport", "interrupt again", 217, "",
                              {"waiting for Ctrl-C", "waiting for another Ctrl-C"}},
                    // A second Ctrl-C while the first still waits to be taken changes nothing:
                    // the run ends as after one.
                    FaultCase{"CtrlCAgainBeforeTheFirstIsTaken", "interrupt twice", 217, "",
                              {"waiting for Ctrl-C", "waiting for another Ctrl-C"}}),
    [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

}  // namespace
