// Run-time errors of the whole program in each host build: an area list past the build's list
// capacity (214), a heap too small for the area list (203), a chain of included settings files
// deeper than the stack (202), and Ctrl-C and fault signals (217, 216). Each ends in its exit
// code with its report on the console, in the error file and, when the report leaves it
// unhandled, in the fallback line of the build. Also the memory figure after long area lists,
// Ctrl-C at calls all over many runs, and two at random moments. Every case directory is drive
// C: of its runs.
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"
#include "platform/os2/doscalls.h"
#include "platform/w32/kernel32.h"

namespace {

using e2e::Scene;

constexpr const char* buildStamp = "16:28:55 11/07/2000";
constexpr const char* logTag = "K.T.";

// The host programs; the Windows program under Wine has neither the host memory setting nor
// the host's signals.
int32_t smallestListCapacity() {
    int32_t smallest = e2e::buildFacts[0].listCapacity;
    for (const e2e::BuildFacts& build : e2e::buildFacts) smallest = std::min(smallest, build.listCapacity);
    return smallest;
}

std::string hex8(uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string hex4(uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string number3(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

std::string areaName(size_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "AREA.%05zu", index);
    return text;
}

bool isUpperHex(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    });
}

// "07 Nov 00 16:28:55"
bool isDateTime(const std::string& text) {
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (text.size() != 18) return false;
    const auto digits = [&](size_t at) {
        return std::isdigit(static_cast<unsigned char>(text[at])) && std::isdigit(static_cast<unsigned char>(text[at + 1]));
    };
    const size_t month = months.find(text.substr(3, 3));
    return digits(0) && text[2] == ' ' && month != std::string::npos && month % 3 == 0 && text[6] == ' ' &&
           digits(7) && text[9] == ' ' && digits(10) && text[12] == ':' && digits(13) && text[15] == ':' && digits(16);
}

// The error file lies in the root of the program's drive. Each case directory is drive C: of
// its runs (testenv::caseDrive), so the file is the case's own. It starts as an earlier report
// ending in Ctrl-Z, which the next report must cut off.
class ErrorFile {
public:
    static constexpr const char* dosPath = testenv::CaseDrive::errorFileDos;
    static constexpr const char* earlier = "----- 01 Jan 01 00:00:00 -----\r\nError number 203 at 00000001\r\n";

    explicit ErrorFile(const testenv::TempDir& dir) : drive_(testenv::caseDrive(dir.path())) { restore(); }

    // Back to the earlier report alone.
    void restore() const { testenv::writeFile(drive_.errorFile, std::string(earlier) + "\x1a"); }

    const std::string& hostPath() const { return drive_.errorFile; }
    const std::pair<std::string, std::string>& environment() const { return drive_.environment; }

    // What the file holds now, with the date and time of each separator line masked.
    std::string masked() const {
        std::ifstream in(hostPath(), std::ios::binary);
        if (!in) return "<no error file>";
        std::ostringstream read;
        read << in.rdbuf();
        const std::string bytes = read.str();
        size_t at = std::min(bytes.size(), std::strlen(earlier));
        std::string text = bytes.substr(0, at);
        while (at < bytes.size()) {
            size_t end = bytes.find("\r\n", at);
            end = end == std::string::npos ? bytes.size() : end + 2;
            std::string line = bytes.substr(at, end - at);
            if (line.size() == 32 && line.starts_with("----- ") && line.ends_with(" -----\r\n") &&
                isDateTime(line.substr(6, 18)))
                line.replace(6, 18, e2e::maskedDateTime);
            text += line;
            at = end;
        }
        return text;
    }

private:
    testenv::CaseDrive drive_;
};

// The ranges of the program's file that hold code, as offsets from its lowest load address:
// what the host builds give as code addresses.
std::vector<std::pair<uint64_t, uint64_t>> codeRanges(const std::string& file) {
    const std::string bytes = testenv::readFile(file);
    Elf64_Ehdr header{};
    if (bytes.size() < sizeof header) return {};
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return {};
    std::vector<Elf64_Phdr> loads;
    for (size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        const size_t at = header.e_phoff + i * header.e_phentsize;
        if (at + sizeof segment > bytes.size()) return {};
        std::memcpy(&segment, bytes.data() + at, sizeof segment);
        if (segment.p_type == PT_LOAD) loads.push_back(segment);
    }
    uint64_t lowest = UINT64_MAX;
    for (const Elf64_Phdr& s : loads) lowest = std::min<uint64_t>(lowest, s.p_vaddr);
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const Elf64_Phdr& s : loads)
        if ((s.p_flags & PF_X) != 0) ranges.emplace_back(s.p_vaddr - lowest, s.p_vaddr - lowest + s.p_memsz);
    return ranges;
}

// Checks that a code address of a report names a place in the program's own code: a 32-bit
// offset, or a code-segment number counted from 1 and an offset within 64 KiB segments.
void expectInProgramCode(const e2e::Program& program, uint32_t address) {
    uint64_t offset = address;
    if (program.build->segmentedCodeAddress) {
        const uint32_t segment = address >> 16;
        ASSERT_GE(segment, 1u) << "code segment of " << hex8(address) << " (segments are counted from 1)";
        offset = uint64_t{segment - 1} * 65536 + (address & 0xFFFFu);
    }
    const auto ranges = codeRanges(program.file);
    ASSERT_FALSE(ranges.empty()) << "no code segments found in " << program.file;
    const bool inside = std::any_of(ranges.begin(), ranges.end(),
                                    [&](const auto& r) { return offset >= r.first && offset < r.second; });
    EXPECT_TRUE(inside) << "address " << hex8(address) << " (offset " << offset << ") lies outside the code of "
                        << program.file;
}

// The usual case: settings with a log, fastecho.cfg in fe, an echolist.
void arrange(Scene& s, const std::string& echolist, const std::vector<std::string>& moreSettings = {}) {
    std::vector<std::string> settings = {
        "FastechoCfg " + s.dos("fe\\fastecho.cfg"),
        "LogFile velkor.log",
        "Echolist echo.lst",
    };
    settings.insert(settings.end(), moreSettings.begin(), moreSettings.end());
    s.settings(settings);
    s.file("echo.lst", echolist);
    s.logTo("velkor.log", "velkor.log");
}

fecfg::Config manyAreas(const Scene& s, size_t count, const std::string& description = "") {
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("fe");
    config.areas.reserve(count);
    for (size_t i = 0; i < count; ++i) config.areas.push_back({areaName(i), 0x11, "", description});
    return config;
}

fecfg::Config withDescription(fecfg::Config config, size_t index, const std::string& text) {
    config.areas.at(index).description = text;
    return config;
}

// Console lines of a run up to its reserve copy, and the log lines written by then.
std::string startLines(const Scene& s, bool upToReserveCopy = true) {
    std::string text = "\r\n" + s.title() + " (compiled on " + buildStamp + ")\r\n  starting\r\n  parsing config: " +
                       s.settingsPath() + "\r\n";
    if (upToReserveCopy)
        text += "  opening log-file: velkor.log\r\n  making reserve copy of fastecho.cfg - " +
                s.dos("fe\\fastecho.bak") + "\r\n";
    return text;
}

std::string startLogLines(const Scene& s) {
    const std::string prefix = std::string(" ") + e2e::maskedDateTime + " " + logTag + " ";
    return "\r\n>" + prefix + s.title() + " started:\r\n%" + prefix + "  making reserve copy of fastecho.cfg - " +
           s.dos("fe\\fastecho.bak") + "\r\n";
}

// What a run-time error shows, after what the run printed before it.
struct Report {
    int number;
    const char* line2;       // null: outside the report's classes, so the fallback line follows
    uint32_t exceptionCode;  // shown in the fallback line of a build that names it; 0: none
};

// The address line 1 shows after the given start, if it has the expected form.
std::optional<uint32_t> reportedAddress(const std::string& out, size_t from, int number) {
    const std::string head = "Error number " + number3(number) + " at ";
    if (out.compare(from, head.size(), head) != 0) return std::nullopt;
    const std::string digits = out.substr(from + head.size(), 8);
    if (digits.size() != 8 || !isUpperHex(digits)) return std::nullopt;
    return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

// What a report puts on standard output after the run's own lines, on standard error and into
// the error file (after its earlier report), for the address that line 1 shows (none: a mark).
struct ReportBytes {
    std::string out, err, file;
};
ReportBytes reportBytes(const e2e::Program& program, const Report& report, std::optional<uint32_t> address) {
    const std::string shown = address ? hex8(*address) : "XXXXXXXX";
    const std::string line1 = "Error number " + number3(report.number) + " at " + shown;
    ReportBytes bytes{line1 + "\r\n", "",
                      std::string(ErrorFile::earlier) + "----- DD Mon YY HH:MM:SS -----\r\n" + line1 + "\r\n"};
    if (report.line2 != nullptr) {
        bytes.out += std::string(report.line2) + "\r\n\r\nError info was also copied into file " +
                     ErrorFile::dosPath + "\r\n";
        bytes.file += std::string(report.line2) + "\r\n-----\r\n";
    } else if (program.build->dosFallbackLine) {
        const uint32_t a = address.value_or(0);
        bytes.out += "Runtime error " + number3(report.number) + " at " + hex4(a >> 16) + ":" + hex4(a & 0xFFFFu) +
                     ".\r\n";
    } else {
        bytes.err = "Runtime error " + std::to_string(report.number) + " at " + shown;
        if (report.exceptionCode != 0) bytes.err += " (Exception " + hex8(report.exceptionCode) + ")";
        bytes.err += " TID=1.\r\n";
    }
    return bytes;
}

// Checks the console, standard error, the exit and the error file after the run's own output
// (checked by the caller) ends at byte `from` of standard output; returns the address shown.
std::optional<uint32_t> expectReport(const e2e::Program& program, const testenv::Result& result, size_t from,
                                     const Report& report, const ErrorFile& errorFile) {
    const std::string context = program.label + " (" + result.how() + ")";
    EXPECT_FALSE(result.timedOut) << context;
    EXPECT_EQ(result.signal, 0) << "a run-time error must end the process normally: " << context;
    EXPECT_EQ(result.exitCode, report.number) << "exit code of " << context;

    const std::optional<uint32_t> address = reportedAddress(result.out, from, report.number);
    const ReportBytes expected = reportBytes(program, report, address);
    EXPECT_EQ(testenv::printable(result.out.substr(std::min(from, result.out.size()))),
              testenv::printable(expected.out))
        << "standard output of " << context << " after its own lines";
    EXPECT_EQ(testenv::printable(result.err), testenv::printable(expected.err)) << "standard error of " << context;
    EXPECT_EQ(testenv::printable(errorFile.masked()), testenv::printable(expected.file))
        << errorFile.hostPath() << " after the run of " << context;
    return address;
}

testenv::Result runProgram(const Scene& s, const testenv::TempDir& dir, const ErrorFile& errorFile,
                           std::vector<std::pair<std::string, std::string>> environment = {}) {
    environment.push_back(errorFile.environment());
    testenv::Command command;
    command.argv = {s.host(s.program().build->programName)};
    command.workingDirectory = dir.path();
    command.environment = std::move(environment);
    command.timeout = std::chrono::seconds(60);
    return testenv::run(command);
}

// Files of a case directory by relative name, with their bytes after a run; nullopt: gone.
using FileChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Checks the case directory against what it held before the run, with the changes given. The
// program itself is left out, and so is the error file, which expectReport checks.
void expectFiles(const Scene& s, const testenv::TempDir& dir, testenv::Tree expected, const FileChanges& changes) {
    const std::string programName = s.program().build->programName;
    expected.erase(testenv::CaseDrive::errorFileName);
    for (const auto& [name, bytes] : changes) {
        if (bytes) {
            expected[testenv::hostRelative(name)] = testenv::Entry{false, *bytes};
        } else {
            expected.erase(testenv::hostRelative(name));
        }
    }
    testenv::Tree actual = testenv::snapshot(dir.path(), {programName});
    actual.erase(testenv::CaseDrive::errorFileName);
    if (auto log = actual.find("velkor.log"); log != actual.end())
        log->second.bytes = e2e::maskLogTimes(log->second.bytes);
    for (const auto& [name, entry] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << " is missing after the run of " << s.program().label;
        } else if (found->second != entry) {
            ADD_FAILURE() << name << " after the run of " << s.program().label << ": "
                          << testenv::firstDifference(entry.bytes, found->second.bytes);
        }
    }
    for (const auto& [name, entry] : actual)
        if (expected.find(name) == expected.end())
            ADD_FAILURE() << "unexpected " << (entry.directory ? "directory " : "file ") << name << " after the run of "
                          << s.program().label;
}

// Runs a case that ends in a run-time error raised in the program's own code after the console
// lines `start`, and checks the report and the case directory's changes.
void runToReport(const Scene& s, const testenv::TempDir& dir, const ErrorFile& errorFile, const std::string& start,
                 const Report& report, const FileChanges& changes,
                 std::vector<std::pair<std::string, std::string>> environment = {}) {
    const testenv::Tree before = testenv::snapshot(dir.path(), {s.program().build->programName});
    const testenv::Result result = runProgram(s, dir, errorFile, std::move(environment));
    ASSERT_EQ(testenv::printable(result.out.substr(0, start.size())), testenv::printable(start))
        << s.program().label << ": " << result.how();
    const auto address = expectReport(s.program(), result, start.size(), report, errorFile);
    if (address) expectInProgramCode(s.program(), *address);
    expectFiles(s, dir, before, changes);
}

// A stop while the area list loads: the reserve copy is in place, the busy flag the run made is
// removed again and the log holds the lines up to the copy; fastecho.cfg is as it was.
FileChanges stopWhileLoading(const Scene& s, const std::string& image) {
    return {{"fe\\fastecho.bak", image}, {"velkor.log", startLogLines(s)}};
}

void expectErrorFileUntouched(const ErrorFile& errorFile) {
    EXPECT_EQ(testenv::printable(errorFile.masked()), testenv::printable(std::string(ErrorFile::earlier) + "\x1a"))
        << "a normal end leaves the error file as it was";
}

class RuntimeErrors : public testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        const std::string why = e2e::whyUnavailable(program());
        if (!why.empty()) GTEST_SKIP() << program().label << ": " << why;
    }
    const e2e::Program& program() const { return e2e::programs().at(GetParam()); }
};

// The smallest list capacity of the three builds, and one more area: a build whose capacity it
// passes ends in 214 while loading, with fastecho.cfg untouched and the busy flag removed;
// every other build loads the whole list, writes the first and the last area and shows a memory
// figure of 0.
TEST_P(RuntimeErrors, AreaListAtAndPastTheSmallestCapacity) {
    const int32_t capacity = smallestListCapacity();
    for (const int32_t count : {capacity, capacity + 1}) {
        SCOPED_TRACE(std::to_string(count) + " areas");
        testenv::TempDir dir;
        const ErrorFile errorFile(dir);
        Scene s(program(), dir);
        s.onDriveC();
        const size_t last = static_cast<size_t>(count) - 1;
        const fecfg::Config config = manyAreas(s, last + 1);
        arrange(s, "," + areaName(0) + ",First area\r\n," + areaName(last) + ",Last area\r\n");
        const std::string image = s.fastecho(config);

        if (count <= program().build->listCapacity) {
            s.logStart(s.dos("fe\\fastecho.bak"));
            s.log('i', "  > " + areaName(0));
            s.log('i', "  > " + areaName(last));
            s.logEnd(2);
            s.expectFile("fe\\fastecho.cfg",
                         withDescription(withDescription(config, 0, "First area"), last, "Last area").build());
            s.expectReserveCopy(image);
            s.runAndCheck();
            expectErrorFileUntouched(errorFile);
        } else {
            runToReport(s, dir, errorFile, startLines(s), {214, "CRITICAL ERROR: Collection overflow error.", 0},
                        stopWhileLoading(s, image));
        }
    }
}

// A heap too small for the area list: 203 while loading, in every build. The cap on the host's
// memory leaves room for the settings, the log and the reserve copy, not for these areas with
// their descriptions.
TEST_P(RuntimeErrors, HeapTooSmallForTheAreasIs203) {
    testenv::TempDir dir;
    const ErrorFile errorFile(dir);
    Scene s(program(), dir);
    s.onDriveC();
    const fecfg::Config config = manyAreas(s, static_cast<size_t>(smallestListCapacity()), std::string(50, 'M'));
    arrange(s, "");
    const std::string image = s.fastecho(config);
    runToReport(s, dir, errorFile, startLines(s), {203, "CRITICAL ERROR: Heap overflow error.", 0},
                stopWhileLoading(s, image), {{"VELKOR_HOST_MEMORY", std::to_string(1 << 20)}});
}

// An error file that is there but does not open (a disk error, a sharing violation) keeps every
// line of the earlier reports: it is made only when it is not there. The report still reaches the
// screen, with the warning.
TEST_P(RuntimeErrors, ErrorFileThatDoesNotOpenIsKept) {
    testenv::TempDir dir;
    const ErrorFile errorFile(dir);
    Scene s(program(), dir);
    s.onDriveC();
    const fecfg::Config config = manyAreas(s, static_cast<size_t>(smallestListCapacity()), std::string(50, 'M'));
    arrange(s, "");
    s.fastecho(config);
    const testenv::Result result =
        runProgram(s, dir, errorFile,
                   {{"VELKOR_HOST_MEMORY", std::to_string(1 << 20)}, {"VELKOR_HOST_FAIL", "open:1:failure:_error!_.dp$"}});
    EXPECT_EQ(result.how(), "exit code 203") << result.out;
    EXPECT_NE(result.out.find(std::string("Warning: Unable to create ") + ErrorFile::dosPath), std::string::npos)
        << result.out;
    expectErrorFileUntouched(errorFile);
}

// Thousands of settings files, each including the next; the last one turns ForceDesc on. The
// 16-bit build checks its small stack and ends in 202 before the log is opened; the others read
// the whole chain on the host's stack, so the last file's setting takes effect.
TEST_P(RuntimeErrors, DeepIncludeChain) {
    constexpr int chainLength = 3000;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // Every file of the chain stays open while the ones it includes are read.
    const rlim_t needed = chainLength + 64;
    if (files.rlim_cur < needed) {
        if (files.rlim_max < needed) GTEST_SKIP() << "the host allows only " << files.rlim_max << " open files";
        files.rlim_cur = needed;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }

    testenv::TempDir dir;
    const ErrorFile errorFile(dir);
    Scene s(program(), dir);
    s.onDriveC();
    fecfg::Config config = manyAreas(s, 3);
    config.areas[1].description = "Set before the run";
    arrange(s, "," + areaName(1) + ",Set by the end of the chain\r\n", {"INCLUDE inc\\c1.cfg"});
    for (int i = 1; i < chainLength; ++i)
        s.file("inc\\c" + std::to_string(i) + ".cfg", "INCLUDE inc\\c" + std::to_string(i + 1) + ".cfg\r\n");
    s.file("inc\\c" + std::to_string(chainLength) + ".cfg", "ForceDesc yes\r\n");
    const std::string image = s.fastecho(config);

    if (program().build->build != platform::Build::dpmi) {
        s.logStart(s.dos("fe\\fastecho.bak"));
        s.log('i', "  > " + areaName(1));
        s.logEnd(1);
        s.expectFile("fe\\fastecho.cfg", withDescription(config, 1, "Set by the end of the chain").build());
        s.expectReserveCopy(image);
        s.runAndCheck();
        expectErrorFileUntouched(errorFile);
    } else {
        runToReport(s, dir, errorFile, startLines(s, false), {202, "CRITICAL ERROR: Stack overflow error.", 0},
                    {});
    }
}

// Starts the program in dir with the environment entries set, standard input from /dev/null
// and standard output and error into the write ends given, which the parent then closes.
pid_t startProgram(const std::string& program, const std::string& dir,
                   const std::vector<std::pair<std::string, std::string>>& environment, int out[2], int err[2]) {
    const pid_t pid = testenv::start({.argv = {program},
                                      .workingDirectory = dir,
                                      .environment = environment,
                                      .output = out[1],
                                      .error = err[1],
                                      .inputFile = "/dev/null"});
    ::close(out[1]);
    ::close(err[1]);
    return pid;
}

// A run whose standard output and error go to pipes of one page that are full from the start,
// so that each write of the program waits until the test lets it through: the test can hold
// the run at a chosen line, signal it there, and let it go on. Nothing is read while the
// program runs. To let one write through, the program is stopped, the pipe read empty and
// filled again with filler bytes but for the room of that write; so the write goes in, and
// the next one waits again. The filler is taken out of what is read.
class HeldRun {
public:
    HeldRun(const std::string& program, const std::string& dir,
            const std::vector<std::pair<std::string, std::string>>& environment)
        : page_(static_cast<size_t>(::sysconf(_SC_PAGESIZE))), deadline_(Clock::now() + std::chrono::seconds(60)) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("cannot make pipes");
        int* ends[2] = {out, err};
        for (int i = 0; i < 2; ++i) {
            Stream& s = streams_[i];
            s.read = ends[i][0];
            ::fcntl(s.read, F_SETFL, O_NONBLOCK);  // only this process has the read end
            if (::fcntl(ends[i][1], F_SETPIPE_SZ, static_cast<int>(page_)) != static_cast<int>(page_))
                throw std::runtime_error("cannot make a pipe of one page");
            s.write = ::fcntl(ends[i][1], F_DUPFD_CLOEXEC, 0);
            fill(s, page_);
        }
        pid_ = startProgram(program, dir, environment, out, err);
    }
    ~HeldRun() {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (Stream& s : streams_) {
            if (s.read >= 0) ::close(s.read);
            if (s.write >= 0) ::close(s.write);
        }
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    // Lets the program's writes through one by one until it waits to write bytes that begin
    // with text, to either stream. False when it ends first or the time is up; finish() then
    // says why.
    bool holdAt(const std::string& text) {
        while (problem_.empty()) {
            if (exited()) {
                problem_ = "the program ended before it wrote what the test waited for";
            } else if (Clock::now() >= deadline_) {
                problem_ = "the program never came to what the test waited for";
            } else if (const std::optional<Write> w = waitingWrite(); !w) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            } else if (const std::string bytes = bytesOf(*w); bytes.starts_with(text)) {
                return true;
            } else {
                letThrough(*w, bytes);
            }
        }
        return false;
    }

    // Sends the signal and waits until the program has taken it, unless it blocks it: so two
    // in a row are two, not one pending.
    void signal(int number) {
        ::kill(pid_, number);
        const uint64_t bit = uint64_t{1} << (number - 1);
        while (!exited() && Clock::now() < deadline_) {
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            uint64_t pending = 0, blocked = 0;
            for (std::string line; std::getline(status, line);) {
                if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
                    pending |= std::stoull(line.substr(7), nullptr, 16);
                if (line.starts_with("SigBlk:")) blocked = std::stoull(line.substr(7), nullptr, 16);
            }
            if ((pending & bit) == 0 || (blocked & bit) != 0) return;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    // Lets everything through, reads both streams to their end and waits for the exit. A
    // problem on the way is in the result's err.
    testenv::Result finish() {
        testenv::Result result;
        for (Stream& s : streams_) {
            ::close(s.write);
            s.write = -1;
        }
        while (Clock::now() < deadline_ && (streams_[0].read >= 0 || streams_[1].read >= 0)) {
            pollfd polled[2] = {{streams_[0].read, POLLIN, 0}, {streams_[1].read, POLLIN, 0}};
            ::poll(polled, 2, 100);
            for (Stream& s : streams_)
                if (!drain(s)) {
                    ::close(s.read);
                    s.read = -1;
                }
        }
        while (!ended_ && !exited()) {
            if (Clock::now() >= deadline_) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
                ended_ = true;
                result.timedOut = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
        if (WIFSIGNALED(status_) && !result.timedOut) result.signal = WTERMSIG(status_);
        result.out = withoutFiller(streams_[0]);
        result.err = withoutFiller(streams_[1]);
        if (!problem_.empty()) result.err = problem_ + "; standard error: " + result.err;
        return result;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr char fillerByte = '\0';

    struct Stream {
        int read = -1, write = -1;
        std::string bytes;                                // as read, filler and all
        std::vector<std::pair<size_t, size_t>> filler;  // where in bytes, how many
    };
    struct Write {
        int fd;
        uint64_t buffer;
        size_t count;
    };

    // The write to standard output or error the program is blocked in, or was in when it was
    // stopped, as /proc tells it. Only then: a process on its way out of the kernel may show the
    // registers of a signal handler it is about to enter beside the number of its last call.
    std::optional<Write> waitingWrite(bool stopped = false) const {
        const std::string proc = "/proc/" + std::to_string(pid_);
        std::ifstream stat(proc + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t name = line.rfind(") ");
        if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] != (stopped ? 'T' : 'S'))
            return std::nullopt;
        std::ifstream syscall(proc + "/syscall");
        long number = -1;
        std::string fd, buffer, count;
        if (syscall >> number >> fd >> buffer >> count && number == SYS_write && (fd == "0x1" || fd == "0x2"))
            return Write{fd == "0x1" ? 1 : 2, std::stoull(buffer, nullptr, 16), std::stoull(count, nullptr, 16)};
        return std::nullopt;
    }

    // Its first bytes, up to a page, read from the program's memory.
    std::string bytesOf(const Write& w) const {
        std::string bytes(std::min(w.count, page_), '\0');
        const int memory = ::open(("/proc/" + std::to_string(pid_) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got =
            memory < 0 ? -1 : ::pread(memory, bytes.data(), bytes.size(), static_cast<off_t>(w.buffer));
        if (memory >= 0) ::close(memory);
        bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return bytes;
    }

    void letThrough(const Write& w, const std::string& bytes) {
        Stream& s = streams_[w.fd - 1];
        ::kill(pid_, SIGSTOP);
        if (::waitpid(pid_, &status_, WUNTRACED) != pid_ || !WIFSTOPPED(status_)) {
            ended_ = true;
            problem_ = "the program ended while it was held";
            return;
        }
        // A signal sent a moment ago may have moved the program on since /proc was read: a
        // handler that never comes back leaves that write for another one.
        const std::optional<Write> now = waitingWrite(true);
        if (!now || now->fd != w.fd || now->buffer != w.buffer || now->count != w.count || bytesOf(*now) != bytes) {
            ::kill(pid_, SIGCONT);
            return;
        }
        drain(s);
        if (w.count < page_) fill(s, page_ - w.count);
        ::kill(pid_, SIGCONT);
        // The write is in once the pipe is full again; only then can the next one be told from it.
        int held = 0;
        while (w.count < page_ && ::ioctl(s.read, FIONREAD, &held) == 0 && static_cast<size_t>(held) < page_) {
            if (exited() || Clock::now() >= deadline_) {
                problem_ = "the write let through never came";
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    // Reads what the pipe holds; false once it has ended.
    static bool drain(Stream& s) {
        if (s.read < 0) return true;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(s.read, buffer, sizeof buffer);
            if (got > 0) {
                s.bytes.append(buffer, static_cast<size_t>(got));
            } else if (got == 0) {
                return false;
            } else {
                return errno == EAGAIN || errno == EINTR;
            }
        }
    }

    // Into an empty pipe, so the filler comes next in what is read.
    static void fill(Stream& s, size_t count) {
        const std::string filler(count, fillerByte);
        s.filler.emplace_back(s.bytes.size(), count);
        if (::write(s.write, filler.data(), count) != static_cast<ssize_t>(count))
            throw std::runtime_error("cannot fill a pipe");
    }

    std::string withoutFiller(const Stream& s) {
        std::string bytes = s.bytes;
        for (auto it = s.filler.rbegin(); it != s.filler.rend(); ++it) {
            const std::string part = bytes.substr(it->first, it->second);
            if (part != std::string(it->second, fillerByte)) {
                problem_ = "filler expected at byte " + std::to_string(it->first) + " of a stream";
                break;
            }
            bytes.erase(it->first, it->second);
        }
        return bytes;
    }

    bool exited() {
        if (ended_) return true;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

    size_t page_;
    Clock::time_point deadline_;
    Stream streams_[2];
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string problem_;
};

// Runs the program until it is about to write a console line beginning with marker, sends the
// signal there (times times, each taken before the next) and lets it run to its end.
testenv::Result runAndSignal(const std::string& program, const std::string& dir,
                             const std::pair<std::string, std::string>& environment, const std::string& marker,
                             int signal, int times) {
    HeldRun run(program, dir, {environment});
    if (run.holdAt(marker))
        for (int i = 0; i < times; ++i) run.signal(signal);
    return run.finish();
}

// The host delivers a fault signal sent from outside as it delivers one that the processor
// raises, so these stand for Ctrl-C and processor faults. Each comes while the run is blocked
// writing a description line to the console, with the busy flag set. w32 takes Ctrl-C as a
// console event, os2 as an exception; the exception code is named in the fallback line. A
// second Ctrl-C that comes while the first still waits to be taken changes nothing.
struct SignalCase {
    const char* name;
    int signal;
    int number;
    const char* line2;
    uint32_t w32Exception;
    uint32_t os2Exception;
    int times = 1;
};

const SignalCase signalCases[] = {
    {"Ctrl-C", SIGINT, 217, nullptr, 0, os2::XCPT_SIGNAL},
    {"two Ctrl-Cs in a row", SIGINT, 217, nullptr, 0, os2::XCPT_SIGNAL, 2},
    {"illegal instruction", SIGILL, 217, nullptr, win32::EXCEPTION_ILLEGAL_INSTRUCTION, os2::XCPT_ILLEGAL_INSTRUCTION},
    {"access violation", SIGSEGV, 216, "CRITICAL ERROR: General Protection fault.", 0, 0},
};

TEST_P(RuntimeErrors, SignalsEndInTheirRunTimeErrors) {
    // Far more description lines than the pipe holds, so the run cannot end before the signal.
    constexpr size_t areaCount = 2000;
    for (const SignalCase& c : signalCases) {
        SCOPED_TRACE(c.name);
        testenv::TempDir dir;
        const ErrorFile errorFile(dir);
        Scene s(program(), dir);
        s.onDriveC();
        const fecfg::Config config = manyAreas(s, areaCount);
        std::string echolist;
        for (size_t i = 0; i < areaCount; ++i)
            echolist += "," + areaName(i) + ",Description " + std::to_string(i) + "\r\n";
        arrange(s, echolist);
        const std::string image = s.fastecho(config);

        const testenv::Result result =
            runAndSignal(s.host(program().build->programName), dir.path(), errorFile.environment(),
                         "  > " + areaName(10) + "\r\n", c.signal, c.times);
        const std::string start = startLines(s);
        ASSERT_EQ(testenv::printable(result.out.substr(0, start.size())), testenv::printable(start))
            << program().label << ": " << result.how() << "; " << result.err;
        // The description lines come in file order from the first area up to the signal.
        size_t from = start.size();
        size_t written = 0;
        for (std::string line = "  > " + areaName(0) + "\r\n"; result.out.compare(from, line.size(), line) == 0;
             line = "  > " + areaName(++written) + "\r\n")
            from += line.size();
        EXPECT_GE(written, 1u) << "description lines before the report";
        EXPECT_LT(written, areaCount) << "the run went on to its end";

        uint32_t exceptionCode = 0;
        if (program().build->build == platform::Build::w32) exceptionCode = c.w32Exception;
        if (program().build->build == platform::Build::os2) exceptionCode = c.os2Exception;
        expectReport(program(), result, from, {c.number, c.line2, exceptionCode}, errorFile);
        EXPECT_FALSE(testenv::exists(s.host("fe\\febusy.0"))) << "the flag the run made is removed";
        EXPECT_EQ(testenv::readFile(s.host("fe\\fastecho.bak")), image) << "the reserve copy";
    }
}

// The end of a run's output, printable, for failure messages.
std::string lastOf(const std::string& output) {
    constexpr size_t shown = 400;
    return testenv::printable(output.size() > shown ? "..." + output.substr(output.size() - shown) : output);
}

// The eight hex digits of each code address in report and fallback lines (the segment and
// offset of velkor-dpmi's fallback line) as X.
std::string withoutAddresses(const std::string& text) {
    static const std::regex located(R"(((?:Error number|Runtime error) \d+ at )([0-9A-F]{8}|[0-9A-F]{4}:[0-9A-F]{4}))");
    return std::regex_replace(text, located, "$1XXXXXXXX");
}

// Once a run-time error is taken, its end path (the end-of-run handlers, the report, the
// fallback line, the exit) runs to its end whatever Ctrl-C comes: a second Ctrl-C while the
// first one's report or fallback line is on its way to the console, or Ctrl-C while a fault's
// or a full heap's report is. Each run is held at its end-path line, and one run of the same
// case without that Ctrl-C is the reference for every byte.
struct LateCtrlCCase {
    const char* name;
    int first;  // ends the run while it writes a description line; 0: the heap runs out while loading
    const char* at;  // the beginning of the end path's console line at which Ctrl-C comes
    int ctrlCs;      // how many come there, one after the other
    Report report;
    uint32_t os2Exception;  // of the first signal, named in velkor-os2's fallback line
};

const LateCtrlCCase lateCtrlCCases[] = {
    {"Ctrl-C again at the report", SIGINT, "Error number ", 1, {217, nullptr, 0}, os2::XCPT_SIGNAL},
    {"Ctrl-C again at the fallback line", SIGINT, "Runtime error ", 1, {217, nullptr, 0}, os2::XCPT_SIGNAL},
    {"Ctrl-C at the report of an access violation", SIGSEGV, "Error number ", 1,
     {216, "CRITICAL ERROR: General Protection fault.", 0}, 0},
    {"Ctrl-C at the report of a full heap", 0, "Error number ", 1, {203, "CRITICAL ERROR: Heap overflow error.", 0}, 0},
    {"two Ctrl-Cs at the report of a full heap", 0, "Error number ", 2,
     {203, "CRITICAL ERROR: Heap overflow error.", 0}, 0},
    {"Ctrl-C at the last line of a full heap's report", 0, "\r\nError info was also copied", 1,
     {203, "CRITICAL ERROR: Heap overflow error.", 0}, 0},
};

TEST_P(RuntimeErrors, CtrlCInTheEndPathChangesNothing) {
    struct Outcome {
        testenv::Result result;
        std::string errorFile;
        testenv::Tree files;
    };
    // One run of the case in a directory of its own, Ctrl-C at the end-path line or not.
    const auto runCase = [&](const LateCtrlCCase& c, bool interruptAgain) {
        testenv::TempDir dir;
        const ErrorFile errorFile(dir);
        Scene s(program(), dir);
        s.onDriveC();
        std::vector<std::pair<std::string, std::string>> environment = {errorFile.environment()};
        if (c.first != 0) {
            constexpr size_t areaCount = 100;
            std::string echolist;
            for (size_t i = 0; i < areaCount; ++i)
                echolist += "," + areaName(i) + ",Description " + std::to_string(i) + "\r\n";
            arrange(s, echolist);
            s.fastecho(manyAreas(s, areaCount));
        } else {
            arrange(s, "");
            s.fastecho(manyAreas(s, static_cast<size_t>(smallestListCapacity()), std::string(50, 'M')));
            environment.emplace_back("VELKOR_HOST_MEMORY", std::to_string(1 << 20));
        }
        HeldRun run(s.host(program().build->programName), dir.path(), environment);
        if (c.first != 0 && run.holdAt("  > " + areaName(10) + "\r\n")) run.signal(c.first);
        if (run.holdAt(c.at) && interruptAgain)
            for (int i = 0; i < c.ctrlCs; ++i) run.signal(SIGINT);
        Outcome outcome{run.finish(), withoutAddresses(errorFile.masked()),
                        testenv::snapshot(dir.path(), {program().build->programName})};
        outcome.files.erase(testenv::CaseDrive::errorFileName);
        if (auto log = outcome.files.find("velkor.log"); log != outcome.files.end())
            log->second.bytes = e2e::maskLogTimes(log->second.bytes);
        // Paths name the case directory; its name is as long in every run.
        const std::string name = dir.path().substr(dir.path().rfind('/') + 1);
        const auto unnamed = [&](std::string bytes) {
            for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at))
                bytes.replace(at, name.size(), std::string(name.size(), '#'));
            return bytes;
        };
        outcome.result.out = unnamed(outcome.result.out);
        for (auto& [file, entry] : outcome.files) entry.bytes = unnamed(entry.bytes);
        // The reference shows the whole report.
        if (!interruptAgain) {
            Report report = c.report;
            if (program().build->build == platform::Build::os2) report.exceptionCode = c.os2Exception;
            const size_t from = outcome.result.out.find("Error number ");
            EXPECT_NE(from, std::string::npos) << "no report: " << lastOf(outcome.result.out);
            expectReport(program(), outcome.result, std::min(from, outcome.result.out.size()), report, errorFile);
        }
        return outcome;
    };

    for (const LateCtrlCCase& c : lateCtrlCCases) {
        SCOPED_TRACE(c.name);
        const Outcome once = runCase(c, false);
        const Outcome twice = runCase(c, true);
        const testenv::Result& r = twice.result;
        ASSERT_FALSE(r.timedOut) << "standard output: " << lastOf(r.out);
        EXPECT_EQ(r.signal, 0) << "standard output: " << lastOf(r.out);
        EXPECT_EQ(r.exitCode, c.report.number) << r.how();
        EXPECT_EQ(testenv::printable(withoutAddresses(r.out)), testenv::printable(withoutAddresses(once.result.out)))
            << "standard output";
        EXPECT_EQ(testenv::printable(withoutAddresses(r.err)), testenv::printable(withoutAddresses(once.result.err)))
            << "standard error";
        EXPECT_EQ(testenv::printable(twice.errorFile), testenv::printable(once.errorFile)) << "the error file";
        for (const auto& [name, entry] : once.files) {
            const auto found = twice.files.find(name);
            if (found == twice.files.end()) {
                ADD_FAILURE() << name << " is missing";
            } else if (found->second != entry) {
                ADD_FAILURE() << name << ": " << testenv::firstDifference(entry.bytes, found->second.bytes);
            }
        }
        for (const auto& [name, entry] : twice.files)
            if (once.files.find(name) == once.files.end()) ADD_FAILURE() << "unexpected " << name;
    }
}

// A run whose output goes to pipes, with Ctrl-C a while after its first output, and how long
// it went on after that first output.
struct InterruptedRun {
    testenv::Result result;
    std::chrono::microseconds afterFirstOutput{0};
};

// How runAndInterrupt runs a program.
struct InterruptionPlan {
    std::vector<std::string> argv{};
    std::string dir{};
    std::vector<std::pair<std::string, std::string>> environment{};
    std::optional<std::chrono::microseconds> delay{};  // after the first output; none: no Ctrl-C
    int ctrlCs = 1;                                    // sent back to back
    // Between one and the next: without a pause the second often comes before the first has
    // been delivered, and the two are one pending signal; a few microseconds let the first be
    // delivered on its own, as each key press is.
    std::chrono::microseconds apart{0};
    // Standard output goes to a pipe of one page that is not read from the first output until
    // the Ctrl-Cs: a run with more to say waits there, and cannot end before them.
    bool holdOutput = false;
    std::chrono::seconds limit{10};
};

// A wait far shorter than a sleep can be.
void spinFor(std::chrono::microseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Runs the program; `delay` after its first output (the banner, by which time its handlers are
// in place) sends SIGINT, unless delay is empty. Reads both streams to their end and waits for
// the exit, for at most `limit` in all.
InterruptedRun runAndInterrupt(const InterruptionPlan& plan) {
    using Clock = std::chrono::steady_clock;
    InterruptedRun run;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("cannot make pipes");
    const int page = static_cast<int>(::sysconf(_SC_PAGESIZE));
    if (plan.holdOutput && ::fcntl(out[1], F_SETPIPE_SZ, page) != page)
        throw std::runtime_error("cannot make a pipe of one page");
    const pid_t pid = testenv::start({.argv = plan.argv,
                                      .workingDirectory = plan.dir,
                                      .environment = plan.environment,
                                      .output = out[1],
                                      .error = err[1],
                                      .inputFile = "/dev/null"});
    ::close(out[1]);
    ::close(err[1]);
    const Clock::time_point deadline = Clock::now() + plan.limit;
    std::optional<Clock::time_point> firstOutput, interruptAt;
    bool sent = false;
    const auto interrupt = [&] {
        // not waited for yet: the pid is still this child's
        for (int i = 0; i < plan.ctrlCs; ++i) {
            if (i > 0) spinFor(plan.apart);
            ::kill(pid, SIGINT);
        }
        sent = true;
    };
    int fds[2] = {out[0], err[0]};
    while ((fds[0] >= 0 || fds[1] >= 0) && Clock::now() < deadline) {
        if (!sent && interruptAt && Clock::now() >= *interruptAt) interrupt();
        auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(20));
        if (!sent && interruptAt)
            wait = std::max(std::chrono::nanoseconds(0), std::min(wait, *interruptAt - Clock::now()));
        const timespec timeout{0, static_cast<long>(wait.count())};
        const bool holding = plan.holdOutput && plan.delay && firstOutput && !sent;
        pollfd polled[2] = {{holding ? -1 : fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        ::ppoll(polled, 2, &timeout, nullptr);
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? run.result.out : run.result.err).append(buffer, static_cast<size_t>(got));
                if (!firstOutput) {
                    firstOutput = Clock::now();
                    if (plan.delay) interruptAt = *firstOutput + *plan.delay;
                }
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    if (firstOutput)
        run.afterFirstOutput = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *firstOutput);
    // The output ended before the moment: the process is on its way out, or gone and not yet
    // waited for; the signal comes all the same.
    if (!sent && interruptAt) {
        std::this_thread::sleep_until(std::min(*interruptAt, deadline));
        interrupt();
    }
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const int fd : fds)
        if (fd >= 0) ::close(fd);
    if (WIFEXITED(status)) run.result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status) && !run.result.timedOut) run.result.signal = WTERMSIG(status);
    return run;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Ctrl-C at calls all over many short runs: VELKOR_HOST_STOP=n:interrupt has the stand-ins
// raise it at the nth call into the host core, so the calls chosen are the same on a loaded
// machine. The stand-ins take it at the program's next platform call, never inside the signal
// handler, where the end path could wait for ever on a lock that the interrupted code holds:
// every run ends by a normal exit, in 217 with its report on the console and in the error
// file, or with the normal end when Ctrl-C came in the end path.
TEST_P(RuntimeErrors, CtrlCAtCallsAllOverARunEndsIn217OrNormally) {
    constexpr int rounds = 50;
    constexpr size_t areaCount = 200;
    testenv::TempDir dir;
    const ErrorFile errorFile(dir);
    Scene s(program(), dir);
    s.onDriveC();
    const fecfg::Config config = manyAreas(s, areaCount);
    std::string echolist;
    for (size_t i = 0; i < areaCount; ++i)
        echolist += "," + areaName(i) + ",Description " + std::to_string(i) + "\r\n";
    arrange(s, echolist);
    const std::string exe = s.host(program().build->programName);
    // Each run starts from the same files, with a reserve copy of an earlier day.
    const std::string olderCopy = "the reserve copy of an earlier day";
    std::string image;
    const auto freshFiles = [&] {
        image = s.fastecho(config);
        testenv::writeFile(s.host("fe\\fastecho.bak"), olderCopy);
        // Nothing left of a run killed before.
        for (const char* name : {"fe\\febusy.0", "fe\\fastecho.$00", "fe\\fastecho.$bk", "fe\\fastecho.$wr", "velkor.log"})
            std::remove(s.host(name).c_str());
    };
    const std::string normalEnd = "  description(s) were added to " + std::to_string(areaCount) + " area(s)\r\n";
    const auto stoppedAt = [&](uint64_t call, const char* how) {
        freshFiles();
        const InterruptionPlan plan{.argv = {exe},
                                    .dir = dir.path(),
                                    .environment = {errorFile.environment(),
                                                    {"VELKOR_HOST_STOP", std::to_string(call) + ":" + how}}};
        return runAndInterrupt(plan).result;
    };

    // The run's calls, counted by killing it: the first call past the last one lets it finish.
    uint64_t finishes = 64;
    for (testenv::Result r; (r = stoppedAt(finishes, "kill")).exitCode != 0; finishes *= 2) {
        ASSERT_EQ(r.signal, SIGKILL) << r.how();
        ASSERT_LT(finishes, uint64_t{1} << 24) << "the run never got through";
    }
    uint64_t killed = finishes / 2;
    while (finishes - killed > 1) {
        const uint64_t middle = killed + (finishes - killed) / 2;
        const testenv::Result r = stoppedAt(middle, "kill");
        if (r.exitCode == 0) {
            EXPECT_NE(r.out.find(normalEnd), std::string::npos) << lastOf(r.out);
            finishes = middle;
        } else {
            ASSERT_EQ(r.signal, SIGKILL) << r.how();
            killed = middle;
        }
    }
    const uint64_t calls = killed;
    ASSERT_GE(calls, 200u) << "a run over " << areaCount << " areas makes more calls than that";
    errorFile.restore();

    int interrupted = 0;
    for (int round = 0; round < rounds; ++round) {
        const uint64_t call = 1 + (calls - 1) * static_cast<uint64_t>(round) / (rounds - 1);
        const testenv::Result r = stoppedAt(call, "interrupt");
        SCOPED_TRACE("Ctrl-C at call " + std::to_string(call) + " of " + std::to_string(calls) + ": " + r.how());
        ASSERT_FALSE(r.timedOut) << "the run hung; standard output: " << lastOf(r.out);
        ASSERT_EQ(r.signal, 0) << "standard output: " << lastOf(r.out);
        // However it ended: no flag of its own left, no copy left waiting, and fastecho.bak
        // either the earlier one or a whole new one.
        EXPECT_FALSE(testenv::exists(s.host("fe\\febusy.0"))) << "the flag is left behind";
        EXPECT_FALSE(testenv::exists(s.host("fe\\fastecho.$00"))) << "the waiting copy is left behind";
        const std::string reserve = testenv::readFile(s.host("fe\\fastecho.bak"));
        EXPECT_TRUE(reserve == olderCopy || reserve == image) << "fastecho.bak is neither the old nor a whole copy";
        if (r.exitCode == 217) {
            ++interrupted;
            EXPECT_NE(r.out.find("\r\nError number 217 at "), std::string::npos) << lastOf(r.out);
            EXPECT_NE((r.out + r.err).find("Runtime error 217 at "), std::string::npos)
                << "the fallback line; standard output: " << lastOf(r.out)
                << "; standard error: " << lastOf(r.err);
        } else {
            ASSERT_EQ(r.exitCode, 0) << "a normal end or 217; standard output: " << lastOf(r.out);
            EXPECT_NE(r.out.find(normalEnd), std::string::npos) << lastOf(r.out);
        }
    }
    EXPECT_EQ(occurrences(errorFile.masked(), "\r\nError number 217 at "), static_cast<size_t>(interrupted))
        << "one report in " << errorFile.hostPath() << " for each run that Ctrl-C ended";
    // Every call up to the end path takes the Ctrl-C, and the end path is a small part of a run.
    EXPECT_GE(interrupted, rounds / 2) << "too few Ctrl-C's ended the run";
    RecordProperty("calls", static_cast<int>(calls));
    RecordProperty("interrupted", interrupted);
}

// Two Ctrl-Cs sent back to back, at moments all over a run, end it exactly as one does: error
// 217 through the end path, with one Ctrl-C's report, no flag left behind, the reserve copy and
// every description field of fastecho.cfg either as before or whole. The second one often comes
// while the first still waits to be taken at the run's next call. The run has more to say than
// its console pipe holds, and the pipe is not read until the Ctrl-Cs are sent, so no run can
// end before them.
TEST_P(RuntimeErrors, TwoCtrlCsInARowEndTheRunAsOneDoes) {
    // At least the fewest runs, more while the time lasts (a run takes some 10 ms, 80 ms in the
    // sanitizer build).
    constexpr int fewestRuns = 30, runs = 100;
    constexpr auto budget = std::chrono::seconds(5);
    constexpr size_t areaCount = 1000;  // some 16 KB of description lines
    // Lines of areas that fastecho.cfg does not have, read without a call between them for tens
    // of microseconds: velkor-dpmi takes Ctrl-C only at its next DOS call.
    constexpr size_t otherLinesPerArea = 100;

    testenv::TempDir dir;
    const ErrorFile errorFile(dir);
    Scene s(program(), dir);
    s.onDriveC();
    fecfg::Config config = manyAreas(s, areaCount);
    std::string echolist;
    for (size_t i = 0; i < areaCount; ++i) {
        for (size_t j = 0; j < otherLinesPerArea; ++j)
            echolist += ",OTHER." + std::to_string(i) + "." + std::to_string(j) + ",Elsewhere\r\n";
        echolist += "," + areaName(i) + ",Description " + std::to_string(i) + "\r\n";
    }
    arrange(s, echolist);
    const std::string before = config.build();
    for (size_t i = 0; i < areaCount; ++i) config.areas[i].description = "Description " + std::to_string(i);
    const std::string after = config.build();

    // Each run starts from the same files, with a reserve copy of an earlier day.
    const std::string olderCopy = "the reserve copy of an earlier day";
    const auto freshFiles = [&] {
        testenv::writeFile(s.host("fe\\fastecho.cfg"), before);
        testenv::writeFile(s.host("fe\\fastecho.bak"), olderCopy);
        // Nothing left of the run before, the marker of its writes among it.
        for (const char* name : {"fe\\febusy.0", "fe\\fastecho.$00", "fe\\fastecho.$bk", "fe\\fastecho.$wr", "velkor.log"})
            std::remove(s.host(name).c_str());
        errorFile.restore();
    };
    const Report report{217, nullptr, program().build->build == platform::Build::os2 ? os2::XCPT_SIGNAL : 0};

    // A whole run first, its output read as it comes: what a run shows up to a Ctrl-C, and its
    // length after the banner sets the range of the moments.
    InterruptionPlan plan{.argv = {s.host(program().build->programName)},
                          .dir = dir.path(),
                          .environment = {errorFile.environment()},
                          .ctrlCs = 2,
                          .holdOutput = true};
    freshFiles();
    const InterruptedRun whole = runAndInterrupt(plan);
    const std::string normalEnd = "  description(s) were added to " + std::to_string(areaCount) + " area(s)\r\n";
    ASSERT_EQ(whole.result.exitCode, 0) << whole.result.how() << ": " << lastOf(whole.result.out);
    ASSERT_NE(whole.result.out.find(normalEnd), std::string::npos) << lastOf(whole.result.out);
    ASSERT_EQ(testenv::readFile(s.host("fe\\fastecho.cfg")), after);
    const std::string& normalOutput = whole.result.out;

    // What is wrong with a run; empty when nothing is.
    const auto problemsOf = [&](const testenv::Result& r) {
        if (r.timedOut) return "the run hung; standard output: " + lastOf(r.out);
        std::string problems;
        const auto note = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
        if (r.signal != 0) note("ended by signal " + std::to_string(r.signal));
        if (testenv::exists(s.host("fe\\febusy.0"))) note("the flag is left behind");
        if (testenv::exists(s.host("fe\\fastecho.$00"))) note("the waiting copy is left behind");
        if (testenv::exists(s.host("fe\\fastecho.$bk"))) note("the old copy is left aside");
        const std::string reserve = testenv::readFile(s.host("fe\\fastecho.bak"));
        if (reserve != olderCopy && reserve != before) note("fastecho.bak is neither the old nor a whole copy");
        // With every field put back as it was, the file must be as it was.
        std::string image = testenv::readFile(s.host("fe\\fastecho.cfg"));
        for (size_t i = 0; i < areaCount && image.size() == before.size(); ++i) {
            const std::string field = fecfg::descriptionFieldOf(image, i);
            const std::string old = fecfg::descriptionFieldOf(before, i);
            if (field != old && field != fecfg::descriptionFieldOf(after, i))
                note("the description of " + areaName(i) + " is " + testenv::printable(field));
            image.replace(config.descriptionPosition(i), old.size(), old);
        }
        if (image != before) note("fastecho.cfg changed outside the description fields");
        if (r.exitCode != 217) {
            note("exit code " + std::to_string(r.exitCode) + "; standard output: " + lastOf(r.out));
        } else if (const size_t from = r.out.find("Error number "); from == std::string::npos) {
            note("no report; standard output: " + lastOf(r.out));
        } else {
            if (normalOutput.compare(0, from, r.out, 0, from) != 0)
                note("before the report, what no whole run shows: " + lastOf(r.out.substr(0, from)));
            const ReportBytes expected = reportBytes(program(), report, reportedAddress(r.out, from, 217));
            if (r.out.substr(from) != expected.out) note("the report: " + testenv::printable(r.out.substr(from)));
            if (r.err != expected.err) note("standard error: " + testenv::printable(r.err));
            if (errorFile.masked() != expected.file) note("the error file: " + testenv::printable(errorFile.masked()));
        }
        return problems;
    };

    std::mt19937 random(20001107u + static_cast<unsigned>(GetParam()));
    const int64_t range = whole.afterFirstOutput.count();
    std::uniform_int_distribution<int64_t> moment(0, range);
    std::uniform_int_distribution<int64_t> pause(0, 20);
    int done = 0, failed = 0;
    std::string failures;
    const auto stop = std::chrono::steady_clock::now() + budget;
    for (; done < runs && (done < fewestRuns || std::chrono::steady_clock::now() < stop); ++done) {
        freshFiles();
        plan.delay = std::chrono::microseconds(moment(random));
        plan.apart = std::chrono::microseconds(pause(random));
        const std::string problems = problemsOf(runAndInterrupt(plan).result);
        if (!problems.empty() && ++failed <= 3)
            failures += "\nrun " + std::to_string(done) + ", Ctrl-Cs " + std::to_string(plan.delay->count()) +
                        " us after the banner, " + std::to_string(plan.apart.count()) + " us apart: " + problems;
    }
    EXPECT_EQ(failed, 0) << "runs of " << done << " that went wrong, the first of them:" << failures;
    std::printf("%s: %d runs, Ctrl-Cs up to %lld us after the banner, %d went wrong\n", program().label.c_str(), done,
                static_cast<long long>(range), failed);
}

INSTANTIATE_TEST_SUITE_P(Programs, RuntimeErrors, testing::ValuesIn(e2e::hostProgramIndexes()),
                         e2e::programLabel);

}  // namespace
