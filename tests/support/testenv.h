// Test environment on the host: temporary directories, whole-file reads and writes, a tree
// snapshot, the DOS form of host paths, starting a program with its working directory, extra
// environment and standard streams, and running one with captured output and a time limit.
// Host code: libc, POSIX and std allowed.
// Failures to set up throw std::runtime_error with the path and the reason.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

// A fresh directory under /tmp (short and without symbolic links, so the DOS forms of its
// paths stay well inside every build's name limit), removed with everything in it at the end.
// With VELKOR_KEEP_TEMP set in the environment it is kept and its path told on standard error.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vk-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // dir + "/" + relative, with "\" in relative taken as "/".
    std::string operator/(const std::string& relative) const;

private:
    std::string path_;
};

// The working directory is dir while the object lives; the host layer's settings
// (VELKOR_DRIVES, VELKOR_HOST_MEMORY, VELKOR_HOST_DOS_VERSION) are cleared when it ends.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string saved_;
};

// "/tmp/x/y" as the programs see it: "Z:\tmp\x\y".
std::string dosPath(const std::string& hostPath);

// A case directory as drive C: of the host programs. A program copied into it lies on C:
// (C:\velkor-w32), so its error file goes to the root of C:, the directory itself, and never
// to the host root. Paths in Z: form still reach the directory as well.
struct CaseDrive {
    static constexpr const char* programDirectory = "C:\\";
    static constexpr const char* errorFileName = "_error!_.dp$";
    static constexpr const char* errorFileDos = "C:\\_error!_.dp$";  // as the programs name it
    std::pair<std::string, std::string> environment;                 // VELKOR_DRIVES=C=<directory>
    std::string errorFile;                                            // its host path
};
CaseDrive caseDrive(const std::string& directory);

// A relative name written with "\" as a host relative path.
std::string hostRelative(const std::string& dosRelative);

bool exists(const std::string& path);
bool isFile(const std::string& path);
bool isDirectory(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);  // makes missing directories
void makeDirectories(const std::string& path);
void copyFile(const std::string& from, const std::string& to);  // keeps the permission bits
void setWritable(const std::string& path, bool writable);
bool isWritableByOwner(const std::string& path);
std::time_t modificationTime(const std::string& path);
void setModificationTime(const std::string& path, std::time_t when);
// A local wall-clock time as a time_t.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second);
// The seconds of the clock the stand-ins read (CLOCK_REALTIME). std::time may lag it by a tick,
// so a reading taken between two std::time calls can lie a second past the second of them.
std::time_t clockNow();

// Every occurrence of from in text replaced by to, left to right, none inside a replacement;
// the number replaced.
size_t replaceAll(std::string& text, const std::string& from, const std::string& to);
// The same on a copy.
std::string replacedAll(std::string text, const std::string& from, const std::string& to);

// Everything under dir, by relative path with "/"; directories have no bytes.
struct Entry {
    bool directory = false;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;
// Files named in skipContent are listed with empty bytes (large programs, say).
Tree snapshot(const std::string& dir, const std::vector<std::string>& skipContent = {});

struct Command {
    std::vector<std::string> argv;  // argv[0]: the program, a path or a name found on PATH
    std::string workingDirectory;   // empty: the current one
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of ours
    std::chrono::milliseconds timeout{30000};
};

struct Result {
    std::string out;
    std::string err;
    int exitCode = -1;      // when it exited
    int signal = 0;         // when a signal ended it
    bool timedOut = false;  // killed at the time limit
    // "exit code 255", "killed by signal 11", "timed out"
    std::string how() const;
};

Result run(const Command& command);

// Holds started programs before their exec until open(), so that several begin at one moment.
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void open();  // lets every program waiting at it go on
    // The pipe behind it: a program reads waitEnd() until the end, and closes holdEnd() first.
    int waitEnd() const { return ends_[0]; }
    int holdEnd() const { return ends_[1]; }

private:
    int ends_[2] = {-1, -1};
};

// How start() starts a program. A standard stream is a descriptor of ours or a file (output
// files are made or emptied); with neither it is ours.
struct Start {
    std::vector<std::string> argv{};  // argv[0]: the program, a path or a name found on PATH
    std::string workingDirectory{};   // empty: the current one
    std::vector<std::pair<std::string, std::string>> environment{};  // set on top of ours
    int input = -1;
    int output = -1;
    int error = -1;
    std::string inputFile{};   // "/dev/null", say
    std::string outputFile{};
    std::string errorFile{};   // the same as outputFile: both streams into one file
    std::optional<std::uint64_t> fileSizeLimit{};  // bytes; SIGXFSZ ignored, so a write past it fails
    const Gate* gate = nullptr;    // waited at before the exec
    bool ownProcessGroup = false;  // so that killing the group ends what it started too
};

// Starts the program and returns its process id once it has been executed. When a file cannot
// be opened or the program cannot be started, throws with the reason; a program behind a gate
// is not waited for, and exits with code 127 instead.
pid_t start(const Start& how);

// The full path of a program on PATH, or empty.
std::string findOnPath(const std::string& name);

// UTF-8 text as code page 866 bytes: ASCII and the Cyrillic letters (with Ё and ё), so that
// tests can write Russian descriptions readably. Throws std::invalid_argument on other text.
std::string cp866(const std::string& utf8);

// Bytes converted by the C library's iconv from one set to another (names as iconv -l gives
// them); throws std::runtime_error when iconv refuses.
std::string iconvert(const std::string& bytes, const char* from, const char* to);

// Bytes as a C-like literal: printable ASCII as is, \r \n \t, other bytes as \xNN.
std::string printable(const std::string& bytes);

// Where two byte strings first differ, with a little context of each, for failure messages.
std::string firstDifference(const std::string& expected, const std::string& got);

}  // namespace testenv
