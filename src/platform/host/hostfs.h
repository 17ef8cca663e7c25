// The host file-system core under the kernel32, DOSCALLS and DOS stand-ins: names in DOS form
// resolved onto POSIX the way Wine presents the host, and every file-system and time rule the
// stand-ins follow. Host code: libc, POSIX and std allowed. It lives in hostnames.cpp (names and
// drives), hostentries.cpp (entries by name), hostfiles.cpp (open files), hostsearch.cpp
// (directory search), hosttime.cpp (time and calendar) and hostprogram.cpp (the program path).
//
// Names: "\" and "/" both separate components. A component that does not exist in exactly
// that case is looked up case-insensitively (ASCII) in its directory. "." and ".." are
// resolved in the text, as Windows does, and trailing dots and blanks of the last component are
// dropped ("b." is "b"), by the expansion all builds share (platform/pathexpansion.h). The characters < > : " | ? * and control codes are invalid in a
// name; a search pattern may hold ? and * in its last component.
//
// Drives: Z: is the host root "/" and the current drive; its current directory is the
// process's working directory. Other letters are mapped through the environment setting
//     VELKOR_DRIVES="C=/srv/dosemu/c;D=/tmp/d"
// (a letter, "=", a host directory; entries separated by ";"), read at every call. A mapped
// drive's current directory is its root. An unmapped letter gives pathNotFound. The program's
// own path is on the mapped drive whose host directory holds the executable (the longest such
// directory when several do), else on Z:, as Wine names a file by the drive that holds it: with
// VELKOR_DRIVES="C=/tmp/case", /tmp/case/velkor-w32 is C:\velkor-w32.
//
// Attributes: directory 16; archive 32 for every other entry; read-only 1 when the owner
// write bit is clear; hidden 2 for names beginning with a dot (not "." and ".."). Setting
// read-only clears every write bit of a file, clearing it gives the owner write back.
// A read-only file refuses writing opens and deletion with accessDenied, also for root.
//
// Sharing is passed in by the stand-ins in their own terms and recorded; the core enforces
// none. The kernel32 stand-in checks it between the handles of this process, as Windows does;
// the DOS and DOSCALLS stand-ins do not, and no stand-in sees other processes' handles.
// Each stand-in turns an Outcome into its platform's code with one routine of its own.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace hostfs {

enum class Outcome : uint8_t {
    ok,
    fileNotFound,      // the last component does not exist
    pathNotFound,      // a directory on the way is missing or a file, or the drive is unmapped
    accessDenied,      // read-only file written or deleted, a directory used as a file, EACCES
    invalidHandle,     // not a descriptor opened here, nor 0, 1, 2
    noMatch,           // a directory search found no entry
    fileExists,        // exclusive creation of a name that exists (file or directory)
    alreadyExists,     // creation of a directory that exists
    diskFull,
    tooManyOpenFiles,
    invalidName,       // empty name, invalid characters, name too long
    invalidParameter,  // e.g. a time that the packed form cannot hold
    negativeSeek,      // a move before the start of the file
    brokenPipe,        // writing to a pipe nobody reads
    failure,           // any other host error
};

// errno as an Outcome (the one place where host errors are classified).
Outcome outcomeOfErrno(int error);

// Process-wide set-up, called once by main before the program starts (SIGPIPE ignored, so a
// closed pipe is a failed write as on the other platforms).
void prepareProcess();

// Makes the host's time zone ready for localtime_r: read once, and again only when TZ has
// changed (then true). glibc's tzset looks at /etc/localtime anew on every call when TZ is not
// set, one file-system call per clock query; the file-time calls of the stand-ins call this.
bool prepareZone();
// localtime_r of a UTC instant in the prepared zone (fields all 0 when it has none); the zone
// is prepared at the first call only, so that the clock does not search the environment at
// every reading.
void localTimeOf(int64_t utcSeconds, struct tm& local);
// The local clock of the stand-ins: now, in the host's zone, and the fraction of its second.
struct LocalClock {
    struct tm fields;
    uint32_t nanoseconds;
};
// For the tests, the setting
//     VELKOR_HOST_CLOCK="2026-12-31 23:59:59.998"      (local wall-clock time, fraction optional)
//     VELKOR_HOST_CLOCK="2026-12-31 23:59:59.998+1ms"  (and each reading one step later)
// sets the clock: it reads that moment at the first reading, and from there on moves with the
// host's own clock, or by the given step (ms or us) at each reading. Read once.
void localNow(LocalClock& clock);

// append and readAppend write at the end of the file as it is at each write, in one step
// (O_APPEND), as a Windows handle with FILE_APPEND_DATA and no FILE_WRITE_DATA does; such a
// descriptor cannot truncate the file.
enum class Access : uint8_t { read, write, readWrite, append, readAppend };
inline bool reads(Access a) { return a == Access::read || a == Access::readWrite || a == Access::readAppend; }
inline bool writes(Access a) { return a != Access::read; }
enum class Disposition : uint8_t {
    openExisting,  // fails when missing
    createAlways,  // created, or truncated to 0 bytes
    createNew,     // fails with fileExists when the name exists
};

// What an open was given, kept while the descriptor is open (and the latest one after).
struct OpenRecord {
    std::string name;      // as handed over
    std::string hostPath;  // as resolved
    Access access;
    Disposition disposition;
    uint32_t sharing;      // the stand-in's own value
    bool inheritable;      // false: the descriptor is closed on exec
};

Outcome open(const char* name, Access access, Disposition disposition, uint32_t sharing,
             bool inheritable, int& fd);
// The calls below take a descriptor from open or 0, 1, 2.
Outcome read(int fd, void* buffer, uint32_t count, uint32_t& done);
Outcome write(int fd, const void* buffer, uint32_t count, uint32_t& done);  // writes it all
enum class Origin : uint8_t { begin, current, end };
Outcome seek(int fd, int64_t offset, Origin origin, uint64_t& position);
Outcome size(int fd, uint64_t& bytes);
Outcome truncate(int fd);  // at the current position; accessDenied for an append descriptor
// What was written to the file is on the disk when this returns (fsync), and so is its name
// when this open made the file.
Outcome flush(int fd);
Outcome close(int fd);
bool isOpen(int fd);
const OpenRecord* openRecord(int fd);  // null for 0, 1, 2 and unknown descriptors
const OpenRecord& lastOpen();          // the latest successful open

Outcome remove(const char* name);
// Gives a file a new name; an existing file of the new name is replaced only when asked
// (and then only as deletion allows: not a directory, not read-only); else accessDenied. The
// directory is flushed after a rename, so that the new name outlives a power cut.
Outcome rename(const char* from, const char* to, bool replace);
Outcome attributes(const char* name, uint32_t& attributes);
Outcome setAttributes(const char* name, uint32_t attributes);  // only read-only has an effect
Outcome setAttributes(int fd, uint32_t attributes);            // likewise; only a regular file
Outcome createDirectory(const char* name);

// Time stamps. Timestamp is UTC since 1970.
struct Timestamp {
    int64_t seconds;
    uint32_t nanoseconds;
};
struct FileTimes {
    Timestamp access, modification, change;
};

// What an entry is: its attributes (0 for a pipe or a terminal), size and allocation (0 for a
// directory) and times.
struct EntryStatus {
    uint32_t attributes;
    uint64_t size, allocated;
    FileTimes times;
};
Outcome status(const char* name, EntryStatus& result);
Outcome status(int fd, EntryStatus& result);
// What a descriptor is open on, as the platforms tell their handles apart (and as Wine tells
// host entries apart): a FIFO or a socket is a pipe, a character device is a device, anything
// else (file, directory, block device) is on a disk.
enum class HandleKind : uint8_t { disk, device, pipe };
Outcome handleKind(int fd, HandleKind& kind);

// Which file a name or a descriptor is, to tell two opens of one file; false for a name that
// is no regular file.
struct FileId {
    uint64_t device, inode;
    bool operator==(const FileId&) const = default;
};
bool fileId(const char* name, FileId& id);
bool fileId(int fd, FileId& id);
Outcome fileTimes(int fd, FileTimes& times);
Outcome setFileTimes(int fd, const Timestamp* access, const Timestamp* modification);  // null: kept
// Seconds east of UTC in effect at a UTC instant, and the UTC instant of a local wall-clock
// time (false when the local time cannot be placed), both from the host's time zone.
int64_t utcOffsetAt(int64_t utcSeconds);
bool utcOfLocal(int64_t localSeconds, int64_t& utcSeconds);
// The packed DOS form: date in the upper 16 bits, two-second steps; years 1980-2107. The civil
// pair works on wall-clock seconds since 1970-01-01 00:00 (no zone), the local pair on UTC
// instants shown in the host's local time. False when the value has no packed form.
bool packCivil(int64_t wallSeconds, uint32_t& packed);
bool unpackCivil(uint32_t packed, int64_t& wallSeconds);
bool packLocal(int64_t utcSeconds, uint32_t& packed);
bool unpackLocal(uint32_t packed, int64_t& utcSeconds);
Outcome packedLocalTime(int fd, uint32_t& packed);
Outcome setPackedLocalTime(int fd, uint32_t packed);

// Directory search: the entries of the pattern's directory whose names match its last
// component (DOS wildcards, case-insensitive; "*.*" matches every name) and whose hidden,
// system and directory bits all lie in the mask. "." and ".." come first, except in a root.
struct DirEntry {
    std::string name;
    uint32_t attributes;
    uint64_t size, allocated;
    Timestamp modification;
};
Outcome findEntries(const char* pattern, uint32_t attributeMask, std::vector<DirEntry>& entries);
bool matchesPattern(const std::string& name, const std::string& pattern);

// Failures made on purpose, for the tests, as SQLite's test file system makes them: the nth
// call of a kind after arming fails with the given outcome and does nothing; one that persists
// fails every call from the nth on. With a name, only calls whose name ends with it (ASCII case
// ignored) count: the name as opened for the calls on an open file (read, write, flush, close,
// seek, size, truncate, times), the name given for the others (remove, attributes, mkdir, the
// pattern of a search), the old name for rename. A close that fails still gives the descriptor
// back, as a failed POSIX close does. A test arms one with failCall; a program reads the setting
//     VELKOR_HOST_FAIL="write:2:diskFull:velkor.log;read:1+:failure:echo.lst"
// (kind, n with "+" when it persists, outcome as named in Outcome, and the name if any;
// entries separated by ";") once, at its first call of these kinds. The shipped platform parts
// know nothing of it.
enum class Call : uint8_t {
    open, read, write, remove, rename, flush, close, seek, size, truncate, attributes, times, search, mkdir
};
void failCall(Call call, uint32_t nth, Outcome outcome, const char* nameEnd = "", bool persists = false);
void clearFailures();
// The outcome a call of this kind on this name is to have: ok, or the armed failure.
Outcome injectedFailure(Call call, const std::string& name);

// A process stopped on purpose, for the tests, the way a sysop's machine stops a run: the
// setting
//     VELKOR_HOST_STOP="40:kill"   (or "40:interrupt")
// makes the 40th call into this core (every operation on files, names and directories counts,
// the console's writes too) first send the process SIGKILL, or SIGINT, which the stand-ins take
// as Ctrl-C. Read once, at the first call.
void stopPoint();

// Paths in DOS form.
Outcome fullPath(const char* name, std::string& result);  // "Z:\home\fido\x"; "" is invalidName
Outcome currentDirectory(std::string& result);            // "Z:\home\fido"; the root is "Z:\"
// The current directory of a drive (upper-case letter) as DOS and OS/2 keep it, without drive
// and leading "\": Z:'s working directory, or the root of a mapped drive whose directory is
// there ("" then). pathNotFound for a drive that is not there or a Z: that cannot be told.
Outcome driveDirectory(char drive, std::string& directory);
Outcome programPath(std::string& result);                 // the executable's path on its drive
// The path the program was started by (argv[0]), taken by programPath when it names the program.
void rememberStartPath(const char* argv0);
Outcome hostPath(const char* name, std::string& result);  // the host path a name resolves to

// The drive map as it is set now, read in one walk over its text: whether it is set, whether
// every entry has its form (a letter, "=", a directory; empty entries are passed over), and the
// host directory of one drive (upper case), from the first entry of its letter, without a
// trailing "/". Z: is not in it: Z: is always the host root.
constexpr const char* driveMapName = "VELKOR_DRIVES";
struct DriveMapReading {
    bool set = false;
    std::string text;  // as set
    bool wellFormed = true;
    bool mapped = false;
    std::string directory;
};
DriveMapReading readDriveMap(char drive);

}  // namespace hostfs
