// The drive table of velkor-dpmi for the one path expansion (platform/pathexpansion.h): the
// current drive from function 19h, the current directory of a drive from 47h. DOS calls only;
// kept in a header so that the host tests run this very code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dpmi/dos.h"
#include "platform/pathexpansion.h"

namespace dpmi {
namespace fullpath {

inline char currentDrive() {
    dos::DosRegisters r;
    r.setAx(dos::currentDrive, 0);
    dos::int21(r);
    return r.al() < 26 ? static_cast<char>('A' + r.al()) : 0;
}

inline bool currentDirectory(char drive, char* directory, size_t size) {
    char found[dos::currentDirectorySize + 1];
    dos::DosRegisters r;
    r.setAx(dos::currentDirectory, 0);
    r.setDx(0, static_cast<uint8_t>(drive - 'A' + 1));
    r.dsSi = found;
    dos::int21(r);
    if (r.carry()) return false;
    found[dos::currentDirectorySize] = 0;
    size_t length = 0;
    while (found[length] != 0) ++length;
    if (length >= size) return false;
    for (size_t i = 0; i <= length; ++i) directory[i] = found[i];
    return true;
}

}  // namespace fullpath

inline constexpr pathexpansion::DriveTable drives{fullpath::currentDrive, fullpath::currentDirectory};

// The absolute form of a non-empty path into result (zero-terminated). False when the drive's
// current directory cannot be had (an unknown drive) or the result does not fit.
inline bool expandPath(const char* path, const pathexpansion::Rules& rules, char* result, size_t resultSize) {
    return pathexpansion::expand(path, drives, rules, result, resultSize);
}

}  // namespace dpmi
