// The host file-system core: DOS-form names resolved onto POSIX, Wine's way. Host code only.
#include "platform/host/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>

#include "platform/pathexpansion.h"

namespace hostfs {
namespace {

// A descriptor opened here. A regular file keeps its file pointer here, and reads and writes
// go to pread and pwrite at it: a move is then no system call of its own.
struct Entry {
    OpenRecord record;
    bool positioned = false;  // a regular file: position is its file pointer
    // Advances by the bytes that read and write report as done, and by seek. The kernel's own
    // offset is not kept in step with it, so a plain ::read on a positioned descriptor would start
    // at the wrong place.
    uint64_t position = 0;
};

// Descriptors opened here. Never destroyed, so nothing breaks when the program ends from an
// exit handler or a signal.
struct Registry {
    // entryOf hands out pointers into this map. They survive the insertion or removal of other
    // descriptors, but not the removal of their own.
    std::map<int, Entry> open;
    // A copy of the record, so it outlives the close of its descriptor. A failed open leaves it as
    // it was.
    OpenRecord latest{"", "", Access::read, Disposition::openExisting, 0, false};
};
Registry& registry() {
    // Built on first use, so an initializer that runs early can already open files.
    static Registry* r = new Registry;
    return *r;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Letters outside ASCII stay as they are and the locale plays no part, so accented names have to
// match in their exact bytes.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

// Separators need no test here because validComponents has already split the text at them. The
// unsigned cast keeps bytes from 128 up, as in UTF-8 names, from turning negative and being
// refused as control characters.
bool validComponent(const std::string& part, bool wildcards) {
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|') return false;
        if (!wildcards && (c == '?' || c == '*')) return false;
    }
    return true;
}

// The host's drive table: Z: is the current drive and its current directory the working
// directory; any other drive stands at its root, mapped or not, as Wine expands it.
char hostCurrentDrive() { return 'Z'; }

bool hostCurrentDirectory(char drive, char* directory, size_t size) {
    std::string text;
    if (drive == 'Z') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        for (const char* c = cwd + 1; *c != 0; ++c) text += *c == '/' ? '\\' : *c;
    }
    // The terminator needs a place too, so text of exactly size characters no longer fits.
    if (text.size() >= size) return false;
    std::memcpy(directory, text.c_str(), text.size() + 1);
    return true;
}

constexpr pathexpansion::DriveTable hostDrives{hostCurrentDrive, hostCurrentDirectory};

// A name in DOS form, taken apart: drive letter (0 for a network name), the components after
// "." and ".." are resolved, and whether the text ended in a separator.
struct Parsed {
    char drive = 0;    // upper case
    std::string text;  // the whole name in its full form
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

// Every component of a name as written is a valid name; a pattern's last may hold wildcards.
bool validComponents(const std::string& text, bool pattern) {
    // This works on the name as written, before "." and ".." are resolved. A bad component is thus
    // refused even where a following ".." would remove it from the full form.
    std::vector<std::string> given;
    std::string part;
    // Starts behind a drive prefix, whose colon validComponent would refuse. Runs one step past
    // the last character so that the final component is stored as well.
    for (size_t at = text.size() >= 2 && text[1] == ':' ? 2 : 0; at <= text.size(); ++at) {
        if (at == text.size() || isSeparator(text[at])) {
            if (!part.empty()) given.push_back(part);
            part.clear();
        } else {
            part += text[at];
        }
    }
    // With pattern set, "a\*.txt" passes while "*\a.txt" is refused.
    for (size_t i = 0; i < given.size(); ++i)
        if (!validComponent(given[i], pattern && i + 1 == given.size())) return false;
    return true;
}

// Turns a name into its full form and cuts that into components without looking at the disk, apart
// from asking for the working directory. The characters are checked first, then the name is
// expanded, then split.
Outcome parse(const char* name, Parsed& p, bool pattern) {
    if (name == nullptr || *name == 0) return Outcome::invalidName;
    const std::string text(name);
    if (text.size() >= PATH_MAX || !validComponents(text, pattern)) return Outcome::invalidName;
    // A pattern keeps its dots: "*." asks for names without an extension.
    const pathexpansion::Rules rules{false, pattern ? pathexpansion::TrailingDots::asWritten
                                                    : pathexpansion::TrailingDots::dropped};
    // Room for the name, a current directory put in front of it, and a few characters for drive,
    // separators and terminator.
    std::string full(text.size() + PATH_MAX + 8, '\0');
    if (!pathexpansion::expand(name, hostDrives, rules, full.data(), full.size())) return Outcome::pathNotFound;
    // Drops the unused rest of the buffer. Otherwise the padding would end up in the last
    // component, and the test for a trailing separator would look at a null character.
    full.resize(std::strlen(full.c_str()));
    const bool network = full[0] == '\\';
    p.drive = network ? 0 : asciiUpper(full[0]);
    std::string part;
    // Skips the two leading backslashes of a network name, or the three characters of "C:\". Empty
    // pieces between separators are dropped.
    for (size_t at = network ? 2 : 3; at <= full.size(); ++at) {
        if (at == full.size() || full[at] == '\\') {
            if (!part.empty()) p.parts.push_back(part);
            part.clear();
        } else {
            part += full[at];
        }
    }
    // A bare root such as "C:\" also ends in a backslash, but has no components and does not count
    // as having a trailing separator.
    p.trailingSeparator = !p.parts.empty() && full.back() == '\\';
    p.text = std::move(full);
    return Outcome::ok;
}

// Finds the host directory behind an upper-case drive letter. Z: is fixed to "/" and cannot be
// remapped. The others come from VELKOR_DRIVES, a list such as "C=/srv/c;D=/srv/d", in which the
// first entry for a letter wins. The variable is read at each call, so a change takes effect at
// once.
Outcome driveRoot(char drive, std::string& root) {
    if (drive == 'Z') {
        root = "/";
        return Outcome::ok;
    }
    if (drive == 0) return Outcome::pathNotFound;  // no network on the host
    const char* map = std::getenv("VELKOR_DRIVES");
    if (map == nullptr) return Outcome::pathNotFound;
    const std::string text(map);
    size_t start = 0;
    // After the last entry start becomes size + 1, which ends the loop. An empty piece, as after a
    // final ";", fails the length test below.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        if (entry.size() >= 3 && entry[1] == '=' && asciiUpper(entry[0]) == drive) {
            // Trailing slashes are taken off so that joined paths and the prefix test in
            // programPath see one form; a lone "/" stays.
            root = entry.substr(2);
            while (root.size() > 1 && root.back() == '/') root.pop_back();
            return Outcome::ok;
        }
        start = end + 1;
    }
    return Outcome::pathNotFound;
}

// Keeps the root from giving "//name".
std::string joinHost(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// Looks for name in a host directory: exactly, then ignoring case (the smallest of several
// matches, so the choice does not depend on the directory order).
Outcome findInDirectory(const std::string& directory, const std::string& name, std::string& actual,
                        struct stat& st, bool& found) {
    // A missing name is no error here: the result is ok with found false, and actual is left
    // untouched. Other outcomes mean that the directory could not be searched.
    found = false;
    // An exact match costs one stat and no directory scan. stat follows links, so st describes the
    // file a link leads to.
    if (stat(joinHost(directory, name).c_str(), &st) == 0) {
        actual = name;
        found = true;
        return Outcome::ok;
    }
    // Only a missing name is worth a second search ignoring case; a refusal, for example, is
    // reported as it is.
    if (errno != ENOENT) return errno == ENOTDIR ? Outcome::pathNotFound : outcomeOfErrno(errno);
    DIR* d = opendir(directory.c_str());
    if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? Outcome::pathNotFound : outcomeOfErrno(errno);
    std::string best;
    while (const dirent* e = readdir(d)) {
        const std::string candidate(e->d_name);
        // The comparison is by bytes, and capitals sort before small letters: of "readme" and
        // "README" the latter is chosen.
        if (equalsIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    }
    closedir(d);
    // A link that leads nowhere, or a file removed since the scan, counts as not found.
    if (best.empty() || stat(joinHost(directory, best).c_str(), &st) != 0) return Outcome::ok;
    actual = best;
    found = true;
    return Outcome::ok;
}

// A name resolved onto the host: its directories must exist; the last component may not.
struct Lookup {
    Parsed parsed;
    std::string directory;  // host directory of the last component
    std::string last;       // the last component as found, or as given when missing
    std::string host;       // host path
    bool isRoot = false;
    bool exists = false;
    // Describes the entry only when exists is true; a lookup of a pattern does not fill it.
    struct stat st {};
};

// Parses the name, finds the drive's host directory and walks down one component at a time.
// Callers must test exists themselves: ok only says that the place of the last component is known,
// which is what creating a file needs.
Outcome lookup(const char* name, Lookup& l, bool pattern = false) {
    Outcome o = parse(name, l.parsed, pattern);
    if (o != Outcome::ok) return o;
    std::string dir;
    o = driveRoot(l.parsed.drive, dir);
    if (o != Outcome::ok) return o;
    const std::vector<std::string>& parts = l.parsed.parts;
    // The last component is handled apart. The test for an empty list keeps the unsigned
    // subtraction from wrapping around at a root.
    const size_t walk = parts.empty() ? 0 : parts.size() - 1;
    for (size_t i = 0; i < walk; ++i) {
        std::string actual;
        struct stat st {};
        bool found = false;
        o = findInDirectory(dir, parts[i], actual, st, found);
        if (o != Outcome::ok) return o;
        // A missing directory on the way is pathNotFound, whereas a missing last component is left
        // for the caller to judge.
        if (!found || !S_ISDIR(st.st_mode)) return Outcome::pathNotFound;
        // Goes on with the spelling found on the host, so the finished path can be passed to
        // system calls directly.
        dir = joinHost(dir, actual);
    }
    if (parts.empty()) {
        l.isRoot = true;
        l.directory = dir;
        l.host = dir;
        // The mapping may name a directory that does not exist, so the root is checked as well.
        if (stat(dir.c_str(), &l.st) != 0 || !S_ISDIR(l.st.st_mode)) return Outcome::pathNotFound;
        l.exists = true;
        return Outcome::ok;
    }
    l.directory = dir;
    if (pattern) {
        // The last part is a pattern and is not searched for. Without this check a pattern
        // directly below a drive root, where the walk above has no step, would leave that
        // directory unchecked.
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Outcome::pathNotFound;
        l.last = parts.back();
        l.host = joinHost(dir, l.last);
        return Outcome::ok;
    }
    bool found = false;
    o = findInDirectory(dir, parts.back(), l.last, l.st, found);
    if (o != Outcome::ok) return o;
    // A file created through this result gets the spelling the caller gave.
    if (!found) l.last = parts.back();
    l.exists = found;
    l.host = joinHost(dir, l.last);
    // "file\" names a directory that is not there.
    if (l.parsed.trailingSeparator && (!found || !S_ISDIR(l.st.st_mode))) return Outcome::pathNotFound;
    return Outcome::ok;
}

// Stands for the DOS read-only attribute. It looks at the owner's bit alone and not at who is
// running, so a file without it counts as read-only for root too, whom the kernel would let write.
bool ownerCannotWrite(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Builds DOS attribute bits: 16 directory, 32 archive, 1 read-only, 2 hidden. A file ".profile"
// with mode 0444 gives 32 + 1 + 2 = 35. The entries "." and ".." begin with a dot but are not
// hidden.
uint32_t attributesOf(const std::string& name, const struct stat& st) {
    uint32_t a = S_ISDIR(st.st_mode) ? 16 : 32;
    if (ownerCannotWrite(st)) a |= 1;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= 2;
    return a;
}

Timestamp timestampOf(const struct timespec& t) {
    return Timestamp{static_cast<int64_t>(t.tv_sec), static_cast<uint32_t>(t.tv_nsec)};
}

bool isStandardStream(int fd) { return fd >= 0 && fd <= 2; }

// The standard streams were not opened here and have no entry, yet are accepted. Code behind this
// check must therefore expect a null from entryOf.
bool validDescriptor(int fd) { return registry().open.count(fd) != 0 || isStandardStream(fd); }

Entry* entryOf(int fd) {
    auto it = registry().open.find(fd);
    return it == registry().open.end() ? nullptr : &it->second;
}

// Up to here a move is only recorded: every host file system takes such a position (ext4 up to
// 16 TiB). Past it the host's lseek decides, so that a position it refuses fails at the move.
constexpr uint64_t recordedPositionLimit = uint64_t{1} << 40;

// A descriptor of ours that the kernel refuses for this direction was opened the other way.
Outcome ioFailure(int fd, int error) {
    // For a standard stream EBADF keeps its plain meaning, an invalid handle.
    if (error == EBADF && registry().open.count(fd) != 0) return Outcome::accessDenied;
    return outcomeOfErrno(error);
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so that a leap day is the last day of its year; January and
    // February belong to the year before. For 1970-01-01 that gives year 1969, era 4, yoe 369, doy
    // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first: year -1 belongs to era
    // -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * m + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Undoes daysFromCivil step by step. Day 0 becomes 719468, which is era 4 and doe 135080, then
    // yoe 369, doy 306 and mp 10: January 1, with the year moved on from 1969 to 1970 at the end.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that the division by 365 comes out right. The last term matters
    // on the final day of an era: for doe 146096 it keeps the result at 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Rounds down where plain division rounds toward zero. Second -1 thus falls on day -1, at
// 23:59:59, and the second of the day stays within 0 to 86399.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// ENOENT always becomes fileNotFound here. Where a missing directory is meant, as after opendir,
// the caller has to turn it into pathNotFound before asking.
Outcome outcomeOfErrno(int error) {
    switch (error) {
        case 0: return Outcome::ok;
        case ENOENT: return Outcome::fileNotFound;
        case ENOTDIR: return Outcome::pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY: return Outcome::accessDenied;
        case EBADF: return Outcome::invalidHandle;
        case EEXIST: return Outcome::fileExists;
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return Outcome::diskFull;
        case EMFILE:
        case ENFILE: return Outcome::tooManyOpenFiles;
        case ENAMETOOLONG: return Outcome::invalidName;
        case EINVAL: return Outcome::invalidParameter;
        case EPIPE: return Outcome::brokenPipe;
        default: return Outcome::failure;
    }
}

// With the signal ignored, writing to a pipe whose reader is gone fails with EPIPE and is reported
// as brokenPipe, instead of ending the process. The setting holds for the whole process and is
// inherited by programs it starts.
void prepareProcess() { signal(SIGPIPE, SIG_IGN); }

// Has the C library read TZ again when it differs from the last call, and returns true when that
// happened, so that a caller can discard what it derived from the old zone. hadZone keeps an unset
// variable apart from a set one.
bool prepareZone() {
    static bool ready = false;
    static bool hadZone = false;
    static std::string* zone = new std::string;  // never destroyed: usable to the very end
    const char* now = std::getenv("TZ");
    if (ready && hadZone == (now != nullptr) && (now == nullptr || *zone == now)) return false;
    tzset();
    ready = true;
    hadZone = now != nullptr;
    *zone = now != nullptr ? now : "";
    return true;
}

void localTimeOf(int64_t utcSeconds, struct tm& local) {
    // The fields of the last second asked for: a log line asks for its date and its time.
    // Zone offsets change only at whole seconds, so the same second has the same fields.
    static bool known = false;
    static int64_t knownSeconds = 0;
    static struct tm knownFields {};
    // prepareZone must stand first: behind the other tests it would be skipped, or called too
    // late, and a changed zone would go unnoticed while the second stays the same.
    if (prepareZone() || !known || knownSeconds != utcSeconds) {
        const auto t = static_cast<time_t>(utcSeconds);
        knownFields = tm{};
        // After a failed conversion known is false, so the next call tries again even for the same
        // second.
        known = localtime_r(&t, &knownFields) != nullptr;
        knownSeconds = utcSeconds;
    }
    local = knownFields;
}

// Resolves the name, applies the DOS rules the kernel does not know, and leaves the rest to the
// host's open. On success the descriptor is entered in the registry, which the other calls
// consult.
Outcome open(const char* name, Access access, Disposition disposition, uint32_t sharing, bool inheritable,
             int& fd) {
    // Set before anything can fail, so that no failure leaves an old number with the caller.
    fd = -1;
    Lookup l;
    Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    const bool creates = disposition == Disposition::createAlways || disposition == Disposition::createNew ||
                         disposition == Disposition::openAlways;
    // Emptying a file changes it even when it is opened for reading, so a read-only file is
    // refused then too.
    const bool changes = access != Access::read || disposition == Disposition::createAlways ||
                         disposition == Disposition::truncateExisting;
    if (l.exists) {
        if (disposition == Disposition::createNew) return Outcome::fileExists;
        // The host would open a directory for reading; here it is refused for each access.
        if (l.isRoot || S_ISDIR(l.st.st_mode)) return Outcome::accessDenied;
        if (changes && ownerCannotWrite(l.st)) return Outcome::accessDenied;
    } else if (!creates) {
        return Outcome::fileNotFound;
    }
    int flags = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
    switch (disposition) {
        case Disposition::openExisting: break;
        case Disposition::createAlways: flags |= O_CREAT | O_TRUNC; break;
        // O_EXCL lets the kernel decide once more: a file that appears after the lookup gives
        // EEXIST, reported as fileExists.
        case Disposition::createNew: flags |= O_CREAT | O_EXCL; break;
        case Disposition::openAlways: flags |= O_CREAT; break;
        case Disposition::truncateExisting: flags |= O_TRUNC; break;
    }
    if (!inheritable) flags |= O_CLOEXEC;
    const int opened = ::open(l.host.c_str(), flags, 0666);
    if (opened < 0) return outcomeOfErrno(errno);
    // Sharing is only noted down; nothing in this function enforces it. A null name cannot get
    // here, since lookup has refused it.
    OpenRecord record{name, l.host, access, disposition, sharing, inheritable};
    registry().latest = record;
    Entry& entry = registry().open[opened];
    // Replaces whatever was entered under this number, in case a descriptor was closed without
    // passing through close here.
    entry = Entry{record, false, 0};
    struct stat st {};
    // If fstat fails the descriptor counts as not positioned, and reads and writes go through the
    // kernel's pointer.
    entry.positioned = fstat(opened, &st) == 0 && S_ISREG(st.st_mode);
    fd = opened;
    return Outcome::ok;
}

Outcome read(int fd, void* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    const bool positioned = entry != nullptr && entry->positioned;
    bool regular = positioned;
    // A standard stream may be redirected to a file, which is then read until the count is reached
    // like any other.
    if (entry == nullptr) {
        struct stat st {};
        regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    auto* at = static_cast<char*>(buffer);
    Outcome result = Outcome::ok;
    while (done < count) {
        // entry->position stays put during the loop, so the bytes already transferred are added at
        // each round.
        const ssize_t n = positioned ? ::pread(fd, at + done, count - done, static_cast<off_t>(entry->position + done))
                                     : ::read(fd, at + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = ioFailure(fd, errno);
            break;
        }
        // The end of the file is not an error: the result is ok with done below count.
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
        if (!regular) break;  // a pipe or terminal hands over what it has
    }
    // Also applies after an error, for the bytes that did arrive. At position 100 in a file of 104
    // bytes, a read of 10 sets done to 4 and the position to 104.
    if (positioned) entry->position += done;
    return result;
}

Outcome write(int fd, const void* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    const bool positioned = entry != nullptr && entry->positioned;
    const auto* at = static_cast<const char*>(buffer);
    Outcome result = Outcome::ok;
    // Unlike read, this goes on for pipes and terminals as well: a short write is continued until
    // the count is reached or an error comes.
    while (done < count) {
        const ssize_t n = positioned ? ::pwrite(fd, at + done, count - done, static_cast<off_t>(entry->position + done))
                                     : ::write(fd, at + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = ioFailure(fd, errno);
            break;
        }
        // No progress without an error is taken as a full disk; going on would risk looping
        // forever.
        if (n == 0) {
            result = Outcome::diskFull;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    // If 1000 of 4096 bytes were written before the disk filled up, the caller gets diskFull with
    // done 1000, and the position moves by 1000.
    if (positioned) entry->position += done;
    return result;
}

// Works out the base for the origin, checks the sum, then records the move or hands it to lseek.
// position is written on success only.
Outcome seek(int fd, int64_t offset, Origin origin, uint64_t& position) {
    Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    const bool positioned = entry != nullptr && entry->positioned;
    off_t base = 0;
    if (origin == Origin::current) {
        base = positioned ? static_cast<off_t>(entry->position) : lseek(fd, 0, SEEK_CUR);
    } else if (origin == Origin::end) {
        struct stat st {};
        base = fstat(fd, &st) == 0 ? st.st_size : -1;
    }
    // A pipe has no position: lseek fails with ESPIPE, which outcomeOfErrno reports as failure.
    if (base < 0) return outcomeOfErrno(errno);
    if (offset < 0 && -offset > static_cast<int64_t>(base)) return Outcome::negativeSeek;
    // Tested before adding, because overflow of a signed number is undefined.
    if (offset > 0 && offset > std::numeric_limits<off_t>::max() - base) return Outcome::invalidParameter;
    const off_t target = base + offset;
    // The target may lie past the end of the file. A read there finds nothing, and a write leaves
    // a gap that reads as zeros.
    if (positioned && static_cast<uint64_t>(target) <= recordedPositionLimit) {
        entry->position = static_cast<uint64_t>(target);
        position = entry->position;
        return Outcome::ok;
    }
    // Reached by descriptors whose pointer the kernel keeps, and by very distant moves of a
    // positioned file, for which only the host's verdict and the returned position count.
    const off_t r = lseek(fd, target, SEEK_SET);
    if (r < 0) return outcomeOfErrno(errno);
    if (positioned) entry->position = static_cast<uint64_t>(r);
    position = static_cast<uint64_t>(r);
    return Outcome::ok;
}

Outcome size(int fd, uint64_t& bytes) {
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    struct stat st {};
    if (fstat(fd, &st) != 0) return outcomeOfErrno(errno);
    bytes = static_cast<uint64_t>(st.st_size);
    return Outcome::ok;
}

// Sets the length to the current position, so it also lengthens a file when the position lies past
// the end; the added part reads as zeros.
Outcome truncate(int fd) {
    const Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    // For a positioned file the kept position must be used, since the kernel's pointer does not
    // follow reads and writes.
    const off_t at = entry != nullptr && entry->positioned ? static_cast<off_t>(entry->position) : lseek(fd, 0, SEEK_CUR);
    if (at < 0) return outcomeOfErrno(errno);
    if (ftruncate(fd, at) != 0) {
        // A descriptor opened for reading only is refused with EINVAL or EBADF.
        if ((errno == EINVAL || errno == EBADF) && registry().open.count(fd) != 0) return Outcome::accessDenied;
        return outcomeOfErrno(errno);
    }
    return Outcome::ok;
}

Outcome close(int fd) {
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    // Removed before the descriptor is closed and whatever the result, because the kernel may give
    // the number out again as soon as it is closed.
    registry().open.erase(fd);
    // An interrupted close counts as done. On Linux the descriptor is already released then, and a
    // second try could close a file that has since received the same number.
    if (::close(fd) != 0 && errno != EINTR) return outcomeOfErrno(errno);
    return Outcome::ok;
}

bool isOpen(int fd) { return validDescriptor(fd); }

// Null for the standard streams and for numbers not opened here. The pointer holds until that
// descriptor is closed.
const OpenRecord* openRecord(int fd) {
    const Entry* entry = entryOf(fd);
    return entry == nullptr ? nullptr : &entry->record;
}

const OpenRecord& lastOpen() { return registry().latest; }

Outcome remove(const char* name) {
    Lookup l;
    Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    if (!l.exists) return Outcome::fileNotFound;
    // On POSIX deleting depends on the permissions of the directory, not of the file, so read-only
    // files have to be refused here.
    if (l.isRoot || S_ISDIR(l.st.st_mode) || ownerCannotWrite(l.st)) return Outcome::accessDenied;
    if (unlink(l.host.c_str()) != 0) return outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome rename(const char* from, const char* to, bool replace) {
    Lookup source, target;
    Outcome o = lookup(from, source);
    if (o != Outcome::ok) return o;
    if (!source.exists) return Outcome::fileNotFound;
    // Directories are not renamed by this call.
    if (source.isRoot || S_ISDIR(source.st.st_mode)) return Outcome::accessDenied;
    o = lookup(to, target);
    if (o != Outcome::ok) return o;
    if (target.isRoot) return Outcome::accessDenied;
    // Source and target being the same host path is no replacement, and passes even with replace
    // false.
    if (target.exists && target.host != source.host) {
        if (!replace) return Outcome::accessDenied;
        // Replacing deletes the old file, so the rules of deletion hold for it.
        if (S_ISDIR(target.st.st_mode) || ownerCannotWrite(target.st)) return Outcome::accessDenied;
    }
    // A move to another host file system fails with EXDEV, which is reported as failure; nothing
    // is copied here.
    if (::rename(source.host.c_str(), target.host.c_str()) != 0) return outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome attributes(const char* name, uint32_t& result) {
    Lookup l;
    Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    if (!l.exists) return Outcome::fileNotFound;
    // A root has no last component to judge by, so it is reported as a plain directory.
    result = l.isRoot ? 16 : attributesOf(l.last, l.st);
    return Outcome::ok;
}

Outcome setAttributes(const char* name, uint32_t attributes) {
    Lookup l;
    Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    if (!l.exists) return Outcome::fileNotFound;
    // A directory keeps its permissions: on DOS and Windows its read-only bit guards nothing.
    if (l.isRoot || S_ISDIR(l.st.st_mode)) return Outcome::ok;
    // Only the read-only bit, 1, has an effect; the other attributes are ignored. Permission bits
    // that are not about writing are kept.
    mode_t mode = l.st.st_mode & 07777;
    if ((attributes & 1) != 0) {
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    } else {
        // Only the owner gets write permission back: mode 0664 becomes 0444 when set read-only and
        // 0644 when cleared.
        mode |= S_IWUSR;
    }
    if (chmod(l.host.c_str(), mode) != 0) return outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome createDirectory(const char* name) {
    // "new\" names the directory to make; a root keeps its separator.
    std::string text(name != nullptr ? name : "");
    while (text.size() > 1 && isSeparator(text.back()) && !(text.size() == 3 && text[1] == ':')) text.pop_back();
    // lookup reports pathNotFound for a missing name that ends in a separator, so the text must
    // have been stripped by now.
    Lookup l;
    const Outcome o = lookup(text.c_str(), l);
    if (o != Outcome::ok) return o;
    // Also the answer when the name belongs to a file.
    if (l.exists) return Outcome::alreadyExists;
    // EEXIST can still come if something else made the entry after the lookup.
    if (mkdir(l.host.c_str(), 0777) != 0) return errno == EEXIST ? Outcome::alreadyExists : outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome fileTimes(int fd, FileTimes& times) {
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    struct stat st {};
    if (fstat(fd, &st) != 0) return outcomeOfErrno(errno);
    times.access = timestampOf(st.st_atim);
    times.modification = timestampOf(st.st_mtim);
    // This is the time the inode last changed, not the time of creation.
    times.change = timestampOf(st.st_ctim);
    return Outcome::ok;
}

Outcome setFileTimes(int fd, const Timestamp* access, const Timestamp* modification) {
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    struct timespec t[2];
    // A null pointer leaves that time as it is: with UTIME_OMIT the seconds are ignored.
    t[0].tv_sec = access != nullptr ? static_cast<time_t>(access->seconds) : 0;
    t[0].tv_nsec = access != nullptr ? static_cast<long>(access->nanoseconds) : UTIME_OMIT;
    t[1].tv_sec = modification != nullptr ? static_cast<time_t>(modification->seconds) : 0;
    t[1].tv_nsec = modification != nullptr ? static_cast<long>(modification->nanoseconds) : UTIME_OMIT;
    if (futimens(fd, t) != 0) return outcomeOfErrno(errno);
    return Outcome::ok;
}

// Seconds to add to UTC at that very moment, daylight saving included: 3600 where clocks run one
// hour ahead. Without a conversion the result is 0.
int64_t utcOffsetAt(int64_t utcSeconds) {
    prepareZone();  // localtime_r alone may keep an old TZ
    const auto t = static_cast<time_t>(utcSeconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

bool utcOfLocal(int64_t localSeconds, int64_t& utcSeconds) {
    // Splits the local time into calendar fields by plain arithmetic, so that mktime can apply the
    // zone. mktime reads TZ itself, hence no prepareZone here.
    const int64_t days = floorDiv(localSeconds, 86400);
    const int64_t secondOfDay = localSeconds - days * 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // The range of years a Windows SYSTEMTIME takes.
    if (year < 1601 || year > 30827) return false;
    struct tm fields {};
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = static_cast<int>(month) - 1;
    fields.tm_mday = static_cast<int>(day);
    fields.tm_hour = static_cast<int>(secondOfDay / 3600);
    fields.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    fields.tm_sec = static_cast<int>(secondOfDay % 60);
    // Leaves it to the C library to find out whether daylight saving holds on that date.
    fields.tm_isdst = -1;
    // -1 is also the valid time one second before 1970, so only errno tells it from a failure and
    // must be cleared first.
    errno = 0;
    const time_t t = mktime(&fields);
    if (t == static_cast<time_t>(-1) && errno != 0) return false;
    utcSeconds = static_cast<int64_t>(t);
    return true;
}

bool packCivil(int64_t wallSeconds, uint32_t& packed) {
    const int64_t days = floorDiv(wallSeconds, 86400);
    const int64_t secondOfDay = wallSeconds - days * 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // The year has seven bits: 1980 + 127 = 2107.
    if (year < 1980 || year > 2107) return false;
    // The DOS layout, date in the upper half. 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 0x586F, and
    // 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF. Seconds are halved, so 31 comes back as 30.
    const auto date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    const auto time = static_cast<uint32_t>(secondOfDay / 3600 << 11 | secondOfDay / 60 % 60 << 5 | secondOfDay % 60 / 2);
    packed = date << 16 | time;
    return true;
}

bool unpackCivil(uint32_t packed, int64_t& wallSeconds) {
    static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t year = 1980 + (packed >> 25);
    const unsigned month = packed >> 21 & 15, day = packed >> 16 & 31;
    const unsigned hour = packed >> 11 & 31, minute = packed >> 5 & 63, second = (packed & 31) * 2;
    // The fields can hold more than a date allows, such as month 0 or a seconds field of 30,
    // meaning 60. The month is tested before it serves as index into monthDays.
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table grants February 29 days, so other than leap years are sorted out here.
    if (month == 2 && day == 29 && !leap) return false;
    wallSeconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

bool packLocal(int64_t utcSeconds, uint32_t& packed) { return packCivil(utcSeconds + utcOffsetAt(utcSeconds), packed); }

// Local time has to go through utcOfLocal because the offset depends on the date itself, summer or
// winter.
bool unpackLocal(uint32_t packed, int64_t& utcSeconds) {
    int64_t wall = 0;
    return unpackCivil(packed, wall) && utcOfLocal(wall, utcSeconds);
}

Outcome packedLocalTime(int fd, uint32_t& packed) {
    FileTimes t{};
    const Outcome o = fileTimes(fd, t);
    if (o != Outcome::ok) return o;
    // A file dated outside 1980 to 2107 cannot be packed, and gives invalidParameter.
    return packLocal(t.modification.seconds, packed) ? Outcome::ok : Outcome::invalidParameter;
}

Outcome setPackedLocalTime(int fd, uint32_t packed) {
    Timestamp t{0, 0};
    if (!unpackLocal(packed, t.seconds)) return Outcome::invalidParameter;
    // The access time stays as it is, and the fraction of a second becomes zero.
    return setFileTimes(fd, nullptr, &t);
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    // A pattern ending in ".*" also takes a name without an extension, as DOS does.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos && matchesPattern(name, pattern.substr(0, pattern.size() - 2)))
        return true;
    // Matches from left to right and remembers the latest star: starP is its place in the pattern,
    // starN where the name text it covers ends. Returning to the latest star is enough, as an
    // earlier one need not take more.
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || asciiUpper(pattern[p]) == asciiUpper(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // A star first takes nothing.
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            // On a mismatch the star takes one more character and matching resumes behind it. With
            // "a*bc" and "abcbc", "bc" first fits at index 1 and leaves text over; the star grows
            // to cover "bc", and the second "bc" completes the match.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // What is left of the pattern may only be stars, so "a?" does not take "a".
    return p == pattern.size();
}

Outcome findEntries(const char* pattern, uint32_t attributeMask, std::vector<DirEntry>& entries) {
    // Cleared first, so a failure does not leave the entries of an earlier search.
    entries.clear();
    Lookup l;
    Outcome o = lookup(pattern, l, true);
    if (o != Outcome::ok) return o;
    if (l.isRoot || l.parsed.trailingSeparator) return Outcome::fileNotFound;
    const std::string& wanted = l.last;
    std::vector<DirEntry> all;
    // A single component means that the search runs in the root of a drive, which has no "." and
    // "..".
    const bool root = l.parsed.parts.size() == 1;
    DIR* d = opendir(l.directory.c_str());
    if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? Outcome::pathNotFound : outcomeOfErrno(errno);
    std::vector<std::string> found;
    while (const dirent* e = readdir(d)) {
        const std::string n(e->d_name);
        if (n != "." && n != "..") found.push_back(n);
    }
    closedir(d);
    // The order in which readdir delivers names depends on the file system; sorting by bytes makes
    // the result repeatable.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    if (!root) names = {".", ".."};
    names.insert(names.end(), found.begin(), found.end());
    for (const std::string& n : names) {
        if (!matchesPattern(n, wanted)) continue;
        struct stat st {};
        const std::string host = joinHost(l.directory, n);
        // A link that leads nowhere is listed with its own data; an entry that has vanished since
        // the scan is left out.
        if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) continue;
        DirEntry entry{n, attributesOf(n, st), static_cast<uint64_t>(st.st_size), timestampOf(st.st_mtim)};
        if (S_ISDIR(st.st_mode)) entry.size = 0;
        // Hidden, system, volume and directory entries only come when the mask asks for them.
        if ((entry.attributes & ~attributeMask & (2 | 4 | 8 | 16)) != 0) continue;
        // Read-only and archive are not among the tested bits and hold nothing back: with mask 0
        // an entry with 33 is listed, one with 34, being hidden, is not.
        entries.push_back(entry);
    }
    return entries.empty() ? Outcome::noMatch : Outcome::ok;
}

// Works on the text alone: neither the file nor a mapping of its drive has to exist.
Outcome fullPath(const char* name, std::string& result) {
    Parsed p;
    const Outcome o = parse(name, p, false);
    if (o != Outcome::ok) return o;
    result = p.text;
    return Outcome::ok;
}

Outcome currentDirectory(std::string& result) { return fullPath(".", result); }

// The program lies on the mapped drive whose host directory holds it, the longest such
// directory when several do, else on Z:, as Wine names a file by the drive that holds it.
Outcome programPath(std::string& result) {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return outcomeOfErrno(errno);
    const std::string host(buffer, static_cast<size_t>(n));
    char drive = 'Z';
    size_t rootLength = 0;  // of the host directory behind the drive's root, "/" counting 0
    // Z: is left out because it is the fallback and holds every path.
    for (char letter = 'A'; letter < 'Z'; ++letter) {
        std::string root;
        if (driveRoot(letter, root) != Outcome::ok) continue;
        // The executable's path has its links resolved; the mapping may name one.
        char resolved[PATH_MAX];
        if (realpath(root.c_str(), resolved) != nullptr) root = resolved;
        // With "/" emptied, the character behind the root is a slash for this root too, as the
        // next test requires.
        if (root == "/") root.clear();
        // The slash must follow directly: "/srv/app" does not hold "/srv/apple/x".
        const bool holds = host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
                           host[root.size()] == '/';
        // The first drive that holds the program replaces Z:, even with an empty root. After that
        // only a longer root wins, so equal ones go to the earlier letter.
        if (holds && (drive == 'Z' || root.size() > rootLength)) {
            drive = letter;
            rootLength = root.size();
        }
    }
    result = std::string(1, drive) + ":";
    // Begins at the slash behind the root, which becomes the backslash after the colon:
    // "/srv/app/bin/x" with C: at "/srv/app" gives "C:\bin\x".
    for (size_t i = rootLength; i < host.size(); ++i) result += host[i] == '/' ? '\\' : host[i];
    return Outcome::ok;
}

Outcome hostPath(const char* name, std::string& result) {
    Lookup l;
    const Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    // The last component may be missing; the path is then the one a new file of that name would
    // get.
    result = l.host;
    return Outcome::ok;
}

}  // namespace hostfs
