// The drive table of velkor-os2 for the one path expansion (platform/pathexpansion.h): the
// current drive from DosQueryCurrentDisk, the current directory of a drive from
// DosQueryCurrentDir. DOSCALLS calls only; kept in a header so that the host tests run it over
// the DOSCALLS stand-in.
#pragma once

#include <cstddef>

#include "platform/os2/doscalls.h"
#include "platform/pathexpansion.h"

namespace os2 {
namespace fullpath {

inline char currentDrive() {
    ULONG disk = 0, drives = 0;
    if (DosQueryCurrentDisk(&disk, &drives) != NO_ERROR || disk < 1 || disk > 26) return 0;
    return static_cast<char>('A' + disk - 1);
}

inline bool currentDirectory(char drive, char* directory, size_t size) {
    ULONG length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(size);
    return DosQueryCurrentDir(static_cast<ULONG>(drive - 'A' + 1), reinterpret_cast<BYTE*>(directory), &length) ==
           NO_ERROR;
}

}  // namespace fullpath

inline constexpr pathexpansion::DriveTable drives{fullpath::currentDrive, fullpath::currentDirectory};

// False when the path is empty, its drive has no current directory, or the result does not
// fit resultSize bytes with its terminating zero.
inline bool expandPath(const char* path, const pathexpansion::Rules& rules, char* result, size_t resultSize) {
    return pathexpansion::expand(path, drives, rules, result, resultSize);
}

}  // namespace os2
