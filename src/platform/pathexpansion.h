// The one expansion of a name into its full DOS form, for the os2 and dpmi services and the host
// stand-ins; what differs between them (the drive table, the case, trailing dots) is data they
// hand it. Freestanding: no library code, no platform calls of its own.
//
// The form: "\" and "/" both separate; the root is "D:\" or "\\server\share" (".." climbs
// above neither); a relative name starts from the current directory of its drive; "." and ".."
// are resolved in the text; a trailing separator is kept ("dir\"); a name on the current drive
// written without a separator takes the letter the drive table gives ("z:x" is "Z:\...\x"),
// any other keeps the letter as written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pathexpansion {

// What becomes of the dots and blanks at the end of the last name.
enum class TrailingDots : uint8_t {
    dropped,    // "b. ." is "b", as the platforms' own calls give it
    oneKept,    // dropped, then one dot given back where the name ends in one ("b." stays "b."):
                // the program's full path names what was written
    asWritten,  // a search pattern: "*." asks for names without an extension
};

struct Rules {
    bool upcase;  // a-z become A-Z in the whole result
    TrailingDots trailingDots;
};

// The program's full path (platform::fullPath) in a build that upper-cases it or not.
constexpr Rules programForm(bool upcase) { return Rules{upcase, TrailingDots::oneKept}; }
// What the platforms' own calls give: GetFullPathNameA, and the stand-ins' names.
constexpr Rules platformForm{false, TrailingDots::dropped};

// A build's drives, as its platform tells them.
struct DriveTable {
    // The current drive's letter, in upper case; 0 when the platform cannot tell.
    char (*currentDrive)();
    // The current directory of a drive (its upper-case letter) without drive and leading "\",
    // zero-terminated into directory; false when the drive has none or it does not fit size.
    bool (*currentDirectory)(char drive, char* directory, size_t size);
};

// Every build takes "/" between the components of a name as well as "\\".
inline bool isSeparator(char c) { return c == '\\' || c == '/'; }

namespace detail {

inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline char upcase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool isDots(const char* text, size_t length) {
    return (length == 1 && text[0] == '.') || (length == 2 && text[0] == '.' && text[1] == '.');
}

// The result under construction: a root that ".." does not remove, then components joined by
// "\". Everything is checked against the room left, the terminating zero included.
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
    void endRoot(size_t keptParts) {
        rootLength_ = length_;
        keptParts_ = keptParts;
    }

    // One component: a name, "." or "..".
    void component(const char* text, size_t length) {
        if (length == 1 && text[0] == '.') return;
        if (isDots(text, length)) {
            if (parts_ <= keptParts_) return;
            --parts_;
            while (length_ > rootLength_ && out_[length_ - 1] != '\\') --length_;
            if (length_ > rootLength_) --length_;
            return;
        }
        if (parts_ > 0) add('\\');
        for (size_t i = 0; i < length; ++i) add(text[i]);
        ++parts_;
    }

    // Every component of a text; with lastIsName the dots and blanks at the end of the last one
    // go, and a name of nothing else is no component.
    void components(const char* text, bool lastIsName) {
        size_t at = 0;
        while (text[at] != 0) {
            while (isSeparator(text[at])) ++at;
            const size_t start = at;
            while (text[at] != 0 && !isSeparator(text[at])) ++at;
            size_t end = at;
            if (end == start) break;  // only separators were left
            if (lastIsName && text[at] == 0 && !isDots(text + start, end - start)) {
                while (end > start && (text[end - 1] == '.' || text[end - 1] == ' ')) --end;
                if (end == start) break;
            }
            component(text + start, end - start);
        }
    }

    size_t parts() const { return parts_; }
    size_t length() const { return length_; }
    char last() const { return length_ > 0 ? out_[length_ - 1] : 0; }
    bool fits() const { return fits_ && size_ > 0; }

private:
    char* out_;
    size_t size_;
    size_t length_ = 0;
    size_t rootLength_ = 0;
    size_t parts_ = 0;
    size_t keptParts_ = 0;
    bool fits_ = true;
};

// The name as written ends in a dot that is part of a name: its last component (after the last
// separator or ":") is not "." or "..".
inline bool endsInNamedDot(const char* path) {
    size_t start = 0, end = 0;
    for (; path[end] != 0; ++end)
        if (isSeparator(path[end]) || path[end] == ':') start = end + 1;
    return end > start && path[end - 1] == '.' && !isDots(path + start, end - start);
}

}  // namespace detail

// The rules that come after the expansion, on a result that holds its terminating zero: one dot
// given back (when there is room; a name cut later loses it anyway) and the case. For a build
// whose platform expands the name itself (velkor-w32's GetFullPathNameA) as well.
inline void applyRules(const char* path, const Rules& rules, char* result, size_t resultSize) {
    size_t length = 0;
    while (result[length] != 0) ++length;
    if (rules.trailingDots == TrailingDots::oneKept && detail::endsInNamedDot(path) &&
        (length == 0 || result[length - 1] != '.') && length + 1 < resultSize) {
        result[length++] = '.';
        result[length] = 0;
    }
    if (rules.upcase)
        for (size_t i = 0; i < length; ++i) result[i] = detail::upcase(result[i]);
}

// The full form of a non-empty path into result, zero-terminated. False when the drive table
// cannot give what the name needs (the current drive, or the current directory of its drive),
// or the result does not fit resultSize bytes.
inline bool expand(const char* path, const DriveTable& drives, const Rules& rules, char* result,
                   size_t resultSize) {
    using namespace detail;
    if (path == nullptr || path[0] == 0 || result == nullptr || resultSize == 0) return false;
    Builder b(result, resultSize);
    const char* rest = path;
    char drive = 0;  // upper case; 0 for a network name
    if (isLetter(path[0]) && path[1] == ':') {
        rest = path + 2;
        drive = upcase(path[0]);
        char written = path[0];
        // Relative to the current drive: written as the drive table gives its letter.
        if (!isSeparator(rest[0]) && drives.currentDrive() == drive) written = drive;
        b.add(written);
    } else if (isSeparator(path[0]) && isSeparator(path[1])) {
        rest = path + 2;
        b.add('\\');
        b.add('\\');
        b.endRoot(2);  // server and share
    } else {
        drive = drives.currentDrive();
        if (drive == 0) return false;
        b.add(drive);
    }
    if (drive != 0) {
        b.add(':');
        b.add('\\');
        b.endRoot(0);
        if (!isSeparator(rest[0])) {
            // The directory is read into the result right behind the root and its components are
            // moved into place there: the builder writes no further than it has read.
            char* directory = result + b.length();
            const size_t room = resultSize - b.length();
            if (room < 2 || !drives.currentDirectory(drive, directory, room)) return false;
            directory[room - 1] = 0;
            b.components(directory, false);
        }
    }
    size_t end = 0;
    while (rest[end] != 0) ++end;
    const bool trailingSeparator = end > 0 && isSeparator(rest[end - 1]);
    b.components(rest, !trailingSeparator && rules.trailingDots != TrailingDots::asWritten);
    if (trailingSeparator && b.parts() > 0) b.add('\\');
    if (!b.fits()) return false;
    result[b.length()] = 0;
    applyRules(path, rules, result, resultSize);
    return true;
}

}  // namespace pathexpansion
