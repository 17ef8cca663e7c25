// The full path of velkor-dpmi, built the DOS way: the drive named in the path or the current
// drive (19h), the current directory of that drive (47h) for a relative path, then the path's
// own components, "." and ".." removed, and the letters a to z upper-cased. DOS calls only;
// kept in a header so that the host tests run this very code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dpmi/dos.h"

namespace dpmi {
namespace pathDetail {

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline char upcase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The result so far: the root ("D:\" or "\\"), then the components joined with "\".
struct Builder {
    char* out;
    size_t size;
    size_t length = 0;
    size_t rootLength = 0;
    uint32_t components = 0;
    uint32_t fixedComponents = 0;  // a network name keeps its server and share
    bool overflow = false;

    void put(char c) {
        if (length + 1 < size) {
            out[length++] = c;
        } else {
            overflow = true;
        }
    }

    void push(const char* text, size_t count) {
        if (components > 0) put('\\');
        for (size_t i = 0; i < count; ++i) put(text[i]);
        ++components;
    }

    void pop() {
        if (components <= fixedComponents) return;
        while (length > rootLength && out[length - 1] != '\\') --length;
        if (length > rootLength) --length;
        --components;
    }

    // One component as written. The last one of the path loses trailing dots and blanks,
    // as the file system drops them ("b." is "b").
    void take(const char* text, size_t count, bool lastOfName) {
        if (count == 1 && text[0] == '.') return;
        if (count == 2 && text[0] == '.' && text[1] == '.') {
            pop();
            return;
        }
        if (lastOfName) {
            while (count > 0 && (text[count - 1] == '.' || text[count - 1] == ' ')) --count;
            if (count == 0) return;
        }
        push(text, count);
    }

    // Every component of text; lastIsName: the final component (without a separator behind
    // it) is the name of the path, not a directory step from DOS.
    void takeAll(const char* text, bool lastIsName) {
        size_t i = 0;
        while (text[i] != 0) {
            while (isSeparator(text[i])) ++i;
            const size_t start = i;
            while (text[i] != 0 && !isSeparator(text[i])) ++i;
            if (i > start) take(text + start, i - start, lastIsName && text[i] == 0);
        }
    }
};

}  // namespace pathDetail

// The absolute form of a non-empty path into result (zero-terminated). False when the drive's
// current directory cannot be had (an unknown drive) or the result does not fit.
inline bool expandPath(const char* path, char* result, size_t resultSize) {
    using namespace pathDetail;
    if (path == nullptr || path[0] == 0 || resultSize == 0) return false;
    Builder b{result, resultSize};
    const char* rest = path;
    uint8_t drive = 0;  // 1 for A:
    bool network = false;
    if (isLetter(path[0]) && path[1] == ':') {
        drive = static_cast<uint8_t>(upcase(path[0]) - 'A' + 1);
        rest = path + 2;
    } else if (isSeparator(path[0]) && isSeparator(path[1])) {
        network = true;
        rest = path + 2;
    } else {
        dos::DosRegisters r;
        r.setAx(dos::currentDrive, 0);
        dos::int21(r);
        drive = static_cast<uint8_t>(r.al() + 1);
    }
    if (network) {
        b.put('\\');
        b.put('\\');
        b.fixedComponents = 2;
    } else {
        b.put(static_cast<char>('A' + drive - 1));
        b.put(':');
        b.put('\\');
    }
    b.rootLength = b.length;
    if (!network && !isSeparator(rest[0])) {
        char directory[dos::currentDirectorySize + 1];
        dos::DosRegisters r;
        r.setAx(dos::currentDirectory, 0);
        r.setDx(0, drive);
        r.dsSi = directory;
        dos::int21(r);
        if (r.carry()) return false;
        directory[dos::currentDirectorySize] = 0;
        b.takeAll(directory, false);
    }
    b.takeAll(rest, true);
    // "dir\" keeps its separator, as the Windows build's expansion does.
    size_t end = 0;
    while (rest[end] != 0) ++end;
    if (end > 0 && isSeparator(rest[end - 1]) && b.components > 0) b.put('\\');
    if (b.overflow) return false;
    result[b.length] = 0;
    for (size_t i = 0; i < b.length; ++i) result[i] = upcase(result[i]);
    return true;
}

// The current directory of the current drive, without a trailing backslash ("Z:\" for a root).
inline bool currentDirectoryPath(char* result, size_t resultSize) { return expandPath(".", result, resultSize); }

}  // namespace dpmi
