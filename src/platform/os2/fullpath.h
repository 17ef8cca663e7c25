// The absolute form of a path, built the OS/2 way: from the current drive and the current
// directory of the drive concerned, with "." and ".." components removed. DOSCALLS calls only;
// kept in a header so that the host tests can run it over the DOSCALLS stand-in.
//
// The form matches what the Windows build gets from its platform: "\" and "/" both separate,
// the drive letter keeps its case (a name relative to the current drive takes the current
// directory's letter), a trailing separator is kept, trailing dots and blanks of the
// last name are dropped ("b." is "b"), ".." never climbs above a root (nor above the share of
// a network name "\\server\share").
#pragma once

#include <cstddef>

#include "platform/os2/doscalls.h"

namespace os2 {
namespace fullpath {

inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The result under construction: a root that ".." does not remove, then components joined
// by "\". Everything is checked against the room left, the terminating zero included.
class Builder {
public:
    Builder(char* out, size_t size) : out_(out), size_(size) {}

    void add(char c) {
        if (length_ + 1 < size_) {
            out_[length_++] = c;
        } else {
            fits_ = false;
        }
    }
    void endRoot() { rootLength_ = length_; }

    // One component of the path: a name, "." or "..". keepFirst components are never removed.
    void component(const char* text, size_t length, size_t keepFirst) {
        if (length == 1 && text[0] == '.') return;
        if (length == 2 && text[0] == '.' && text[1] == '.') {
            if (parts_ <= keepFirst) return;
            --parts_;
            while (length_ > rootLength_ && out_[length_ - 1] != '\\') --length_;
            if (length_ > rootLength_) --length_;
            return;
        }
        if (parts_ > 0) add('\\');
        for (size_t i = 0; i < length; ++i) add(text[i]);
        ++parts_;
    }

    // Every component of a text; with lastIsName, the trailing dots and blanks of the last one
    // are dropped (and a name of nothing but those is no component).
    void components(const char* text, size_t keepFirst, bool lastIsName) {
        size_t at = 0;
        while (text[at] != 0) {
            while (isSeparator(text[at])) ++at;
            const size_t start = at;
            while (text[at] != 0 && !isSeparator(text[at])) ++at;
            size_t end = at;
            if (end == start) break;  // only separators were left
            size_t next = at;
            while (isSeparator(text[next])) ++next;
            const bool last = text[next] == 0;
            const bool dots = (end - start == 1 && text[start] == '.') ||
                              (end - start == 2 && text[start] == '.' && text[start + 1] == '.');
            if (last && lastIsName && !dots) {
                while (end > start && (text[end - 1] == '.' || text[end - 1] == ' ')) --end;
                if (end == start) break;
            }
            component(text + start, end - start, keepFirst);
        }
    }

    size_t parts() const { return parts_; }

    bool finish() {
        if (!fits_ || size_ == 0) return false;
        out_[length_] = 0;
        return true;
    }

private:
    char* out_;
    size_t size_;
    size_t length_ = 0;
    size_t rootLength_ = 0;
    size_t parts_ = 0;
    bool fits_ = true;
};

// The current directory of a drive (1 = A:), as components; false when the drive has none.
inline bool addCurrentDirectory(Builder& b, ULONG disk) {
    BYTE directory[1024];
    ULONG size = sizeof directory;
    if (DosQueryCurrentDir(disk, directory, &size) != NO_ERROR) return false;
    directory[sizeof directory - 1] = 0;
    b.components(reinterpret_cast<const char*>(directory), 0, false);
    return true;
}

}  // namespace fullpath

// False when the path is empty, the drive's current directory cannot be had, or the result
// does not fit resultSize bytes with its terminating zero.
inline bool expandPath(const char* path, char* result, size_t resultSize) {
    using namespace fullpath;
    if (path == nullptr || path[0] == 0 || result == nullptr || resultSize == 0) return false;
    Builder b(result, resultSize);
    const char* rest = path;
    size_t keepFirst = 0;
    if (isLetter(path[0]) && path[1] == ':') {
        rest = path + 2;
        const ULONG named = static_cast<ULONG>((path[0] | 0x20) - 'a' + 1);
        char drive = path[0];
        if (!isSeparator(rest[0])) {
            // Relative to the current directory of that drive; the current drive is written
            // as its current directory gives it.
            ULONG disk = 0, drives = 0;
            if (DosQueryCurrentDisk(&disk, &drives) == NO_ERROR && disk == named)
                drive = static_cast<char>('A' + disk - 1);
        }
        b.add(drive);
        b.add(':');
        b.add('\\');
        b.endRoot();
        if (!isSeparator(rest[0]) && !addCurrentDirectory(b, named)) return false;
    } else if (isSeparator(path[0]) && isSeparator(path[1])) {
        b.add('\\');
        b.add('\\');
        b.endRoot();
        keepFirst = 2;  // server and share
    } else {
        ULONG disk = 0, drives = 0;
        if (DosQueryCurrentDisk(&disk, &drives) != NO_ERROR || disk < 1 || disk > 26) return false;
        b.add(static_cast<char>('A' + disk - 1));
        b.add(':');
        b.add('\\');
        b.endRoot();
        if (!isSeparator(rest[0]) && !addCurrentDirectory(b, disk)) return false;
    }
    char lastChar = 0;
    for (const char* c = rest; *c != 0; ++c) lastChar = *c;
    const bool trailingSeparator = isSeparator(lastChar);
    b.components(rest, keepFirst, !trailingSeparator);
    if (trailingSeparator && b.parts() > 0) b.add('\\');
    return b.finish();
}

}  // namespace os2
