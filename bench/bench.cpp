// velkor-bench: times whole runs of the host programs on large generated setups against the I/O
// floor and the work floor of the same machine, checks every run's result, and says per target
// whether it is met or missed.
//
//   velkor-bench --bin DIR --data DIR [--runs N] [--setups a,b] [--programs w32,os2,dpmi] [--wine EXE]
//
// With --wine, the Windows program EXE is timed too, on the realistic setup, run by wine from
// the PATH in the Wine prefix the environment names (WINEPREFIX); Wine's own start is part of
// its time, so it has a figure and no target.
//
// The I/O floor is a process started the same way as the program that does only the I/O a run
// cannot avoid, with the same calls and block sizes: it copies fastecho.cfg to fastecho.bak in
// blocks of 262144 bytes and reads the echolist once in blocks of 16384 bytes
// (velkor-bench --floor, run in the run directory).
//
// The work floor (velkor-bench --work-floor N) adds the rest of what a run of N descriptions
// cannot leave out: one read of fastecho.cfg in blocks of 8192 bytes, and for each description
// the three writes the program's rules ask for, each its own system call: the 52-byte field in
// place, the log line handed to the system at once, the console line. It shows how much of a
// run's time is the program's own.
//
// The least run (velkor-bench --least-run, leastrun.cpp) is the least a program can do that
// does a run's work: the work floor's calls and the processing no run can leave out (the area
// names hashed, every echolist line split and its tag looked up, a dated log line), with the
// flushes to the disk that a run makes. Its result is checked as a program's is, its log's
// warning and description lines are compared with the program's, and each target is printed
// beside what the least run reaches. It runs once more without its flushes
// (--least-run --no-flush), and what they cost stands in a column of its own.
//
// The targets hold a program's time against the least run's: the least run and the program run
// as a pair in each round, in turn the one first and then the other, and a target takes the
// median of the pairs' ratios; with fewer than 21 pairs (--runs, 21 unless given) the figures
// stand unjudged. Host code: the std library is allowed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.h"
#include "leastrun.h"
#include "listbench.h"
#include "setup.h"

namespace {

using bench::Outcome;
using bench::runChild;

namespace fs = std::filesystem;

using bench::configBlock;
using bench::copyBlock;
using bench::echolistBlock;

// The targets: a run's time over the least run's, as the median of the ratios of alternating
// pairs (least run, program; program, least run; ...) in one bench run; the growth from quarter
// to full against the least run's own; the largest peak of the full setup.
struct RatioTarget {
    const char* setup;
    const char* program;
    double most;
};
const RatioTarget ratioTargets[] = {
    {"realistic", "velkor-w32", 1.20}, {"realistic", "velkor-os2", 1.20}, {"realistic", "velkor-dpmi", 1.35},
    {"quarter", "velkor-w32", 1.15},   {"quarter", "velkor-os2", 1.15},   {"full", "velkor-w32", 1.15},
    {"full", "velkor-os2", 1.15},      {"dpmi16000", "velkor-dpmi", 1.50},
};
constexpr double growthMargin = 0.3;  // over the least run's own growth, quarter to full
constexpr double peakMiBTarget = 10.0;
// Fewer pairs than this leave the targets unjudged: the machine's other work moves single runs
// by a tenth.
constexpr int leastPairs = 21;

const std::vector<bench::SetupShape> allSetups = {
    {"realistic", 4096, 10000, 0x5EED0001},
    {"quarter", 16384, 250000, 0x5EED0002},
    {"half", 32768, 500000, 0x5EED0003},
    {"full", 65535, 1000000, 0x5EED0004},
    // velkor-dpmi's list holds at most 16380 items (run-time error 214 past it): its large setup.
    {"dpmi16000", 16000, 244000, 0x5EED0005},
};

// The name under --programs of the Windows program run under Wine.
const std::string wineProgram = "w32.exe";

bool runsOn(const std::string& program, const std::string& setup) {
    if (program == wineProgram) return setup == "realistic";
    if (program == "dpmi") return setup == "realistic" || setup == "dpmi16000";
    return setup != "dpmi16000";
}

// --- the floor --------------------------------------------------------------------------------

// Reads the whole file in blocks; false when it cannot be read.
bool readThrough(const char* name, std::vector<char>& buffer, uint32_t block) {
    const int in = ::open(name, O_RDONLY);
    if (in < 0) return false;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), block);
        if (got < 0) return false;
        if (got == 0) break;
    }
    ::close(in);
    return true;
}

int floorMain(long descriptions) {
    std::vector<char> buffer(copyBlock);
    const int in = ::open("fastecho.cfg", O_RDONLY);
    const int out = ::open("fastecho.bak", O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) return 1;
    off_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), copyBlock);
        if (got < 0) return 1;
        if (got == 0) break;
        if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) return 1;
        copied += got;
    }
    ::close(in);
    if (!readThrough("echolist.lst", buffer, echolistBlock)) return 1;
    if (descriptions < 0) return 0;

    // The work floor: the area table read once, then three writes per description. The fields
    // go into the copy, spread over it as the queued areas are; the lines have the lengths of
    // the program's "  > " lines.
    if (!readThrough("fastecho.cfg", buffer, configBlock)) return 1;
    const int log = ::open("workfloor.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0666);
    if (log < 0) return 1;
    const char field[52] = "A description of the usual length for a field";
    const std::string logLine = "i 22 Dec 26 12:00:00 K.T.   > SOME.AREA.NAME.OF.LENGTH\r\n";
    const std::string consoleLine = "  > SOME.AREA.NAME.OF.LENGTH\r\n";
    const off_t records = copied / 190;
    for (long k = 0; k < descriptions; ++k) {
        const off_t record = records > 1 ? (k * 7919) % (records - 1) : 0;
        if (::pwrite(out, field, sizeof field, record * 190 + 138) != static_cast<ssize_t>(sizeof field)) return 1;
        if (::write(log, logLine.data(), logLine.size()) != static_cast<ssize_t>(logLine.size())) return 1;
        if (::write(1, consoleLine.data(), consoleLine.size()) != static_cast<ssize_t>(consoleLine.size())) return 1;
    }
    ::close(log);
    ::close(out);
    return 0;
}

// --- running a child --------------------------------------------------------------------------

// The last bytes of a file, at most count of them.
std::string readTail(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (size < 0) return "";
    const std::streamoff from = std::max<std::streamoff>(0, size - static_cast<std::streamoff>(count));
    in.seekg(from);
    std::string bytes(static_cast<size_t>(size - from), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Empty when the two files hold the same bytes, else where they part. Read in blocks, so
// that this process stays small: its pages would count in the next child's peak.
std::string compareFiles(const std::string& got, const std::string& want) {
    std::ifstream a(got, std::ios::binary), b(want, std::ios::binary);
    if (!a) return "cannot read " + got;
    if (!b) return "cannot read " + want;
    std::vector<char> x(65536), y(65536);
    uint64_t offset = 0;
    for (;;) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        const size_t n = static_cast<size_t>(a.gcount()), m = static_cast<size_t>(b.gcount());
        for (size_t i = 0; i < std::min(n, m); ++i)
            if (x[i] != y[i]) return "first difference at byte " + std::to_string(offset + i);
        if (n != m) return "sizes differ, the shorter ends at byte " + std::to_string(offset + std::min(n, m));
        if (n == 0) return "";
        offset += n;
    }
}

// The next line of the log that a run writes per piece of work (mark "?" for a warning, "i"
// for a description and the summary), its date left out; false at the end.
bool nextWorkLine(std::ifstream& log, std::string& line) {
    constexpr size_t dateAt = 2, dateLength = 18;
    while (std::getline(log, line))
        if (line.size() > dateAt + dateLength && (line[0] == '?' || line[0] == 'i')) {
            line.erase(dateAt, dateLength);
            return true;
        }
    return false;
}

// Empty when both logs hold the same warning, description and summary lines in the same
// order, else the first that differs.
std::string compareWorkLines(const std::string& got, const std::string& want) {
    std::ifstream a(got, std::ios::binary), b(want, std::ios::binary);
    if (!a) return "cannot read " + got;
    if (!b) return "cannot read " + want;
    std::string x, y;
    for (long n = 1;; ++n) {
        const bool more = nextWorkLine(a, x);
        if (more != nextWorkLine(b, y)) return "the logs differ in length at work line " + std::to_string(n);
        if (!more) return "";
        if (x != y) return "work line " + std::to_string(n) + " is \"" + x + "\", the program's \"" + y + "\"";
    }
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// --- one program on one setup -----------------------------------------------------------------

struct RunDir {
    std::string path;
    std::string program;  // the copy beside Velkor.cfg
};

void linkOrCopy(const std::string& from, const std::string& to) {
    std::error_code ignored;
    fs::remove(to, ignored);
    if (::link(from.c_str(), to.c_str()) == 0) return;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

RunDir prepareRunDir(const bench::Setup& setup, const std::string& binDir, const std::string& wineExe,
                     const std::string& program) {
    RunDir dir;
    dir.path = setup.directory + "/run-" + program;
    fs::create_directories(dir.path);
    dir.program = dir.path + "/velkor-" + program;
    fs::copy_file(program == wineProgram ? wineExe : binDir + "/velkor-" + program, dir.program,
                  fs::copy_options::overwrite_existing);
    fs::copy_file(setup.sourceDir + "/Velkor.cfg", dir.path + "/Velkor.cfg", fs::copy_options::overwrite_existing);
    linkOrCopy(setup.sourceDir + "/echolist.lst", dir.path + "/echolist.lst");
    return dir;
}

// The names a run gives its own files beside fastecho.cfg: the copy until it takes fastecho.bak's
// name, the old fastecho.bak while it does, the marker of a run at its writes. None outlasts a run.
constexpr const char* runOwnNames[] = {"fastecho.$00", "fastecho.$bk", "fastecho.$wr"};

// A fresh fastecho.cfg, and nothing left from the last run.
void freshRun(const bench::Setup& setup, const RunDir& dir) {
    std::error_code ignored;
    for (const char* name : {"fastecho.bak", "velkor.log", "_error!_.dp$", "workfloor.log"})
        fs::remove(dir.path + "/" + name, ignored);
    for (const char* name : runOwnNames)
        fs::remove(dir.path + "/" + name, ignored);
    fs::remove(setup.flagDir + "/febusy.0", ignored);
    fs::copy_file(setup.sourceDir + "/fastecho.cfg", dir.path + "/fastecho.cfg", fs::copy_options::overwrite_existing);
}

// Empty when the run left what a correct run leaves; otherwise what is wrong.
std::string checkRun(const bench::Setup& setup, const RunDir& dir, const Outcome& outcome) {
    if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0)
        return "ended with " + describeStatus(outcome.status) + ", expected exit code 0";
    const std::string config = compareFiles(dir.path + "/fastecho.cfg", setup.sourceDir + "/expected.cfg");
    if (!config.empty()) return "fastecho.cfg is not the expected result: " + config;
    const std::string reserve = compareFiles(dir.path + "/fastecho.bak", setup.sourceDir + "/fastecho.cfg");
    if (!reserve.empty()) return "fastecho.bak is not the original: " + reserve;
    // The log's summary line, as the console shows it too.
    const std::string log = readTail(dir.path + "/velkor.log", 4096);
    const std::string summary = "  description(s) were added to " + std::to_string(setup.emptyAreas) + " area(s)\r\n";
    if (log.find(summary) == std::string::npos) {
        const size_t at = log.find("  description(s) were added to ");
        return "the log has no line \"" + summary.substr(0, summary.size() - 2) + "\", got \"" +
               (at == std::string::npos ? std::string("(none)") : log.substr(at, log.find('\r', at) - at)) + "\"";
    }
    if (fs::exists(setup.flagDir + "/febusy.0")) return "the busy flag was left behind";
    for (const char* name : runOwnNames)
        if (fs::exists(dir.path + "/" + name)) return std::string(name) + " was left behind";
    return "";
}

struct Figures {
    std::string setup;
    std::string program;
    uint32_t areas = 0;
    uint32_t lines = 0;
    double seconds = 0;       // median
    double floorSeconds = 0;  // median
    double workFloorSeconds = 0;  // median
    double leastSeconds = 0;  // median, the least run
    double flushSeconds = 0;  // median over the rounds of the least run's time less its time without flushes
    double userSeconds = 0;   // median
    double systemSeconds = 0; // median
    double peakMiB = 0;       // largest of the timed runs
    double leastPeakMiB = 0;  // the least run's, likewise
    double pairRatio = 0;     // median over the rounds of the program's time over the least run's
    int pairs = 0;
    std::string failure;
    double ratio() const { return seconds / floorSeconds; }
    double workRatio() const { return seconds / workFloorSeconds; }
    double leastRatio() const { return seconds / leastSeconds; }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Figures measure(const bench::Setup& setup, const std::string& binDir, const std::string& wineExe,
                const std::string& self, const std::string& program, int runs) {
    Figures figures;
    figures.setup = setup.shape.name;
    figures.program = "velkor-" + program;
    figures.areas = setup.shape.areas;
    figures.lines = setup.shape.lines;
    const RunDir dir = prepareRunDir(setup, binDir, wineExe, program);
    std::vector<std::string> command = {dir.program};
    if (program == wineProgram) command.insert(command.begin(), "wine");

    std::vector<double> times, floors, workFloors, leasts, flushes, users, systems, ratios;
    long peak = 0, leastPeak = 0;
    // One round to warm the caches, then the timed rounds; the floors just before each pair. The
    // least run and the program go in turn, the one first in one round and the other in the
    // next, so that neither always follows the floors.
    for (int round = 0; round <= runs; ++round) {
        freshRun(setup, dir);
        const Outcome floorRun = runChild({self, "--floor"}, dir.path, "/dev/null");
        if (!WIFEXITED(floorRun.status) || WEXITSTATUS(floorRun.status) != 0) {
            figures.failure = "the floor run ended with " + describeStatus(floorRun.status);
            return figures;
        }
        freshRun(setup, dir);
        const Outcome workFloorRun =
            runChild({self, "--work-floor", std::to_string(setup.emptyAreas)}, dir.path, "/dev/null");
        if (!WIFEXITED(workFloorRun.status) || WEXITSTATUS(workFloorRun.status) != 0) {
            figures.failure = "the work floor run ended with " + describeStatus(workFloorRun.status);
            return figures;
        }
        freshRun(setup, dir);
        const Outcome unflushedRun = runChild({self, "--least-run", "--no-flush"}, dir.path, "/dev/null");
        const std::string unflushedProblem = checkRun(setup, dir, unflushedRun);
        if (!unflushedProblem.empty()) {
            figures.failure = "the least run without flushes: " + unflushedProblem;
            return figures;
        }
        const std::string leastLog = dir.path + "/least.log";
        Outcome leastRun, run;
        std::string problem;
        const auto runLeast = [&] {
            freshRun(setup, dir);
            leastRun = runChild({self, "--least-run"}, dir.path, "/dev/null");
            const std::string leastProblem = checkRun(setup, dir, leastRun);
            if (!leastProblem.empty() && problem.empty()) problem = "the least run: " + leastProblem;
            if (round == 0 && problem.empty()) fs::rename(dir.path + "/velkor.log", leastLog);
        };
        const auto runProgram = [&] {
            freshRun(setup, dir);
            // The console is not part of what is timed: its lines go to /dev/null.
            run = runChild(command, dir.path, "/dev/null");
            const std::string runProblem = checkRun(setup, dir, run);
            if (!runProblem.empty() && problem.empty()) problem = runProblem;
            if (round == 0 && problem.empty()) fs::rename(dir.path + "/velkor.log", dir.path + "/program.log");
        };
        if (round % 2 == 0) {
            runLeast();
            runProgram();
        } else {
            runProgram();
            runLeast();
        }
        if (problem.empty() && round == 0) {
            problem = compareWorkLines(leastLog, dir.path + "/program.log");
            if (!problem.empty()) problem = "the least run's log is not the program's: " + problem;
            fs::remove(leastLog);
            fs::remove(dir.path + "/program.log");
        }
        if (!problem.empty()) {
            figures.failure = problem;
            return figures;
        }
        if (round == 0) continue;
        floors.push_back(floorRun.seconds);
        workFloors.push_back(workFloorRun.seconds);
        leasts.push_back(leastRun.seconds);
        flushes.push_back(leastRun.seconds - unflushedRun.seconds);
        times.push_back(run.seconds);
        ratios.push_back(run.seconds / leastRun.seconds);
        users.push_back(run.userSeconds);
        systems.push_back(run.systemSeconds);
        peak = std::max(peak, run.peakKiB);
        leastPeak = std::max(leastPeak, leastRun.peakKiB);
    }
    figures.seconds = median(times);
    figures.floorSeconds = median(floors);
    figures.workFloorSeconds = median(workFloors);
    figures.leastSeconds = median(leasts);
    figures.flushSeconds = median(flushes);
    figures.userSeconds = median(users);
    figures.systemSeconds = median(systems);
    figures.peakMiB = static_cast<double>(peak) / 1024.0;
    figures.leastPeakMiB = static_cast<double>(leastPeak) / 1024.0;
    figures.pairRatio = median(ratios);
    figures.pairs = runs;
    return figures;
}

// --- the report -------------------------------------------------------------------------------

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

// Generating takes hundreds of megabytes; done in a child, it leaves this process small.
bench::Setup prepareSetupApart(const bench::SetupShape& shape, const std::string& dataDir) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        int code = 0;
        try {
            bench::prepareSetup(shape, dataDir, true);
        } catch (const std::exception& problem) {
            std::fprintf(stderr, "velkor-bench: %s\n", problem.what());
            code = 1;
        }
        std::fflush(stdout);
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("making the setup " + shape.name + " failed");
    return bench::prepareSetup(shape, dataDir, false);  // now cached
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: velkor-bench --bin DIR --data DIR [--runs N] [--setups a,b,...] [--programs w32,os2,dpmi]\n"
                 "                    [--wine velkor-w32.exe]\n"
                 "setups: realistic quarter half full dpmi16000 list (velkor-list-w32 beside iconv)\n");
    std::exit(2);
}

struct Check {
    bool passed = true;
    bool judged = true;  // false with too few pairs: the figures stand, unjudged
    // With least given, what the least run reaches stands beside the program's figure.
    void report(const std::string& what, double got, const char* relation, double target, double least = -1) {
        const bool ok = got <= target;
        std::printf("  %-60s %8.2f %s %5.2f  %-6s%s", what.c_str(), got, relation, target, ok ? "met" : "MISSED",
                    judged ? "" : " (unjudged)");
        if (least >= 0) std::printf("  the least run: %.2f", least);
        std::printf("\n");
        passed = passed && ok && judged;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string binDir, dataDir, wineExe;
    int runs = leastPairs;
    std::vector<std::string> setupNames, programs = {"w32", "os2", "dpmi"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--floor") return floorMain(-1);
        if (arg == "--least-run")
            return bench::leastRunMain(!(i + 1 < argc && std::strcmp(argv[i + 1], "--no-flush") == 0));
        if (arg == "--work-floor" && i + 1 < argc) return floorMain(std::atol(argv[i + 1]));
        if (i + 1 >= argc) usage();
        const std::string value = argv[++i];
        if (arg == "--bin") binDir = value;
        else if (arg == "--data") dataDir = value;
        else if (arg == "--runs") runs = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--setups") setupNames = splitList(value);
        else if (arg == "--programs") programs = splitList(value);
        else if (arg == "--wine") wineExe = value;
        else usage();
    }
    if (binDir.empty() || dataDir.empty()) usage();
    if (!wineExe.empty() && !fs::exists(wineExe)) {
        std::printf("  %s is not there: the Windows program is not timed\n", wineExe.c_str());
        wineExe.clear();
    }
    if (!wineExe.empty()) {
        programs.push_back(wineProgram);
        ::setenv("WINEDEBUG", "-all", 1);
    }

    try {
        const std::string self = fs::canonical("/proc/self/exe").string();
        binDir = fs::absolute(binDir).string();
        if (!wineExe.empty()) wineExe = fs::absolute(wineExe).string();
        fs::create_directories(dataDir);
        dataDir = fs::canonical(dataDir).string();

        std::vector<bench::SetupShape> chosen;
        for (const bench::SetupShape& shape : allSetups)
            if (setupNames.empty() || std::find(setupNames.begin(), setupNames.end(), shape.name) != setupNames.end())
                chosen.push_back(shape);
        const bool listChosen =
            setupNames.empty() || std::find(setupNames.begin(), setupNames.end(), "list") != setupNames.end();
        if (chosen.empty() && !listChosen) usage();

        std::vector<Figures> results;
        bool broken = false;
        for (const bench::SetupShape& shape : chosen) {
            const bench::Setup setup = prepareSetupApart(shape, dataDir);
            for (const std::string& program : programs) {
                if (!runsOn(program, shape.name)) continue;
                std::printf("  %-10s velkor-%-5s %d runs ...\n", shape.name.c_str(), program.c_str(), runs);
                results.push_back(measure(setup, binDir, wineExe, self, program, runs));
                if (!results.back().failure.empty()) {
                    std::printf("  FAIL: %s\n", results.back().failure.c_str());
                    broken = true;
                }
            }
        }

        bench::ListFigures listed;
        if (listChosen) {
            std::printf("  list       velkor-list-w32 beside iconv, %d runs ...\n", runs);
            listed = bench::measureList(binDir, dataDir, runs);
            if (!listed.failure.empty()) {
                std::printf("  FAIL: %s\n", listed.failure.c_str());
                broken = true;
            }
        }

        std::printf("\nmedian of %d runs; floor: copying fastecho.cfg and reading the echolist once, in a process "
                    "of its own;\nwork floor: the floor, one read of fastecho.cfg, and per description written the field "
                    "write,\nthe log line and the console line, each one system call; least run: those reads and "
                    "writes in large\nblocks, the processing no run can leave out and the flushes to the disk a run "
                    "makes (velkor-bench --least-run),\nratio: the program's time to it; pairs: the median of that "
                    "ratio in each round, the two runs\nside by side; flush: the least run's time less its time "
                    "without the flushes\n",
                    runs);
        // Where the host clock takes its zone from (read once per run, from TZ or /etc/localtime).
        std::printf("TZ %s\n\n", std::getenv("TZ") ? "is set" : "is not set");
        std::printf("%-10s %6s %8s  %-14s %9s %9s %6s %9s %6s %9s %6s %6s %9s %9s %9s %8s %8s\n", "setup", "areas",
                    "lines", "program", "time ms", "floor ms", "ratio", "work ms", "ratio", "least ms", "ratio", "pairs",
                    "flush ms", "peak MiB", "least MiB", "user ms", "sys ms");
        std::map<std::string, const Figures*> byName;  // "setup program"
        for (const Figures& f : results) {
            if (!f.failure.empty()) continue;
            std::printf("%-10s %6u %8u  %-14s %9.1f %9.1f %6.2f %9.1f %6.2f %9.1f %6.2f %6.2f %9.1f %9.1f %9.1f %8.1f "
                        "%8.1f\n",
                        f.setup.c_str(), f.areas, f.lines, f.program.c_str(), f.seconds * 1e3, f.floorSeconds * 1e3,
                        f.ratio(), f.workFloorSeconds * 1e3, f.workRatio(), f.leastSeconds * 1e3, f.leastRatio(),
                        f.pairRatio, f.flushSeconds * 1e3, f.peakMiB, f.leastPeakMiB, f.userSeconds * 1e3,
                        f.systemSeconds * 1e3);
            byName[f.setup + " " + f.program] = &f;
        }
        const auto find = [&byName](const std::string& setup, const std::string& program) -> const Figures* {
            const auto at = byName.find(setup + " " + program);
            return at == byName.end() ? nullptr : at->second;
        };

        std::printf("\ntargets: the median of the pairs' ratios of the program's time to the least run's (column "
                    "\"pairs\"),\nthe growth from quarter to full beside the least run's, the peak of the full "
                    "setup:\n");
        Check check;
        check.judged = runs >= leastPairs;
        if (!check.judged)
            std::printf("  %d pairs: at least %d are needed to judge a target; the figures stand unjudged\n", runs,
                        leastPairs);
        bool allRun = true;
        for (const RatioTarget& target : ratioTargets) {
            if (!std::count(programs.begin(), programs.end(), std::string(target.program).substr(7))) continue;
            const Figures* f = find(target.setup, target.program);
            if (f == nullptr) {
                allRun = false;
                continue;
            }
            check.report(std::string(target.setup) + " setup, " + target.program + ": time / least run", f->pairRatio,
                         "<=", target.most);
        }
        for (const char* program : {"velkor-w32", "velkor-os2"}) {
            if (!std::count(programs.begin(), programs.end(), std::string(program).substr(7))) continue;
            const Figures* full = find("full", program);
            const Figures* quarter = find("quarter", program);
            if (full == nullptr || quarter == nullptr) {
                allRun = false;
                continue;
            }
            const double leastGrowth = full->leastSeconds / quarter->leastSeconds;
            check.report(std::string("full setup time / quarter setup time, ") + program,
                         full->seconds / quarter->seconds, "<=", leastGrowth + growthMargin, leastGrowth);
        }
        double peak = 0, leastPeak = 0;
        for (const Figures* f : {find("full", "velkor-w32"), find("full", "velkor-os2")})
            if (f != nullptr) {
                peak = std::max(peak, f->peakMiB);
                leastPeak = std::max(leastPeak, f->leastPeakMiB);
            }
        if (peak > 0) check.report("full setup: peak resident memory, MiB", peak, "<=", peakMiBTarget, leastPeak);
        if (listed.ran && listed.failure.empty()) {
            std::printf("\nlist: %u UTF-8 lines, %.1f MB, into code page 866 (median of %d runs, side by side):\n",
                        listed.lines, listed.bytes / 1e6, runs);
            std::printf("  velkor-list-w32 %8.1f ms (user %.1f, sys %.1f, peak %.1f MiB); iconv -f UTF-8 -t CP866 "
                        "%8.1f ms\n",
                        listed.listSeconds * 1e3, listed.listUserSeconds * 1e3, listed.listSystemSeconds * 1e3,
                        listed.peakMiB, listed.iconvSeconds * 1e3);
            check.report("list: velkor-list-w32 time / iconv time", listed.listSeconds / listed.iconvSeconds, "<=",
                         bench::listRatioTarget);
        } else if (!listChosen) {
            allRun = false;
        }
        if (!allRun) std::printf("  (targets of setups or programs not run are not checked)\n");
        if (broken) std::printf("  FAIL: a run did not leave the expected result (above)\n");
        return check.passed && !broken ? 0 : 1;
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "velkor-bench: %s\n", problem.what());
        return 1;
    }
}
