// End-to-end harness: one case directory per run, the program copied into it, the files a case
// writes, the expected console bytes, exit code and files, and the check of all of them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fecfg/fecfg.h"
#include "platform/variants.h"
#include "support/testenv.h"

namespace e2e {

// What the tests hold each build to, written out here rather than read from platform/variants.h,
// so that a wrong value there shows as a failure instead of reaching the program and its
// expectation alike.
struct BuildFacts {
    platform::Build build;
    const char* titleTag;     // "Velkor [W32] ver 0.3"
    const char* programName;  // the program's file, and the name its texts give
    uint32_t longestFileName; // longer names are cut before they reach the platform
    int32_t listCapacity;     // items of a list; one more is run-time error 214
    bool upcasesFullPath;
    bool segmentedCodeAddress;  // "0040:213A" rather than "0040213A"
    bool dosFallbackLine;       // "Runtime error N at SSSS:OOOO." on standard output
};

inline constexpr BuildFacts buildFacts[] = {
    {platform::Build::w32, "[W32]", "velkor-w32", 255, 134217728, false, false, false},
    {platform::Build::os2, "[OS2]", "velkor-os2", 255, 134217728, false, false, false},
    {platform::Build::dpmi, "[DPMI]", "velkor-dpmi", 79, 16380, true, true, true},
};

struct Program {
    std::string label;  // part of the test name
    const BuildFacts* build;
    std::string file;  // the built program
    bool underWine;
};

// The three host programs, then the Windows program under Wine.
const std::vector<Program>& programs();

// Indexes into programs() of the host programs alone, and a test name for such an index.
std::vector<size_t> hostProgramIndexes();
std::string programLabel(const testing::TestParamInfo<size_t>& param);

// The Windows program of programs(), run under Wine, and a file of its build tree beside it
// (velkor-w32-faults.exe, velkor-holdfile.exe).
const Program& windowsProgram();
std::string besideWindowsProgram(const std::string& name);

// Empty when the program can run here; otherwise why not. The Windows program may be absent
// (no Windows tree, no Wine), and the caller skips its test; a host program must be there, and
// one that is not is a failure of the calling test as well.
std::string whyUnavailable(const Program& program);

// A directory for runs held at the echolist: the program copied into dir, a Velkor.cfg naming
// fe\fastecho.cfg and echo.lst (and the lines of moreSettings), and echo.lst a named pipe, at
// whose open a run waits (holding the flag) until the test opens the other end; then it stops
// with "unable to open file echo.lst", as a pipe has no size to read it to. The copied
// program's path; empty, with a failure of the calling test, when the pipe cannot be made.
std::string prepareRunHeldAtEcholist(const Program& program, const std::string& dir,
                                     const std::vector<std::string>& moreSettings = {});

// Lets a program that waits at the open of a named pipe go on: from a thread of its own, the
// writing end is opened as soon as the program holds the reading end, and closed at once, so the
// program reads the pipe as ended. Stops trying when the object ends.
class PipeReleaser {
public:
    explicit PipeReleaser(const std::string& pipe);
    ~PipeReleaser();
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

private:
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// Under Wine: the environment of every run, and the prefix of this build tree, made once under
// a lock so that parallel test processes share it (empty on success, else what went wrong).
std::vector<std::pair<std::string, std::string>> wineEnvironment();
std::string ensureWinePrefix();

// What a log-file line holds in place of its date and time, once masked.
constexpr const char* maskedDateTime = "DD Mon YY HH:MM:SS";
// Each line "M DD Mon YY HH:MM:SS ..." with a well-formed date and time gets the mask instead.
std::string maskLogTimes(const std::string& log);

// The time stamp every fastecho.cfg of a case starts with (an even second, local time).
std::time_t fixtureTime();

class Scene {
public:
    Scene(const Program& program, const testenv::TempDir& dir);

    const Program& program() const { return program_; }
    std::string title() const;  // "Velkor [W32] ver 0.3"

    // Paths in the case directory: the host form, and the form the program sees (Z:\...).
    std::string host(const std::string& relative) const;
    std::string dos(const std::string& relative = "") const;
    // Upper-cased as the build's fullPath gives it.
    std::string fullPathForm(const std::string& dosPath) const;

    // Arranging. Relative names may use "\".
    void file(const std::string& relative, const std::string& bytes);
    void settings(const std::vector<std::string>& lines);  // Velkor.cfg beside the program, CR LF
    // Writes the image, stamped with fixtureTime(); returns it.
    std::string fastecho(const fecfg::Config& config, const std::string& relative = "fe\\fastecho.cfg");
    std::vector<std::string> args{"/?", "-c", "Z:\\elsewhere\\Velkor.cfg", "FastechoCfg"};
    std::string workingDirectory;  // relative to the case directory; empty: the directory itself
    // Standard output goes to /dev/full, where every write fails as on a full disk.
    bool outputToFullDisk = false;
    // The build's companion program (stem "check": velkor-check-w32 and so on, the .exe under
    // Wine) is copied beside the program, and runAndCheck runs it instead of the program.
    void runCompanion(const std::string& stem);
    // Runs the host program with the case directory as drive C: (testenv::caseDrive), so that
    // it lies on C: and a run-time error's file stays in the case directory.
    void onDriveC();
    // An environment setting of the run (VELKOR_DRIVES, say).
    void environment(const std::string& name, const std::string& value);

    // Expected console output.
    std::string settingsPath() const;  // the program's directory + "Velkor.cfg"
    void outBanner();                  // empty line, banner, "  starting", "  parsing config: "
    void out(const std::string& line);
    void outWarning(const std::string& text);
    void outStop(const std::string& text);  // the line and an empty line
    // Lines that must stand in this order among the output, other lines allowed between them;
    // with any of them given, the output is checked this way instead of byte for byte.
    void outAmong(const std::string& line);
    // The first line of the output, which the lines of outAmong follow.
    void outFirst(const std::string& line);

    // The log: from logTo on, the log operations below also expect their file lines. setting is
    // LogFile as Velkor.cfg gives it, relative the file in the case directory, before what the
    // file is to hold ahead of this run's lines.
    void logTo(const std::string& setting, const std::string& relative, const std::string& before = "");
    void log(char mark, const std::string& text);  // file line and console
    void logFileOnly(char mark, const std::string& text);
    void logWarning(const std::string& text);
    void logFatal(const std::string& text);  // ends the expected output: exit code 255
    // A normal start: banner, log-file line and start line when a log is set, reserve-copy line.
    void logStart(const std::string& reserveCopy);
    // A normal end: summary, finished line, memory line; exit code 0.
    void logEnd(int added);

    int exitCode = 0;
    // A host run that is to end with 0 is first looked at by velkor-check, whose preview the run
    // is held to; off for runs that are to end with 0 without doing the run's work (help).
    bool previewFirst = true;

    // Expected files, relative to the case directory; every other entry must be as arranged.
    void expectFile(const std::string& relative, const std::string& bytes);
    void expectReserveCopy(const std::string& image, const std::string& relative = "fe\\fastecho.bak");
    void expectGone(const std::string& relative);
    void expectDirectory(const std::string& relative);
    void expectModificationTime(const std::string& relative, std::time_t when);
    void expectReadOnly(const std::string& relative, bool readOnly);

    // Runs the program and checks output, exit code and every file.
    void runAndCheck();

private:
    const Program& program_;
    const testenv::TempDir& dir_;
    std::string programName_;
    std::string runName_;  // the file runAndCheck runs: the program or its companion
    std::string out_;
    std::vector<std::string> among_;
    std::optional<std::string> first_;
    std::optional<std::string> logFile_;  // relative, host form
    std::string logSetting_;
    std::string logBefore_;
    std::string logLines_;
    std::map<std::string, std::optional<testenv::Entry>> changes_;  // nullopt: gone
    std::map<std::string, std::time_t> times_;
    std::map<std::string, bool> readOnly_;
    std::optional<testenv::CaseDrive> drive_;
    std::vector<std::pair<std::string, std::string>> environment_;
};

// A directory made a drive of the test's Wine prefix for as long as the object lives (so that,
// say, the error file of a run-time error, at the root of the program's drive, lands there and
// not in the host's "/"). The letter is claimed by creating its link, which only one can do.
class WineDrive {
public:
    explicit WineDrive(const std::string& directory);
    ~WineDrive();
    WineDrive(const WineDrive&) = delete;
    WineDrive& operator=(const WineDrive&) = delete;

    char letter() const { return letter_; }  // 0 when no letter was free

private:
    char letter_ = 0;
    std::string link_;
};

// One table of cases over programs: a case arranges its Scene and states what it expects; the
// test runs it and checks all of it.
struct Case {
    const char* name;
    void (*play)(Scene&);
    bool refusesReadOnlyWrites = false;  // needs a read-only file to refuse opening for writing
};
// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out);

using CaseOfProgram = std::tuple<size_t, Case>;  // an index into programs(), a case

class CaseRun : public testing::TestWithParam<CaseOfProgram> {
protected:
    // Skips a program that cannot run here; plays the case; runs the program and checks.
    void playAndCheck();
};

// "velkor_w32_NormalRun".
std::string caseTestName(const testing::TestParamInfo<CaseOfProgram>& param);

// The table over every program (the Windows one under Wine included), or over the host ones.
template <size_t N>
auto everyProgram(const Case (&cases)[N]) {
    return testing::Combine(testing::Range<size_t>(0, programs().size()), testing::ValuesIn(cases));
}
template <size_t N>
auto hostPrograms(const Case (&cases)[N]) {
    return testing::Combine(testing::ValuesIn(hostProgramIndexes()), testing::ValuesIn(cases));
}

}  // namespace e2e
