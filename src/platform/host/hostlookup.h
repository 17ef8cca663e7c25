// Inside the host file-system core: a DOS-form name resolved onto the host (hostnames.cpp) and
// the rules of an entry that the core's files share (its attributes, the read-only bit, its
// time stamps). Host code: libc, POSIX and std allowed; for the core's own files only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/hostfs.h"

namespace hostfs::detail {

char asciiUpper(char c);
bool equalsIgnoringCase(const std::string& a, const std::string& b);
std::string joinHost(const std::string& directory, const std::string& name);

// The host directory behind a drive's root (upper-case letter): "/" for Z:, a VELKOR_DRIVES
// entry for another; pathNotFound for an unmapped one.
Outcome driveRoot(char drive, std::string& root);

// A name in its full form, taken apart: drive letter (0 for a network name), its components,
// and whether the text ended in a separator.
struct Parsed {
    char drive = 0;    // upper case
    std::string text;  // the whole name in its full form
    std::vector<std::string> parts;
    bool trailingSeparator = false;
};

// A name resolved onto the host: its directories must exist; the last component may not.
struct Lookup {
    Parsed parsed;
    std::string directory;  // host directory of the last component
    std::string last;       // the last component as found, or as given when missing
    std::string host;       // host path
    bool isRoot = false;
    bool exists = false;
    struct stat st {};
};

// pattern: the last component is a search pattern, which keeps its dots and may hold wildcards.
Outcome parse(const char* name, Parsed& parsed, bool pattern);
Outcome lookup(const char* name, Lookup& l, bool pattern = false);

// Attributes: directory 16, archive 32 for any other entry; read-only 1 when the owner may not
// write; hidden 2 for a name that begins with a dot (not "." and "..").
bool ownerCannotWrite(const struct stat& st);
uint32_t attributesOf(const std::string& name, const struct stat& st);
// The permission bits with read-only set (every write bit cleared) or cleared (owner write).
mode_t modeWithReadOnly(mode_t mode, bool readOnly);
// Size, allocation, attributes and times of an entry; a directory has size 0.
EntryStatus statusOf(const std::string& name, const struct stat& st);

Timestamp timestampOf(const struct timespec& t);

// The directory part of a host path ("/" for the root, "." for a bare name), and that
// directory put on the disk (fsync), so that a name made or removed in it outlives a power cut.
std::string directoryPart(const std::string& hostPath);
void flushDirectoryOf(const std::string& hostPath);

}  // namespace hostfs::detail
