// Test environment on the host: files, trees, paths and child processes over POSIX.
#include <iconv.h>
#include "testenv.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testenv {

// Enters dir and remembers the directory left. The current directory belongs to the whole process,
// so relative paths in the test and in the children it starts follow the change. When either call
// fails the constructor throws, and since no destructor then runs, there is nothing to undo.
WorkingDirectory::WorkingDirectory(const std::string& dir) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr || chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot enter " + dir);
    saved_ = here;
}

WorkingDirectory::~WorkingDirectory() {
    // A destructor must not throw, so a failed return is only reported; later relative paths would
    // then still start from the old test's directory.
    if (chdir(saved_.c_str()) != 0) std::fprintf(stderr, "cannot return to %s\n", saved_.c_str());
    // The settings are removed, not put back: a value set before this object was made is gone
    // afterwards too.
    for (const char* setting : {"VELKOR_DRIVES", "VELKOR_HOST_MEMORY", "VELKOR_HOST_DOS_VERSION"}) unsetenv(setting);
}

namespace {

// The default argument reads errno anew at each call, so the call must directly follow the one
// that failed. A caller that has to clean up first saves errno and passes it, as start does after
// a failed fork.
[[noreturn]] void fail(const std::string& what, const std::string& path, int error = errno) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// Owns one descriptor, with -1 for none, and closes it once at scope end or on an earlier reset.
// Do not copy one: both copies would close the same number.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make", pattern);
    char resolved[PATH_MAX];
    // Symbolic links are resolved here, so that path_ equals what a process inside the directory
    // gets from getcwd.
    if (::realpath(pattern.c_str(), resolved) == nullptr) fail("cannot resolve", pattern);
    path_ = resolved;
}

TempDir::~TempDir() {
    // Only the presence of the variable counts; even an empty value keeps the directory.
    if (std::getenv("VELKOR_KEEP_TEMP") != nullptr) {
        std::fprintf(stderr, "kept %s\n", path_.c_str());
        return;
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + hostRelative(relative); }

// Turns /tmp/a/b.cfg into Z:\tmp\a\b.cfg. The path must be absolute, since no separator is put
// after the drive.
std::string dosPath(const std::string& hostPath) {
    std::string dos = "Z:" + hostPath;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

CaseDrive caseDrive(const std::string& directory) {
    return CaseDrive{{"VELKOR_DRIVES", "C=" + directory}, directory + "/" + CaseDrive::errorFileName};
}

std::string hostRelative(const std::string& dosRelative) {
    std::string host = dosRelative;
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

// lstat looks at the link itself, so a dangling symbolic link exists here, while isFile and
// isDirectory follow it and answer false.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read", path);
    std::ostringstream bytes;
    // For an empty file this insertion sets the stream's fail bit, but str() still gives the empty
    // text, so no check belongs here.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) makeDirectories(parent.string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write", path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a late error such as a full disk; the stream's destructor would
    // swallow it.
    if (!out.flush()) fail("cannot write", path);
}

void makeDirectories(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) throw std::runtime_error("cannot make " + path + ": " + error.message());
}

void copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error("cannot copy " + from + " to " + to + ": " + error.message());
}

void setWritable(const std::string& path, bool writable) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) fail("cannot stat", path);
    mode_t mode = info.st_mode & 07777;
    // Taking the right away clears it for owner, group and others, but giving it back sets the
    // owner's bit only: 0666 becomes 0444 and then 0644.
    mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH});
    if (::chmod(path.c_str(), mode) != 0) fail("cannot chmod", path);
}

bool isWritableByOwner(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) fail("cannot stat", path);
    return (info.st_mode & S_IWUSR) != 0;
}

std::time_t modificationTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) fail("cannot stat", path);
    return info.st_mtime;
}

void setModificationTime(const std::string& path, std::time_t when) {
    // Both the access time and the modification time are set, with no fraction of a second.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) fail("cannot set the time of", path);
}

std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets mktime find out whether daylight saving time holds on that date in the
    // local time zone.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

size_t replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t replaced = 0;
    // The search goes on behind the inserted text, so a replacement containing the searched text
    // is not replaced again: "a" to "aa" in "aba" gives "aabaa" and a count of 2.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++replaced;
    }
    return replaced;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    replaceAll(text, from, to);
    return text;
}

std::time_t clockNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

Tree snapshot(const std::string& dir, const std::vector<std::string>& skipContent) {
    Tree tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(entry.path(), dir).generic_string();
        Entry item;
        item.directory = entry.is_directory();
        // Names in skipContent must be spelled like the keys, relative to dir with forward
        // slashes. Such a file stays in the tree with empty bytes, so its appearing or vanishing
        // still shows.
        const bool skip = std::find(skipContent.begin(), skipContent.end(), relative) != skipContent.end();
        if (!item.directory && !skip) item.bytes = readFile(entry.path().string());
        tree[relative] = std::move(item);
    }
    return tree;
}

std::string Result::how() const {
    // The time-out is asked first because run leaves signal at 0 when it killed the child itself.
    if (timedOut) return "timed out";
    if (signal != 0) return "killed by signal " + std::to_string(signal);
    return "exit code " + std::to_string(exitCode);
}

Gate::Gate() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) fail("cannot make", "a gate");
}

// Destroying a gate opens it, so a child still waiting there goes on to its exec.
Gate::~Gate() { open(); }

// Nothing is ever written to the pipe: the waiting child sees the end of the stream once the ends
// that hold it open are closed. Setting them to -1 makes a second call harmless.
void Gate::open() {
    for (int& end : ends_) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

namespace {

// Our environment with the entries set on top, the later of two with one name winning.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> texts;
    for (char** e = environ; *e != nullptr; ++e) texts.emplace_back(*e);
    for (const auto& [name, value] : entries) {
        // The equals sign belongs to the prefix, so that setting PATH leaves an entry such as
        // PATHEXT alone.
        const std::string prefix = name + "=";
        std::erase_if(texts, [&](const std::string& text) { return text.starts_with(prefix); });
        texts.push_back(prefix + value);
    }
    return texts;
}

// A file of ours for a standard stream, or -1 without a name.
int openStream(const std::string& file, int flags) {
    if (file.empty()) return -1;
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot open", file);
    return fd;
}

// In the child: fd, when set, as standard stream target.
bool useAs(int fd, int target) {
    if (fd < 0) return true;
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the stream
    // would vanish at the exec; the flag is cleared by hand instead. In the other case dup2 makes
    // a copy without the flag.
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

}  // namespace

// Starts the program and returns its process id; the caller has to wait for it. For each standard
// stream a file name wins over a descriptor, and with neither the child inherits ours. Without a
// gate, a failure in the child before or at the exec is thrown here.
pid_t start(const Start& how) {
    if (how.argv.empty()) throw std::invalid_argument("start: no program");
    std::vector<char*> argv;
    for (const std::string& arg : how.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Must be a named object: envp holds pointers into these strings until the exec.
    const std::vector<std::string> environment = environmentWith(how.environment);
    std::vector<char*> envp;
    for (const std::string& text : environment) envp.push_back(const_cast<char*>(text.c_str()));
    envp.push_back(nullptr);

    Fd input{openStream(how.inputFile, O_RDONLY)};
    Fd output{openStream(how.outputFile, O_WRONLY | O_CREAT | O_TRUNC)};
    // With one name for both streams the file is opened once and the descriptor shared, so both
    // write at a common offset; two openings would overwrite each other's output.
    const bool shared = !how.errorFile.empty() && how.errorFile == how.outputFile;
    Fd error{shared ? -1 : openStream(how.errorFile, O_WRONLY | O_CREAT | O_TRUNC)};
    const int in = how.inputFile.empty() ? how.input : input.fd;
    const int out = how.outputFile.empty() ? how.output : output.fd;
    const int err = how.errorFile.empty() ? how.error : shared ? output.fd : error.fd;
    // Carries the child's errno back. Both ends are close-on-exec, so a successful exec closes the
    // child's writing end and the parent reads the end of the stream instead of a number.
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) fail("cannot make a pipe for", how.argv[0]);
    Fd reason{told[0]};

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int forkError = errno;
        ::close(told[1]);
        fail("cannot fork for", how.argv[0], forkError);
    }
    if (pid == 0) {
        // Child: nothing that allocates from here to the exec.
        if (how.ownProcessGroup) ::setpgid(0, 0);
        int failure = 0;
        if (!useAs(in, 0) || !useAs(out, 1) || !useAs(err, 2)) failure = errno;
        // An ignored signal stays ignored across the exec, so a write beyond the limit fails with
        // an error the program can handle, where SIGXFSZ would have killed it.
        if (failure == 0 && how.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*how.fileSizeLimit, *how.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) failure = errno;
        }
        if (failure == 0 && !how.workingDirectory.empty() && ::chdir(how.workingDirectory.c_str()) != 0)
            failure = errno;
        // The child first closes its own copy of the holding end; otherwise it would keep the pipe
        // open itself and wait forever.
        if (failure == 0 && how.gate != nullptr) {
            ::close(how.gate->holdEnd());
            char go;
            ssize_t got;
            while ((got = ::read(how.gate->waitEnd(), &go, 1)) < 0 && errno == EINTR) {
            }
            if (got != 0) ::_exit(127);  // the gate opens when it is closed
        }
        // The working directory is already changed, so a relative program path with a slash starts
        // from there. A bare name is searched on the PATH of this process, not the one in envp.
        if (failure == 0) {
            ::execvpe(argv[0], argv.data(), envp.data());
            failure = errno;
        }
        // Behind a gate the parent has returned without reading, so exit code 127 is the only sign
        // of a failure.
        if (how.gate == nullptr) {
            [[maybe_unused]] const ssize_t sent = ::write(told[1], &failure, sizeof failure);
        }
        ::_exit(127);
    }
    ::close(told[1]);
    // Behind a gate the exec comes only once it opens.
    if (how.gate != nullptr) return pid;
    int childError = 0;
    // Blocks until the exec or the child's exit. A whole int means failure, and the child is then
    // reaped before the throw, as the caller never learns its process id.
    if (::read(reason.fd, &childError, sizeof childError) == sizeof childError) {
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("cannot start " + how.argv[0] + " in '" + how.workingDirectory +
                                 "': " + std::strerror(childError));
    }
    return pid;
}

Result run(const Command& command) {
    if (command.argv.empty()) throw std::invalid_argument("run: no program");
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        fail("cannot make pipes for", command.argv[0]);
    Fd out{outPipe[0]}, err{errPipe[0]};
    Fd outEnd{outPipe[1]}, errEnd{errPipe[1]};
    // The group of its own lets the time-out kill reach the child's descendants too, and /dev/null
    // gives a program that reads input an immediate end.
    const pid_t pid = start({.argv = command.argv,
                             .workingDirectory = command.workingDirectory,
                             .environment = command.environment,
                             .output = outEnd.fd,
                             .error = errEnd.fd,
                             .inputFile = "/dev/null",
                             .ownProcessGroup = true});
    // Our copies of the writing ends must go, or the reads below would never see the end of the
    // streams.
    outEnd.reset();
    errEnd.reset();

    Result result;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + command.timeout;
    // After the child has gone, a grandchild may still hold the pipes (a server it started);
    // read what is there for a moment, then stop waiting for the end of the stream.
    std::optional<Clock::time_point> drainUntil;
    bool exited = false;
    int status = 0;
    char buffer[65536];
    // Both pipes are read in one loop, so a child filling one of them is not blocked while we wait
    // on the other.
    while (out.fd >= 0 || err.fd >= 0) {
        const Clock::time_point now = Clock::now();
        if (!exited && now >= deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (drainUntil && now >= *drainUntil) break;
        // Waits at most 100 ms at a time while the child lives, so that its end is noticed below
        // even when a grandchild keeps the pipes open and silent.
        const Clock::time_point until =
            drainUntil ? *drainUntil : std::min(deadline, now + std::chrono::milliseconds(100));
        // The cast drops fractions, so 0.4 ms would become 0 and the loop would spin; the added 1
        // makes it wait.
        const int wait =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        // poll skips a negative descriptor and reports no events for it, so a stream already
        // closed needs no case of its own.
        pollfd fds[2] = {{out.fd, POLLIN, 0}, {err.fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR) fail("cannot poll the output of", command.argv[0]);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                (i == 0 ? out : err).reset();
            }
        }
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            drainUntil = Clock::now() + std::chrono::seconds(2);
        }
    }
    // Reached unreaped after the time-out kill, or when both streams ended before the child's exit
    // was seen.
    if (!exited) ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status) && !result.timedOut) result.signal = WTERMSIG(status);
    return result;
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::istringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH, as between the colons of /bin::/usr/bin, means the current
        // directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        // Directories usually carry the execute right as well, hence the second test.
        if (::access(candidate.c_str(), X_OK) == 0 && isFile(candidate)) return candidate;
    }
    return {};
}

std::string iconvert(const std::string& bytes, const char* from, const char* to) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv knows no way from ") + from + " to " + to);
    // Room for four output bytes per input byte and 16 more; iconv gets a single call, and running
    // out of room would count as a failure.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* inAt = const_cast<char*>(bytes.data());
    char* outAt = out.data();
    size_t inLeft = bytes.size(), outLeft = out.size();
    const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (done == static_cast<size_t>(-1))
        throw std::runtime_error(std::string("iconv from ") + from + " to " + to + " stopped at byte " +
                                 std::to_string(bytes.size() - inLeft));
    // outLeft is what stayed unused, so the difference is the length written.
    out.resize(out.size() - outLeft);
    return out;
}

std::string cp866(const std::string& utf8) {
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            continue;
        }
        if ((lead & 0xE0) != 0xC0 || i + 1 >= utf8.size())
            throw std::invalid_argument("cp866: not a two-byte letter in '" + utf8 + "'");
        // Joins five bits of the lead byte and six of the next: Я is D0 AF, giving 0x10 << 6 |
        // 0x2F = 0x42F, which becomes 0x80 + 0x1F = 0x9F below.
        const unsigned code = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        if (code >= 0x410 && code <= 0x43F) {
            bytes += static_cast<char>(0x80 + (code - 0x410));  // А..п
        } else if (code >= 0x440 && code <= 0x44F) {
            // The small letters are split in this code page: п ends the first run at 0xAF and р
            // starts the second at 0xE0.
            bytes += static_cast<char>(0xE0 + (code - 0x440));  // р..я
        } else if (code == 0x401) {
            bytes += static_cast<char>(0xF0);
        } else if (code == 0x451) {
            bytes += static_cast<char>(0xF1);
        } else {
            throw std::invalid_argument("cp866: no code for U+" + std::to_string(code) + " in '" + utf8 + "'");
        }
    }
    return bytes;
}

std::string printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\\') {
            // The backslash is doubled so that a real one followed by n cannot be taken for a line
            // feed.
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            // Holds the backslash, the x, two digits and the closing zero. The value comes from
            // the unsigned byte, as a negative char would print more digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    return text;
}

std::string firstDifference(const std::string& expected, const std::string& got) {
    size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
    // When one text is the beginning of the other, the position is the shorter one's length and
    // counts as a difference.
    if (at == expected.size() && at == got.size()) return "no difference";
    // Shows up to 24 equal bytes before the difference: at byte 100 the excerpts cover bytes 76 to
    // 139. The start never passes either text's end, so substr cannot throw.
    const size_t from = at < 24 ? 0 : at - 24;
    std::ostringstream text;
    text << "first difference at byte " << at << " (expected " << expected.size() << " bytes, got " << got.size()
         << ")\n  expected: ..." << printable(expected.substr(from, 64)) << "\n  got:      ..."
         << printable(got.substr(from, 64));
    return text.str();
}

}  // namespace testenv
