// End-to-end harness: programs, case directories, expectations and their check.
#include "harness.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <stdexcept>

#ifndef VELKOR_BIN_DIR
#error "VELKOR_BIN_DIR names the directory of the host programs"
#endif
#ifndef VELKOR_WIN32_EXE
#define VELKOR_WIN32_EXE ""
#endif
#ifndef VELKOR_WINEPREFIX
#define VELKOR_WINEPREFIX ""
#endif

namespace e2e {

namespace {

// The banner built by outBanner holds this text, so a program passes the console comparison only
// if it prints exactly the same stamp.
constexpr const char* buildStamp = "16:28:55 11/07/2000";
constexpr const char* logTag = "K.T.";

// GoogleTest accepts only letters, digits and underscores in the names of parameterized tests,
// hence the replaced dashes: "velkor-w32" with the suffix "_exe_wine" gives "velkor_w32_exe_wine".
std::string label(const BuildFacts& build, const char* suffix) {
    std::string name = std::string(build.programName) + suffix;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Console bytes one line per line, CR LF shown, so that a failure lists the lines side by side.
std::string renderLines(const std::string& bytes) {
    std::string text;
    size_t at = 0;
    while (at < bytes.size()) {
        // Only the pair CR LF ends a line. A lone CR or LF stays inside its line and goes through
        // printable, so a wrong line ending shows up as a difference.
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            text += "  " + testenv::printable(bytes.substr(at)) + "   <no line end>\n";
            break;
        }
        text += "  " + testenv::printable(bytes.substr(at, end - at)) + "\\r\\n\n";
        at = end + 2;
    }
    return text;
}

// fastecho.cfg and its reserve copy, under whatever name a case gives them.
bool looksLikeFastechoImage(const std::string& name, const std::string& bytes) {
    // The size test matters because describeImageDifference reads a header from these bytes.
    // runAndCheck passes the expected bytes here, not those the run left.
    return bytes.size() >= fecfg::headerSize && (name.ends_with(".cfg") || name.ends_with(".bak"));
}

// The differing ranges of two images, named by region.
std::string describeImageDifference(const std::string& expected, const std::string& got) {
    // The regions are taken from the header of the expected image, since the one the run left may
    // itself be damaged. A range is named by its first byte only, even when it reaches into the
    // next region.
    const fecfg::Header header = fecfg::readHeader(expected);
    std::ostringstream text;
    text << "expected " << expected.size() << " bytes, got " << got.size() << "; differing bytes:";
    for (const auto& [from, to] : fecfg::differingRanges(expected, got)) {
        text << "\n  [" << from << ", " << to << ")";
        if (from < fecfg::headerSize) {
            text << " header";
        } else if (from < header.tableOffset) {
            text << " skip block or preceding records";
        } else {
            // Records are counted from 0 at tableOffset: a range starting at tableOffset + 2 *
            // recordSize + 5 is reported as record 2 byte 5.
            const uint64_t record = (from - header.tableOffset) / fecfg::recordSize;
            const uint64_t inRecord = (from - header.tableOffset) % fecfg::recordSize;
            text << " record " << record << " byte " << inRecord
                 << (inRecord >= fecfg::descriptionOffset ? " (description)" : "");
        }
        text << ": expected '" << testenv::printable(expected.substr(from, std::min<uint64_t>(to - from, 60)))
             << "' got '" << testenv::printable(got.substr(from, std::min<uint64_t>(to - from, 60))) << "'";
    }
    return text.str();
}

// Accepts exactly the form "03 Feb 01 04:05:06": two-digit fields at 0, 7, 10, 13 and 16, an
// English month at 3, and fixed separators between them. Each field is checked by itself, so "31
// Feb 01 04:05:06" passes too.
bool isDateTime(const std::string& text) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // This has to come first: the fixed positions below, up to 17, exist only in a text of 18
    // characters.
    if (text.size() != 18) return false;
    auto number = [&](size_t at, int low, int high) {
        if (!std::isdigit(static_cast<unsigned char>(text[at])) ||
            !std::isdigit(static_cast<unsigned char>(text[at + 1])))
            return false;
        const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
        return value >= low && value <= high;
    };
    const std::string month = text.substr(3, 3);
    return number(0, 1, 31) && text[2] == ' ' &&
           std::find_if(std::begin(months), std::end(months), [&](const char* m) { return month == m; }) !=
               std::end(months) &&
           text[6] == ' ' && number(7, 0, 99) && text[9] == ' ' && number(10, 0, 23) && text[12] == ':' &&
           number(13, 0, 59) && text[15] == ':' && number(16, 0, 59);
}

// The lines of console bytes, without their CR LF.
std::vector<std::string> consoleLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        // A last piece without CR LF still counts as a line. Setting at to end + 2 then passes the
        // end of the bytes, which stops the loop. "a\r\n\r\nb" gives "a", "" and "b".
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The tags of velkor-check's preview, in its order, and the count under them (-1 if none).
std::pair<std::vector<std::string>, long> previewOf(const std::string& out) {
    std::vector<std::string> tags;
    long count = -1;
    bool inside = false;
    for (const std::string& line : consoleLines(out)) {
        if (line == "Preview of the writes, in the run's order:") {
            inside = true;
        } else if (inside && line.starts_with("  descriptions to be written: ")) {
            // The prefix tested above is 30 characters long, so what is left is the number.
            // Leaving the inside state here keeps later lines from being taken for tags.
            count = std::stol(line.substr(30));
            inside = false;
        } else if (inside) {
            // Drops the indent of two and cuts at the first ": ", so "  ABC: Some text" has the
            // colon at 5 and gives the three characters "ABC".
            tags.push_back(line.substr(2, line.find(": ") - 2));
        }
    }
    return {tags, count};
}

// The areas a run set out to write, in its order: each "  > " line, and each field that could
// not be written; and the count of its summary line (-1 if none).
std::pair<std::vector<std::string>, long> writesOf(const std::string& out) {
    std::vector<std::string> tags;
    long attempts = 0;
    long added = -1;
    const std::string failed = "Warning: unable to write description for area ";
    for (const std::string& line : consoleLines(out)) {
        if (line.starts_with("  > ")) {
            tags.push_back(line.substr(4));
            ++attempts;
        } else if (line.starts_with(failed)) {
            tags.push_back(line.substr(failed.size()));
            ++attempts;
        } else if (line.starts_with("  description(s) were added to ")) {
            // 31 is the length of the prefix, and stol stops at the blank before "area(s)": "3
            // area(s)" gives 3.
            added = std::stol(line.substr(31));
        }
    }
    // The number read from the summary only shows that the summary was printed. What is returned
    // is the attempts, failed ones included: two areas written and one warning give 3, which
    // runAndCheck compares with the count of the preview.
    return {tags, added < 0 ? -1 : attempts};
}

}  // namespace

// The same set goes to wineboot, wineserver and the programs under test. They must agree on
// WINEPREFIX, or the wait for the server would watch another prefix than the one being made.
std::vector<std::pair<std::string, std::string>> wineEnvironment() {
    return {
        {"WINEPREFIX", VELKOR_WINEPREFIX},
        {"WINEDEBUG", "-all"},
        // No Mono or Gecko installer dialogs while the prefix is made.
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
    };
}

// Returns an empty string when the prefix is ready, else the reason it is not. The outcome, good
// or bad, is kept for the life of the process, so a failed setup is not tried again by each case.
std::string ensureWinePrefix() {
    static std::optional<std::string> outcome;
    if (outcome) return *outcome;
    const std::string prefix = VELKOR_WINEPREFIX;
    if (prefix.empty()) return *(outcome = "no Wine prefix configured (VELKOR_WINEPREFIX)");
    testenv::makeDirectories(prefix);
    const std::string lockName = prefix + ".lock";
    // The lock lets several test processes share one prefix: one makes it while the others wait.
    // O_CLOEXEC keeps the descriptor out of the programs started below, as a server that outlives
    // this process could otherwise hold on to the lock.
    const int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return *(outcome = "cannot lock " + lockName);
    std::string problem;
    // Looked at only once the lock is held, because another process may have made the prefix while
    // this one was waiting.
    if (!testenv::exists(prefix + "/system.reg")) {
        testenv::Command boot{{"wineboot", "-i"}, "", wineEnvironment(), std::chrono::minutes(10)};
        const testenv::Result result = testenv::run(boot);
        // The registry reaches its files when the server of the prefix ends.
        testenv::Command wait{{"wineserver", "-w"}, "", wineEnvironment(), std::chrono::minutes(2)};
        const testenv::Result waited = testenv::run(wait);
        // system.reg is tested again because a clean exit of wineboot does not prove that the
        // registry was written out. Of the wait itself only a timeout counts, not its exit code.
        if (result.timedOut || result.exitCode != 0 || waited.timedOut || !testenv::exists(prefix + "/system.reg"))
            problem = "wineboot -i in " + prefix + " failed (" + result.how() + ", then wineserver -w " + waited.how() +
                      "): " + result.err;
    }
    // One server and its system processes for the whole run, kept a while after the last
    // program, started with no standard handles: when the first wine of a case starts them,
    // they inherit the pipes of that case, and the case waits for them to close.
    if (problem.empty()) {
        // wineserver fails when the server is running already, and its processes with it.
        testenv::Command warm{{"sh", "-c", "exec </dev/null >/dev/null 2>&1; wineserver -p30 && exec wine cmd /c exit"},
                              "", wineEnvironment(), std::chrono::minutes(2)};
        // The result is dropped: with a server already running the command fails as a matter of
        // course. -p30 lets the server stay for 30 seconds after its last client has gone.
        testenv::run(warm);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return *(outcome = problem);
}

// The list is built on first use and never changes afterwards, so the indexes used as test
// parameters and the references handed out stay valid. Whether a program is really there is left
// to whyUnavailable.
const std::vector<Program>& programs() {
    static const std::vector<Program> all = [] {
        std::vector<Program> list;
        for (const BuildFacts& build : buildFacts)
            list.push_back({label(build, ""), &build, std::string(VELKOR_BIN_DIR) + "/" + build.programName, false});
        // The Windows program borrows the facts of the first build, so the first entry of
        // buildFacts has to describe it. Its expected title, name and path form all come from
        // there.
        list.push_back({label(buildFacts[0], "_exe_wine"), &buildFacts[0], VELKOR_WIN32_EXE, true});
        return list;
    }();
    return all;
}

// Gives positions in programs(), not programs, to fit tests whose parameter is an index, as
// programLabel expects.
std::vector<size_t> hostProgramIndexes() {
    std::vector<size_t> indexes;
    for (size_t i = 0; i < programs().size(); ++i)
        if (!programs()[i].underWine) indexes.push_back(i);
    return indexes;
}

std::string programLabel(const testing::TestParamInfo<size_t>& param) { return programs().at(param.param).label; }

const Program& windowsProgram() {
    for (const Program& program : programs())
        if (program.underWine) return program;
    throw std::logic_error("no Windows program in the list");
}

// The slash is kept in the cut, so "/b/w/a.exe" and "x.exe" give "/b/w/x.exe". A path without a
// slash gives an empty string rather than a bare name that would be looked up in the current
// directory.
std::string besideWindowsProgram(const std::string& name) {
    const std::string& shipped = windowsProgram().file;
    const size_t slash = shipped.rfind('/');
    return slash == std::string::npos ? std::string() : shipped.substr(0, slash + 1) + name;
}

// An empty string means that the program can run. For the Windows program the reasons are tried in
// order, configuration, file, then wine, so the first thing missing is the one named.
std::string whyUnavailable(const Program& program) {
    if (program.underWine) {
        if (program.file.empty()) return "no Windows program configured for this build tree (VELKOR_WIN32_EXE)";
        if (!testenv::isFile(program.file))
            return "the Windows program is not built: " + program.file + " (scripts/test builds build-win32)";
        if (testenv::findOnPath("wine").empty()) return "wine is not installed";
        return {};
    }
    // Only the Windows program may be missing: a host program is built with the tests, so one
    // that is not there failed to build, and that fails the test rather than skipping it.
    if (::access(program.file.c_str(), X_OK) != 0) {
        // The failure recorded here outlasts the GTEST_SKIP that playAndCheck makes of the
        // returned reason: GoogleTest reports a test with both as failed.
        const std::string why = "the host program is not built: " + program.file;
        ADD_FAILURE() << why;
        return why;
    }
    return {};
}

// Lets go a program that is waiting in its open of a named pipe. The thread tries to open the pipe
// for writing until a reader is there, then closes it, and the reader finds an empty file. The
// thread reads ended_ as soon as it starts, so ended_ must be declared before thread_.
PipeReleaser::PipeReleaser(const std::string& pipe)
    : thread_([this, pipe] {
          while (!ended_) {
              // With O_NONBLOCK the open fails at once while nobody reads the pipe. A blocking
              // open would hang if the program never came that far, and the destructor could not
              // join the thread.
              const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) {
                  ::close(fd);
                  return;
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
      }) {}

PipeReleaser::~PipeReleaser() {
    // The flag must be set before the join, or a pipe that is never read would keep the loop, and
    // so the join, going for ever.
    ended_ = true;
    thread_.join();
}

// Sets up a directory in which echo.lst is a named pipe. An ordinary open of it for reading waits
// until a writer comes, which holds the run at that point until a PipeReleaser lets it go. The
// caller has to supply fe/fastecho.cfg. Returns the path of the copied program, or an empty string
// after a recorded failure.
std::string prepareRunHeldAtEcholist(const Program& program, const std::string& dir,
                                     const std::vector<std::string>& moreSettings) {
    const std::string exe = dir + "/" + program.build->programName;
    testenv::copyFile(program.file, exe);
    std::string settings = "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\n";
    for (const std::string& line : moreSettings) settings += line + "\r\n";
    testenv::writeFile(dir + "/Velkor.cfg", settings);
    if (::mkfifo((dir + "/echo.lst").c_str(), 0644) != 0) {
        ADD_FAILURE() << "cannot make the named pipe " << dir << "/echo.lst";
        return {};
    }
    return exe;
}

// Replaces the time stamps of a log with the fixed text that the expected lines carry, so that the
// two can be compared whatever the clock said.
std::string maskLogTimes(const std::string& log) {
    std::string masked;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find("\r\n", at);
        end = end == std::string::npos ? log.size() : end + 2;
        std::string line = log.substr(at, end - at);
        // A log line is a mark, a blank, 18 characters of date and time from position 2 to 19, and
        // a blank at 20. A line that does not fit is left as it is, so a malformed stamp still
        // shows up as a difference.
        if (line.size() >= 21 && line[1] == ' ' && line[20] == ' ' && isDateTime(line.substr(2, 18)))
            line.replace(2, 18, maskedDateTime);
        masked += line;
        at = end;
    }
    return masked;
}

// A fixed moment in the past: a file the run writes anew gets a different stamp, while a reserve
// copy must carry this one over from its source.
std::time_t fixtureTime() { return testenv::localTime(2001, 2, 3, 4, 5, 6); }

// The program is copied into the case directory and run from there. runName_ starts as
// programName_, so programName_ must be declared first, and it differs only after runCompanion.
Scene::Scene(const Program& program, const testenv::TempDir& dir)
    : program_(program),
      dir_(dir),
      programName_(std::string(program.build->programName) + (program.underWine ? ".exe" : "")),
      runName_(programName_) {
    testenv::copyFile(program.file, host(programName_));
}

void Scene::runCompanion(const std::string& stem) {
    // velkor-w32 gives velkor-check-w32, beside it in the same build tree.
    std::string name = program_.build->programName;
    // The stem goes in behind the first dash: with "check", "velkor-w32" has its dash at 6 and
    // takes "check-" at 7.
    name.insert(name.find('-') + 1, stem + "-");
    if (program_.underWine) name += ".exe";
    const std::string file = program_.file.substr(0, program_.file.rfind('/') + 1) + name;
    testenv::copyFile(file, host(name));
    // From here the companion is what runs. The main program stays in the directory, both names
    // are left out of the snapshots, and runAndCheck makes no preview.
    runName_ = name;
}

std::string Scene::title() const { return std::string("Velkor ") + program_.build->titleTag + " ver 0.3"; }

std::string Scene::host(const std::string& relative) const { return dir_ / relative; }

std::string Scene::dos(const std::string& relative) const {
    return testenv::dosPath(relative.empty() ? dir_.path() : host(relative));
}

// Only the letters a to z are raised, without regard to the locale; other bytes, such as those of
// a DOS code page, stay as they are.
std::string Scene::fullPathForm(const std::string& dosPath) const {
    std::string path = dosPath;
    if (program_.build->upcasesFullPath)
        for (char& c : path)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return path;
}

void Scene::file(const std::string& relative, const std::string& bytes) { testenv::writeFile(host(relative), bytes); }

void Scene::settings(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    file("Velkor.cfg", text);
}

// Returns the bytes written, so that a case can hand them on to expectReserveCopy. The time is set
// after the write, which would otherwise replace it.
std::string Scene::fastecho(const fecfg::Config& config, const std::string& relative) {
    const std::string image = config.build();
    file(relative, image);
    testenv::setModificationTime(host(relative), fixtureTime());
    return image;
}

// Call this before outBanner or logStart: they ask settingsPath for the path at once, and lines
// already expected are not changed later.
void Scene::onDriveC() { drive_ = testenv::caseDrive(dir_.path()); }

// Reaches host programs only: runAndCheck gives a program under Wine just the settings of
// wineEnvironment.
void Scene::environment(const std::string& name, const std::string& value) {
    environment_.emplace_back(name, value);
}

std::string Scene::settingsPath() const {
    return drive_ ? std::string(testenv::CaseDrive::programDirectory) + "Velkor.cfg" : dos("Velkor.cfg");
}

void Scene::outBanner() {
    out("\r\n" + title() + " (compiled on " + buildStamp + ")");
    out("  starting");
    out("  parsing config: " + settingsPath());
}

// Lines are cut to 255 characters before the line end is added, so a text of 300 characters is
// expected as 257 bytes.
void Scene::out(const std::string& line) { out_ += line.substr(0, 255) + "\r\n"; }

// One call is enough to change how the output is judged: runAndCheck then looks for these lines in
// their order, with others allowed between them, and no longer compares what out() gathered.
// outFirst has the same effect.
void Scene::outAmong(const std::string& line) { among_.push_back(line); }

void Scene::outFirst(const std::string& line) { first_ = line; }

void Scene::outWarning(const std::string& text) { out("Warning: " + text); }

void Scene::outStop(const std::string& text) {
    out(text);
    out("");
}

// Must come before logStart and the log calls, as logFileOnly drops its lines while no log is set.
// The text in before is what the log already holds; it is only expected here, not written, so the
// case has to create that file itself.
void Scene::logTo(const std::string& setting, const std::string& relative, const std::string& before) {
    logSetting_ = setting;
    logFile_ = testenv::hostRelative(relative);
    logBefore_ = before;
    logLines_.clear();
}

void Scene::logFileOnly(char mark, const std::string& text) {
    if (!logFile_) return;
    const std::string line = std::string(1, mark) + " " + maskedDateTime + " " + logTag + " " + text;
    // The cut counts the mark, the time and the tag as well, so a long text ends sooner in the log
    // than on the console.
    logLines_ += line.substr(0, 255) + "\r\n";
}

void Scene::log(char mark, const std::string& text) {
    logFileOnly(mark, text);
    out(text);
}

void Scene::logWarning(const std::string& text) {
    logFileOnly('?', "Warning: " + text);
    outWarning(text);
}

void Scene::logFatal(const std::string& text) {
    logFileOnly('!', "Fatal: " + text);
    outStop("Fatal: " + text);
    // A code other than 0 also keeps runAndCheck from running velkor-check first.
    exitCode = 255;
}

// The banner goes to the console only, and the "started:" line to the log only. Without logTo both
// the opening line and the "started:" line are left out.
void Scene::logStart(const std::string& reserveCopy) {
    outBanner();
    if (logFile_) {
        out("  opening log-file: " + logSetting_);
        logFileOnly('>', title() + " started:");
    }
    log('%', "  making reserve copy of fastecho.cfg - " + reserveCopy);
}

void Scene::logEnd(int added) {
    log('i', "  description(s) were added to " + std::to_string(added) + " area(s)");
    log('>', title() + " finished.");
    out("[memory leak = 0]");
    exitCode = 0;
}

void Scene::expectFile(const std::string& relative, const std::string& bytes) {
    // A later expectation for the same name replaces the earlier one. A name entered here is also
    // freed from the rule that untouched files keep their time and read-only state.
    changes_[testenv::hostRelative(relative)] = testenv::Entry{false, bytes};
}

void Scene::expectReserveCopy(const std::string& image, const std::string& relative) {
    expectFile(relative, image);
    expectModificationTime(relative, fixtureTime());
}

// An empty entry means that the file must be gone, whereas a name absent from changes_ means that
// it must stay as it was.
void Scene::expectGone(const std::string& relative) { changes_[testenv::hostRelative(relative)] = std::nullopt; }

void Scene::expectDirectory(const std::string& relative) {
    changes_[testenv::hostRelative(relative)] = testenv::Entry{true, {}};
}

void Scene::expectModificationTime(const std::string& relative, std::time_t when) {
    times_[testenv::hostRelative(relative)] = when;
}

void Scene::expectReadOnly(const std::string& relative, bool readOnly) {
    readOnly_[testenv::hostRelative(relative)] = readOnly;
}

// Works by comparing trees: a snapshot of the directory as the case left it, altered by the
// expected changes, must equal a snapshot taken after the run. Most checks do not stop at a
// failure, so one run reports all differences it finds.
void Scene::runAndCheck() {
    if (program_.underWine) {
        const std::string problem = ensureWinePrefix();
        ASSERT_TRUE(problem.empty()) << problem;
    }

    testenv::Tree expected = testenv::snapshot(dir_.path(), {programName_, runName_});
    for (const auto& [name, entry] : changes_) {
        if (entry) {
            expected[name] = *entry;
        } else {
            expected.erase(name);
        }
    }
    // Set after the changes, so this wins over an expectFile for the same name. A run is expected
    // to add an empty line and then its own lines behind the old contents.
    if (logFile_) expected[*logFile_] = testenv::Entry{false, logBefore_ + "\r\n" + logLines_};
    // A file the run is not to change keeps its time stamp and its read-only state as well.
    struct Kept {
        std::time_t modification;
        bool writable;
    };
    std::map<std::string, Kept> kept;
    // The names left after this filter come from the snapshot, so each is on disk now and its time
    // and state can be read before the run.
    for (const auto& [name, entry] : expected)
        if (!entry.directory && changes_.find(name) == changes_.end() && (!logFile_ || name != *logFile_))
            kept[name] = Kept{testenv::modificationTime(host(name)), testenv::isWritableByOwner(host(name))};

    testenv::Command command;
    command.workingDirectory = workingDirectory.empty() ? dir_.path() : host(workingDirectory);
    if (program_.underWine) {
        command.argv = {"wine", host(runName_)};
        command.environment = wineEnvironment();
        command.timeout = std::chrono::minutes(2);
    } else {
        command.argv = {host(runName_)};
        command.timeout = std::chrono::seconds(60);
        if (drive_) command.environment.push_back(drive_->environment);
        command.environment.insert(command.environment.end(), environment_.begin(), environment_.end());
    }
    // Every run of a host program that is to end normally is first looked at by velkor-check of
    // its build, given the same settings file: its preview must name the areas the run then
    // sets out to write, in its order. The check writes nothing, which the tree check below
    // holds it to as well.
    std::optional<testenv::Result> checked;
    const bool previewed = previewFirst && !program_.underWine && runName_ == programName_ && exitCode == 0;
    if (previewed) {
        std::string checker = program_.build->programName;
        checker.insert(checker.find('-') + 1, "check-");
        // Copied before the arguments and the /dev/full redirection are added: the check gets
        // neither, and its output can still be captured.
        testenv::Command check = command;
        // The check is started from the build tree and not copied into the case directory, where
        // its file would count as unexpected.
        check.argv = {program_.file.substr(0, program_.file.rfind('/') + 1) + checker, settingsPath()};
        check.environment.emplace_back("LC_ALL", "C");
        checked = testenv::run(check);
    }
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    // The "sh" after the script becomes $0, so the program and its arguments arrive whole as "$@".
    // Because of exec the exit code and any signal are those of the program itself, and its writes
    // to standard output fail as on a full disk.
    if (outputToFullDisk) command.argv.insert(command.argv.begin(), {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"});
    const testenv::Result result = testenv::run(command);
    if (checked && result.exitCode == 0) {
        const auto [tags, count] = previewOf(checked->out);
        const auto [written, attempts] = writesOf(result.out);
        EXPECT_EQ(tags, written) << "velkor-check's preview against the run of " << program_.label << " in "
                                 << dir_.path() << ":\n" << renderLines(checked->out);
        EXPECT_EQ(count, attempts) << "velkor-check's count against the run's";
    }

    const std::string context = program_.label + " in " + dir_.path() + " (" + result.how() + ")";
    if (among_.empty() && !first_) {
        EXPECT_EQ(renderLines(out_), renderLines(result.out)) << "standard output of " << context;
    } else {
        size_t at = 0;
        if (first_) {
            const bool starts = result.out.starts_with(*first_ + "\r\n");
            EXPECT_TRUE(starts) << "standard output of " << context << " does not begin with\n  "
                                << testenv::printable(*first_) << "\nin\n" << renderLines(result.out);
            if (starts) at = first_->size() + 2;
        }
        for (const std::string& line : among_) {
            size_t found = result.out.find(line + "\r\n", at);
            // A hit must begin a line. Looking for "on" in "icon\r\non\r\n" first finds position
            // 2, inside "icon", and moves on to 6, which follows a line feed.
            while (found != std::string::npos && found != 0 && result.out[found - 1] != '\n')
                found = result.out.find(line + "\r\n", found + 1);
            const bool starts = found != std::string::npos;
            EXPECT_TRUE(starts) << "standard output of " << context << " lacks, after what came before,\n  "
                                << testenv::printable(line) << "\nin\n" << renderLines(result.out);
            // Each later line is searched from the end of the one before, so after a miss there is
            // no place to go on from.
            if (!starts) break;
            at = found + line.size() + 2;
        }
    }
    EXPECT_FALSE(result.timedOut) << context;
    EXPECT_EQ(result.signal, 0) << context;
    EXPECT_EQ(result.exitCode, exitCode) << "exit code of " << context;
    // Wine may talk on standard error; the programs themselves write nothing there.
    if (!program_.underWine) {
        EXPECT_EQ(testenv::printable(result.err), "") << "standard error of " << context;
    }

    testenv::Tree actual = testenv::snapshot(dir_.path(), {programName_, runName_});
    if (logFile_) {
        const auto log = actual.find(*logFile_);
        // Only the log is masked; the expected lines already carry the masked text.
        if (log != actual.end()) log->second.bytes = maskLogTimes(log->second.bytes);
    }
    for (const auto& [name, entry] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << (entry.directory ? " (a directory)" : "") << " is missing after the run of "
                          << context;
            continue;
        }
        if (found->second.directory != entry.directory) {
            ADD_FAILURE() << name << " should be a " << (entry.directory ? "directory" : "file") << " after the run of "
                          << context;
            continue;
        }
        if (found->second.bytes == entry.bytes) continue;
        if (looksLikeFastechoImage(name, entry.bytes)) {
            ADD_FAILURE() << name << " after the run of " << context << ": "
                          << describeImageDifference(entry.bytes, found->second.bytes);
        } else if (logFile_ && name == *logFile_) {
            EXPECT_EQ(renderLines(entry.bytes), renderLines(found->second.bytes))
                << "log file " << name << " (date and time masked) after the run of " << context;
        } else {
            ADD_FAILURE() << name << " after the run of " << context << ": "
                          << testenv::firstDifference(entry.bytes, found->second.bytes);
        }
    }
    for (const auto& [name, entry] : actual)
        if (expected.find(name) == expected.end())
            ADD_FAILURE() << "unexpected " << (entry.directory ? "directory " : "file ") << name << " after the run of "
                          << context
                          << (entry.directory ? "" : ": '" + testenv::printable(entry.bytes.substr(0, 80)) + "'");

    // A missing file has been reported above.
    for (const auto& [name, was] : kept) {
        // An explicit expectation of either kind takes the file out of both checks here, and the
        // loops below then test just what was stated.
        if (!testenv::exists(host(name)) || times_.count(name) != 0 || readOnly_.count(name) != 0) continue;
        EXPECT_EQ(testenv::modificationTime(host(name)), was.modification)
            << "modification time of " << name << ", which the run was to keep, " << context;
        EXPECT_EQ(testenv::isWritableByOwner(host(name)), was.writable)
            << "read-only state of " << name << ", which the run was to keep, " << context;
    }
    for (const auto& [name, when] : times_) {
        if (testenv::exists(host(name))) {
            EXPECT_EQ(testenv::modificationTime(host(name)), when)
                << "modification time of " << name << ", " << context;
        }
    }
    for (const auto& [name, readOnly] : readOnly_) {
        if (testenv::exists(host(name))) {
            EXPECT_EQ(!testenv::isWritableByOwner(host(name)), readOnly)
                << "read-only state of " << name << ", " << context;
        }
    }
}

// GoogleTest finds this overload by the type of its argument and prints the name of the case in
// place of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Runs one case against one program: the case first fills the scene with files and expectations,
// then the scene runs the program and checks. Each skip returns from here before any directory is
// made.
void CaseRun::playAndCheck() {
    const Program& program = programs().at(std::get<0>(GetParam()));
    const Case& c = std::get<1>(GetParam());
    const std::string why = whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;
    if (c.refusesReadOnlyWrites && program.underWine && ::geteuid() == 0)
        GTEST_SKIP() << "under Wine, root opens a read-only file for writing";
    testenv::TempDir dir;
    Scene scene(program, dir);
    c.play(scene);
    // A fatal failure inside play only leaves play itself. Without this test the program would run
    // on a half-built scene and bury the real cause under further failures.
    if (HasFatalFailure()) return;
    scene.runAndCheck();
}

// The label of the program keeps names unique when the same case runs for several programs. Case
// names must hold to the characters GoogleTest allows, as nothing is replaced here.
std::string caseTestName(const testing::TestParamInfo<CaseOfProgram>& param) {
    return programs().at(std::get<0>(param.param)).label + "_" + std::get<1>(param.param).name;
}

// Takes a free drive letter for a directory, from Y down to D, leaving C and Z, which Wine maps by
// itself. If no link can be made, link_ stays empty and the destructor removes nothing.
WineDrive::WineDrive(const std::string& directory) {
    const std::string devices = std::string(VELKOR_WINEPREFIX) + "/dosdevices/";
    for (char letter = 'y'; letter >= 'd'; --letter) {
        const std::string link = devices + letter + ":";
        // symlink fails when the name exists, so the test and the claim are one step and two tests
        // running at once cannot both get the same letter.
        if (::symlink(directory.c_str(), link.c_str()) == 0) {
            letter_ = static_cast<char>(letter - 'a' + 'A');
            link_ = link;
            return;
        }
        // A link left by a test that did not finish points nowhere: take it back.
        struct stat target {};
        // errno must be read before stat, which may overwrite it. A link whose target still exists
        // belongs to someone else and is passed over. After a removal ++letter cancels the
        // --letter of the loop, so the same letter is tried again.
        if (errno == EEXIST && ::stat(link.c_str(), &target) != 0 && ::unlink(link.c_str()) == 0) ++letter;
    }
}

WineDrive::~WineDrive() {
    if (!link_.empty()) ::unlink(link_.c_str());
}

}  // namespace e2e
