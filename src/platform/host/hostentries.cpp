// Entries of the host core by their name: attributes and the read-only rule, status, deletion,
// renaming and new directories, each refused the way DOS, OS/2 and Windows refuse it. Host code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"
#include "platform/pathexpansion.h"

namespace hostfs {
namespace detail {

// Only the owner's write bit counts: mode 0464 is read-only here although the group may write.
// attributesOf reports the same test as bit 1 that remove and rename refuse on, so the two stay in
// step.
bool ownerCannotWrite(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The bits add up: 16 directory, 32 plain file, 1 read-only, 2 hidden. A file ".profile" with mode
// 0444 gives 32 + 1 + 2 = 35.
uint32_t attributesOf(const std::string& name, const struct stat& st) {
    uint32_t a = S_ISDIR(st.st_mode) ? 16 : 32;
    if (ownerCannotWrite(st)) a |= 1;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= 2;
    return a;
}

// The mask drops the file type bits that st_mode carries. Clearing read-only gives back the
// owner's write bit alone, so 0666 becomes 0444 and then 0644.
mode_t modeWithReadOnly(mode_t mode, bool readOnly) {
    mode &= 07777;
    return readOnly ? static_cast<mode_t>(mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : static_cast<mode_t>(mode | S_IWUSR);
}

EntryStatus statusOf(const std::string& name, const struct stat& st) {
    const bool directory = S_ISDIR(st.st_mode);
    EntryStatus s{};
    s.attributes = attributesOf(name, st);
    s.size = directory ? 0 : static_cast<uint64_t>(st.st_size);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes, even for a file of one byte.
    s.allocated = directory ? 0 : static_cast<uint64_t>(st.st_blocks) * 512;
    s.times = FileTimes{timestampOf(st.st_atim), timestampOf(st.st_mtim), timestampOf(st.st_ctim)};
    return s;
}

Timestamp timestampOf(const struct timespec& t) {
    return Timestamp{static_cast<int64_t>(t.tv_sec), static_cast<uint32_t>(t.tv_nsec)};
}

std::string directoryPart(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    // "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the result can always be
    // opened as a directory name.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
}

// As far as it can be: the name change itself has been made either way.
void flushDirectoryOf(const std::string& hostPath) {
    // Syncing a file does not make its name durable; the directory that holds the name must be
    // synced itself.
    const int fd = ::open(directoryPart(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace detail

using detail::directoryPart;
using detail::flushDirectoryOf;
using detail::Lookup;
using detail::lookup;
using detail::ownerCannotWrite;


Outcome remove(const char* name) {
    stopPoint();
    // This comes before the lookup, so an injected failure leaves the disk untouched and strikes
    // even a name that does not exist. A null name is matched as an empty one.
    if (const Outcome f = injectedFailure(Call::remove, name != nullptr ? name : ""); f != Outcome::ok) return f;
    Lookup l;
    Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    if (!l.exists) return Outcome::fileNotFound;
    // unlink asks for write permission on the directory, not on the file, so the read-only rule
    // has to be kept here.
    if (l.isRoot || S_ISDIR(l.st.st_mode) || ownerCannotWrite(l.st)) return Outcome::accessDenied;
    if (unlink(l.host.c_str()) != 0) return outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome rename(const char* from, const char* to, bool replace) {
    stopPoint();
    if (const Outcome f = injectedFailure(Call::rename, from != nullptr ? from : ""); f != Outcome::ok) return f;
    Lookup source, target;
    Outcome o = lookup(from, source);
    if (o != Outcome::ok) return o;
    if (!source.exists) return Outcome::fileNotFound;
    if (source.isRoot || S_ISDIR(source.st.st_mode)) return Outcome::accessDenied;
    o = lookup(to, target);
    if (o != Outcome::ok) return o;
    if (target.isRoot) return Outcome::accessDenied;
    // If both names lead to one host path, the target is the source itself, and neither replace
    // nor the read-only rule applies.
    if (target.exists && target.host != source.host) {
        if (!replace) return Outcome::accessDenied;
        // Replacing deletes the old file, so the rules of deletion hold for it.
        if (S_ISDIR(target.st.st_mode) || ownerCannotWrite(target.st)) return Outcome::accessDenied;
    }
    // The host's rename replaces an existing target in one step; deleting it first would leave a
    // moment with no file under that name.
    if (::rename(source.host.c_str(), target.host.c_str()) != 0) return outcomeOfErrno(errno);
    flushDirectoryOf(target.host);
    // A move from /a/x to /b/x flushes /b and then /a; within one directory a single flush covers
    // both names.
    if (directoryPart(source.host) != directoryPart(target.host)) flushDirectoryOf(source.host);
    return Outcome::ok;
}

Outcome status(const char* name, EntryStatus& result) {
    stopPoint();
    if (const Outcome f = injectedFailure(Call::attributes, name != nullptr ? name : ""); f != Outcome::ok) return f;
    Lookup l;
    Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    if (!l.exists) return Outcome::fileNotFound;
    result = detail::statusOf(l.last, l.st);
    // A root shows as a bare directory, whatever its host directory's permissions or leading dot
    // would add.
    if (l.isRoot) result.attributes = 16;
    return Outcome::ok;
}

// Goes through status, so one call counts once towards stop points and injected failures; result
// is left alone on failure.
Outcome attributes(const char* name, uint32_t& result) {
    EntryStatus s{};
    const Outcome o = status(name, s);
    if (o == Outcome::ok) result = s.attributes;
    return o;
}

Outcome setAttributes(const char* name, uint32_t attributes) {
    stopPoint();
    if (const Outcome f = injectedFailure(Call::attributes, name != nullptr ? name : ""); f != Outcome::ok) return f;
    Lookup l;
    Outcome o = lookup(name, l);
    if (o != Outcome::ok) return o;
    if (!l.exists) return Outcome::fileNotFound;
    // A directory keeps its permissions: on DOS and Windows its read-only bit guards nothing.
    if (l.isRoot || S_ISDIR(l.st.st_mode)) return Outcome::ok;
    // Only bit 1 is applied; the other attribute bits change nothing on the host.
    if (chmod(l.host.c_str(), detail::modeWithReadOnly(l.st.st_mode, (attributes & 1) != 0)) != 0)
        return outcomeOfErrno(errno);
    return Outcome::ok;
}

Outcome createDirectory(const char* name) {
    stopPoint();
    if (const Outcome f = injectedFailure(Call::mkdir, name != nullptr ? name : ""); f != Outcome::ok) return f;
    // "new\" names the directory to make; a root keeps its separator.
    std::string text(name != nullptr ? name : "");
    // "C:\new\" becomes "C:\new", while "C:\" stops at three characters and a lone "\" at one.
    while (text.size() > 1 && pathexpansion::isSeparator(text.back()) && !(text.size() == 3 && text[1] == ':'))
        text.pop_back();
    Lookup l;
    const Outcome o = lookup(text.c_str(), l);
    if (o != Outcome::ok) return o;
    if (l.exists) return Outcome::alreadyExists;
    // The name may have appeared since the lookup, so EEXIST gets the same answer as the check
    // above.
    if (mkdir(l.host.c_str(), 0777) != 0) return errno == EEXIST ? Outcome::alreadyExists : outcomeOfErrno(errno);
    return Outcome::ok;
}

// Device and inode together identify the file, so two hard links give equal ids. Neither stop
// points nor injected failures count this call.
bool fileId(const char* name, FileId& id) {
    Lookup l;
    if (lookup(name, l) != Outcome::ok || !l.exists || !S_ISREG(l.st.st_mode)) return false;
    id = FileId{static_cast<uint64_t>(l.st.st_dev), static_cast<uint64_t>(l.st.st_ino)};
    return true;
}

}  // namespace hostfs
