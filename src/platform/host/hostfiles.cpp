// Open files of the host core: the descriptors opened here with what their open was given, a
// regular file's position kept here (reads and writes go to pread and pwrite at it), and what
// is read and set through a descriptor. Also the one place where host errors are classified.
// Host code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"

namespace hostfs {
namespace {

// A descriptor opened here. A regular file keeps its file pointer here, and reads and writes
// go to pread and pwrite at it: a move is then no system call of its own. An append
// descriptor leaves its pointer to the kernel, which puts each write at the end.
struct Entry {
    OpenRecord record;
    bool regular = false;     // a regular file, read until the count or the end
    bool positioned = false;  // a regular file not opened for appending: position is its file pointer
    uint64_t position = 0;
};

bool appends(Access a) { return a == Access::append || a == Access::readAppend; }

// Descriptors opened here. Never destroyed, so nothing breaks when the program ends from an
// exit handler or a signal.
struct Registry {
    std::map<int, Entry> open;
    OpenRecord latest{"", "", Access::read, Disposition::openExisting, 0, false};
};
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

bool isStandardStream(int fd) { return fd >= 0 && fd <= 2; }

bool validDescriptor(int fd) { return registry().open.count(fd) != 0 || isStandardStream(fd); }

Entry* entryOf(int fd) {
    auto it = registry().open.find(fd);
    return it == registry().open.end() ? nullptr : &it->second;
}

// Up to here a move is only recorded: every host file system takes such a position (ext4 up to
// 16 TiB). Past it the host's lseek decides, so that a position it refuses fails at the move.
constexpr uint64_t recordedPositionLimit = uint64_t{1} << 40;

// The size of the file, or -1 with errno. A positioned file's kernel pointer is never used, so
// a move of it to the end tells: cheaper than fstat, which costs ext4 about a microsecond while
// the file is being written, as the log is before each append of velkor-os2 and velkor-dpmi.
off_t endOf(int fd, const Entry* entry) {
    if (entry != nullptr && entry->positioned) return lseek(fd, 0, SEEK_END);
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// A descriptor of ours that the kernel refuses for this direction was opened the other way.
Outcome ioFailure(int fd, int error) {
    if (error == EBADF && registry().open.count(fd) != 0) return Outcome::accessDenied;
    return outcomeOfErrno(error);
}

// The name an open was given; none for the standard streams.
const std::string& nameOf(const Entry* entry) {
    static const std::string* none = new std::string;
    return entry != nullptr ? entry->record.name : *none;
}

// The name of an open file's last component on the host.
std::string hostNameOf(int fd) {
    const Entry* entry = entryOf(fd);
    if (entry == nullptr) return "";
    const std::string& path = entry->record.hostPath;
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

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

Outcome open(const char* name, Access access, Disposition disposition, uint32_t sharing, bool inheritable,
             int& fd) {
    stopPoint();
    fd = -1;
    if (const Outcome f = injectedFailure(Call::open, name != nullptr ? name : ""); f != Outcome::ok) return f;
    detail::Lookup l;
    Outcome o = detail::lookup(name, l);
    if (o != Outcome::ok) return o;
    const bool creates = disposition != Disposition::openExisting;
    const bool changes = writes(access) || disposition == Disposition::createAlways;
    if (l.exists) {
        if (disposition == Disposition::createNew) return Outcome::fileExists;
        if (l.isRoot || S_ISDIR(l.st.st_mode)) return Outcome::accessDenied;
        if (changes && detail::ownerCannotWrite(l.st)) return Outcome::accessDenied;
    } else if (!creates) {
        return Outcome::fileNotFound;
    }
    int flags = !writes(access) ? O_RDONLY : !reads(access) ? O_WRONLY : O_RDWR;
    if (appends(access)) flags |= O_APPEND;
    switch (disposition) {
        case Disposition::openExisting: break;
        case Disposition::createAlways: flags |= O_CREAT | O_TRUNC; break;
        case Disposition::createNew: flags |= O_CREAT | O_EXCL; break;
    }
    if (!inheritable) flags |= O_CLOEXEC;
    const int opened = ::open(l.host.c_str(), flags, 0666);
    if (opened < 0) return outcomeOfErrno(errno);
    OpenRecord record{name, l.host, access, disposition, sharing, inheritable};
    registry().latest = record;
    Entry& entry = registry().open[opened];
    entry = Entry{record, false, false, 0};
    struct stat st {};
    entry.regular = fstat(opened, &st) == 0 && S_ISREG(st.st_mode);
    entry.positioned = entry.regular && !appends(access);
    fd = opened;
    return Outcome::ok;
}

Outcome read(int fd, void* buffer, uint32_t count, uint32_t& done) {
    stopPoint();
    done = 0;
    Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::read, nameOf(entry)); f != Outcome::ok) return f;
    const bool positioned = entry != nullptr && entry->positioned;
    bool regular = entry != nullptr && entry->regular;
    if (entry == nullptr) {
        struct stat st {};
        regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    auto* at = static_cast<char*>(buffer);
    Outcome result = Outcome::ok;
    while (done < count) {
        const ssize_t n = positioned ? ::pread(fd, at + done, count - done, static_cast<off_t>(entry->position + done))
                                     : ::read(fd, at + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = ioFailure(fd, errno);
            break;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
        if (!regular) break;  // a pipe or terminal hands over what it has
    }
    if (positioned) entry->position += done;
    return result;
}

Outcome write(int fd, const void* buffer, uint32_t count, uint32_t& done) {
    stopPoint();
    done = 0;
    Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::write, nameOf(entry)); f != Outcome::ok) return f;
    const bool positioned = entry != nullptr && entry->positioned;
    const auto* at = static_cast<const char*>(buffer);
    Outcome result = Outcome::ok;
    while (done < count) {
        const ssize_t n = positioned ? ::pwrite(fd, at + done, count - done, static_cast<off_t>(entry->position + done))
                                     : ::write(fd, at + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = ioFailure(fd, errno);
            break;
        }
        if (n == 0) {
            result = Outcome::diskFull;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    if (positioned) entry->position += done;
    return result;
}

Outcome seek(int fd, int64_t offset, Origin origin, uint64_t& position) {
    stopPoint();
    Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::seek, nameOf(entryOf(fd))); f != Outcome::ok) return f;
    const bool positioned = entry != nullptr && entry->positioned;
    off_t base = 0;
    if (origin == Origin::current) {
        base = positioned ? static_cast<off_t>(entry->position) : lseek(fd, 0, SEEK_CUR);
    } else if (origin == Origin::end) {
        base = endOf(fd, entry);
    }
    if (base < 0) return outcomeOfErrno(errno);
    if (offset < 0 && -offset > static_cast<int64_t>(base)) return Outcome::negativeSeek;
    if (offset > 0 && offset > std::numeric_limits<off_t>::max() - base) return Outcome::invalidParameter;
    const off_t target = base + offset;
    if (positioned && static_cast<uint64_t>(target) <= recordedPositionLimit) {
        entry->position = static_cast<uint64_t>(target);
        position = entry->position;
        return Outcome::ok;
    }
    const off_t r = lseek(fd, target, SEEK_SET);
    if (r < 0) return outcomeOfErrno(errno);
    if (positioned) entry->position = static_cast<uint64_t>(r);
    position = static_cast<uint64_t>(r);
    return Outcome::ok;
}

Outcome size(int fd, uint64_t& bytes) {
    stopPoint();
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::size, nameOf(entryOf(fd))); f != Outcome::ok) return f;
    const off_t end = endOf(fd, entryOf(fd));
    if (end < 0) return outcomeOfErrno(errno);
    bytes = static_cast<uint64_t>(end);
    return Outcome::ok;
}

Outcome truncate(int fd) {
    stopPoint();
    const Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::truncate, nameOf(entryOf(fd))); f != Outcome::ok) return f;
    if (entry != nullptr && appends(entry->record.access)) return Outcome::accessDenied;
    const off_t at = entry != nullptr && entry->positioned ? static_cast<off_t>(entry->position) : lseek(fd, 0, SEEK_CUR);
    if (at < 0) return outcomeOfErrno(errno);
    if (ftruncate(fd, at) != 0) {
        // A descriptor opened for reading only is refused with EINVAL or EBADF.
        if ((errno == EINVAL || errno == EBADF) && registry().open.count(fd) != 0) return Outcome::accessDenied;
        return outcomeOfErrno(errno);
    }
    return Outcome::ok;
}

Outcome flush(int fd) {
    stopPoint();
    const Entry* entry = entryOf(fd);
    if (entry == nullptr && !isStandardStream(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::flush, nameOf(entry)); f != Outcome::ok) return f;
    // A pipe or a terminal has nothing to put on a disk.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return ioFailure(fd, errno);
    // A file this open made has its name on the disk only once its directory is, as the
    // platforms' own calls see to it (Windows and DOS update the directory entry with the file).
    if (entry != nullptr && entry->record.disposition != Disposition::openExisting)
        detail::flushDirectoryOf(entry->record.hostPath);
    return Outcome::ok;
}

Outcome close(int fd) {
    stopPoint();
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    const Outcome injected = injectedFailure(Call::close, nameOf(entryOf(fd)));
    registry().open.erase(fd);
    if (::close(fd) != 0 && errno != EINTR) return outcomeOfErrno(errno);
    return injected;
}

bool isOpen(int fd) { return validDescriptor(fd); }

const OpenRecord* openRecord(int fd) {
    const Entry* entry = entryOf(fd);
    return entry == nullptr ? nullptr : &entry->record;
}

const OpenRecord& lastOpen() { return registry().latest; }

Outcome fileTimes(int fd, FileTimes& times) {
    stopPoint();
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::times, nameOf(entryOf(fd))); f != Outcome::ok) return f;
    struct stat st {};
    if (fstat(fd, &st) != 0) return outcomeOfErrno(errno);
    times.access = detail::timestampOf(st.st_atim);
    times.modification = detail::timestampOf(st.st_mtim);
    times.change = detail::timestampOf(st.st_ctim);
    return Outcome::ok;
}

Outcome setFileTimes(int fd, const Timestamp* access, const Timestamp* modification) {
    stopPoint();
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    if (const Outcome f = injectedFailure(Call::times, nameOf(entryOf(fd))); f != Outcome::ok) return f;
    struct timespec t[2];
    t[0].tv_sec = access != nullptr ? static_cast<time_t>(access->seconds) : 0;
    t[0].tv_nsec = access != nullptr ? static_cast<long>(access->nanoseconds) : UTIME_OMIT;
    t[1].tv_sec = modification != nullptr ? static_cast<time_t>(modification->seconds) : 0;
    t[1].tv_nsec = modification != nullptr ? static_cast<long>(modification->nanoseconds) : UTIME_OMIT;
    if (futimens(fd, t) != 0) return outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome status(int fd, EntryStatus& result) {
    stopPoint();
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    struct stat st {};
    if (fstat(fd, &st) != 0) return outcomeOfErrno(errno);
    result = detail::statusOf(hostNameOf(fd), st);
    // A pipe or a terminal has no attributes.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) result.attributes = 0;
    return Outcome::ok;
}

Outcome setAttributes(int fd, uint32_t attributes) {
    stopPoint();
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    struct stat st {};
    if (fstat(fd, &st) != 0) return outcomeOfErrno(errno);
    if (!S_ISREG(st.st_mode)) return Outcome::ok;
    const mode_t wanted = detail::modeWithReadOnly(st.st_mode, (attributes & 1) != 0);
    if (wanted != (st.st_mode & 07777) && fchmod(fd, wanted) != 0) return outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome handleKind(int fd, HandleKind& kind) {
    if (!validDescriptor(fd)) return Outcome::invalidHandle;
    struct stat st {};
    if (fstat(fd, &st) != 0) return outcomeOfErrno(errno);
    kind = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? HandleKind::pipe
           : S_ISCHR(st.st_mode)                        ? HandleKind::device
                                                        : HandleKind::disk;
    return Outcome::ok;
}

bool fileId(int fd, FileId& id) {
    struct stat st {};
    if (!validDescriptor(fd) || fstat(fd, &st) != 0) return false;
    id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

}  // namespace hostfs
