// Names and drives of the host core: a DOS-form name expanded with the host's drive table
// (platform/pathexpansion.h), its components checked, the drive map of VELKOR_DRIVES, and the
// name resolved onto a host path, each component found in its case or ignoring it. Host code.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"
#include "platform/pathexpansion.h"

namespace hostfs {
namespace detail {
namespace {

using pathexpansion::isSeparator;

bool validComponent(const std::string& part, bool wildcards) {
    for (char c : part) {
        // Where char is signed, a byte from 128 up would be negative and count as below 32, so
        // UTF-8 names would be refused without the cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|') return false;
        if (!wildcards && (c == '?' || c == '*')) return false;
    }
    return true;
}

// Every component of a name as written is a valid name; a pattern's last may hold wildcards.
bool validComponents(const std::string& text, bool pattern) {
    std::vector<std::string> given;
    std::string part;
    // Starts behind a drive such as "C:", whose colon validComponent would refuse, and runs one
    // step past the end so that the last component is stored too. Empty components are dropped: in
    // "C:a\b*\" the last one is still "b*", and its wildcard passes in a pattern.
    for (size_t at = text.size() >= 2 && text[1] == ':' ? 2 : 0; at <= text.size(); ++at) {
        if (at == text.size() || isSeparator(text[at])) {
            if (!part.empty()) given.push_back(part);
            part.clear();
        } else {
            part += text[at];
        }
    }
    for (size_t i = 0; i < given.size(); ++i)
        if (!validComponent(given[i], pattern && i + 1 == given.size())) return false;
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
    // The terminating zero needs room as well, so a text of exactly size characters does not fit.
    if (text.size() >= size) return false;
    std::memcpy(directory, text.c_str(), text.size() + 1);
    return true;
}

constexpr pathexpansion::DriveTable hostDrives{hostCurrentDrive, hostCurrentDirectory};

// Looks for name in a host directory: exactly, then ignoring case (the smallest of several
// matches, so the choice does not depend on the directory order).
Outcome findInDirectory(const std::string& directory, const std::string& name, std::string& actual,
                        struct stat& st, bool& found) {
    // A name that is not there is no failure: the outcome stays ok with found false, and actual is
    // left untouched. Other outcomes mean the directory could not be searched.
    found = false;
    if (stat(joinHost(directory, name).c_str(), &st) == 0) {
        actual = name;
        found = true;
        return Outcome::ok;
    }
    // Only ENOENT leads on to the search ignoring case; ENOTDIR means that directory is itself no
    // directory.
    if (errno != ENOENT) return errno == ENOTDIR ? Outcome::pathNotFound : outcomeOfErrno(errno);
    DIR* d = opendir(directory.c_str());
    if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? Outcome::pathNotFound : outcomeOfErrno(errno);
    std::string best;
    while (const dirent* e = readdir(d)) {
        const std::string candidate(e->d_name);
        // Byte order decides: for "readme", "README" wins over "Readme", since 'E' sorts before
        // 'e'.
        if (equalsIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    }
    closedir(d);
    // A match that stat cannot follow, such as a dangling link or an entry just removed, counts as
    // not found.
    if (best.empty() || stat(joinHost(directory, best).c_str(), &st) != 0) return Outcome::ok;
    actual = best;
    found = true;
    return Outcome::ok;
}

}  // namespace

// Changes a to z alone, whatever the locale, so the bytes of a UTF-8 sequence stay as they are.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

// Keeps a directory that ends in "/", such as the root behind Z:, from giving "//name".
std::string joinHost(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// Expects the letter in upper case, as parse leaves it, and 0 for a network name. Z: is answered
// before the map is read, so an entry for Z has no effect here.
Outcome driveRoot(char drive, std::string& root) {
    if (drive == 'Z') {
        root = "/";
        return Outcome::ok;
    }
    if (drive == 0) return Outcome::pathNotFound;  // no network on the host
    DriveMapReading map = readDriveMap(drive);
    if (!map.mapped) return Outcome::pathNotFound;
    root = std::move(map.directory);
    return Outcome::ok;
}

// Appends to p.parts without clearing it, so p must come in fresh.
Outcome parse(const char* name, Parsed& p, bool pattern) {
    if (name == nullptr || *name == 0) return Outcome::invalidName;
    const std::string text(name);
    if (text.size() >= PATH_MAX || !validComponents(text, pattern)) return Outcome::invalidName;
    // A pattern keeps its dots: "*." asks for names without an extension.
    const pathexpansion::Rules rules =
        pattern ? pathexpansion::Rules{false, pathexpansion::TrailingDots::asWritten} : pathexpansion::platformForm;
    // Room for the name behind a working directory of up to PATH_MAX, with a few characters over
    // for drive, separators and the terminating zero.
    std::string full(text.size() + PATH_MAX + 8, '\0');
    if (!pathexpansion::expand(name, hostDrives, rules, full.data(), full.size())) return Outcome::pathNotFound;
    full.resize(std::strlen(full.c_str()));
    const bool network = full[0] == '\\';
    p.drive = network ? 0 : asciiUpper(full[0]);
    std::string part;
    // Skips the "\\" of a network name or the "X:\" of a drive; a bare "X:\" thus ends with no
    // parts.
    for (size_t at = network ? 2 : 3; at <= full.size(); ++at) {
        if (at == full.size() || full[at] == '\\') {
            if (!part.empty()) p.parts.push_back(part);
            part.clear();
        } else {
            part += full[at];
        }
    }
    p.trailingSeparator = !p.parts.empty() && full.back() == '\\';
    p.text = std::move(full);
    return Outcome::ok;
}

// A missing directory on the way is pathNotFound, but a missing last component is ok with exists
// false. For a pattern the last component is not looked up at all: exists and st are not set.
Outcome lookup(const char* name, Lookup& l, bool pattern) {
    Outcome o = parse(name, l.parsed, pattern);
    if (o != Outcome::ok) return o;
    std::string dir;
    o = driveRoot(l.parsed.drive, dir);
    if (o != Outcome::ok) return o;
    const std::vector<std::string>& parts = l.parsed.parts;
    // Without the test, size() - 1 would wrap round for a root, which has no parts.
    const size_t walk = parts.empty() ? 0 : parts.size() - 1;
    for (size_t i = 0; i < walk; ++i) {
        std::string actual;
        struct stat st {};
        bool found = false;
        o = findInDirectory(dir, parts[i], actual, st, found);
        if (o != Outcome::ok) return o;
        if (!found || !S_ISDIR(st.st_mode)) return Outcome::pathNotFound;
        // Goes on with the name as the host spells it, so the finished path works on a host that
        // tells case apart.
        dir = joinHost(dir, actual);
    }
    if (parts.empty()) {
        l.isRoot = true;
        l.directory = dir;
        l.host = dir;
        if (stat(dir.c_str(), &l.st) != 0 || !S_ISDIR(l.st.st_mode)) return Outcome::pathNotFound;
        l.exists = true;
        return Outcome::ok;
    }
    l.directory = dir;
    if (pattern) {
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Outcome::pathNotFound;
        l.last = parts.back();
        l.host = joinHost(dir, l.last);
        return Outcome::ok;
    }
    bool found = false;
    o = findInDirectory(dir, parts.back(), l.last, l.st, found);
    if (o != Outcome::ok) return o;
    // The name as given then forms the host path at which the file would stand.
    if (!found) l.last = parts.back();
    l.exists = found;
    l.host = joinHost(dir, l.last);
    // "file\" names a directory that is not there.
    if (l.parsed.trailingSeparator && (!found || !S_ISDIR(l.st.st_mode))) return Outcome::pathNotFound;
    return Outcome::ok;
}

}  // namespace detail

// Uses parse without lookup, so neither the file nor the drive's mapping has to exist.
Outcome fullPath(const char* name, std::string& result) {
    detail::Parsed p;
    const Outcome o = detail::parse(name, p, false);
    if (o != Outcome::ok) return o;
    result = p.text;
    return Outcome::ok;
}

Outcome currentDirectory(std::string& result) { return fullPath(".", result); }

// Drives other than Z: stand at their root, so directory stays empty for them and the attributes
// call only tests that the root can be reached; each failure there becomes pathNotFound.
Outcome driveDirectory(char drive, std::string& directory) {
    directory.clear();
    if (drive == 'Z') {
        std::string full;
        const Outcome o = currentDirectory(full);
        if (o == Outcome::ok) directory = full.substr(3);  // after "Z:\"
        return o;
    }
    const char root[] = {drive, ':', '\\', 0};
    uint32_t a = 0;
    return attributes(root, a) == Outcome::ok ? Outcome::ok : Outcome::pathNotFound;
}

// The first entry for drive wins, but the loop reads on to the end so that wellFormed covers the
// whole setting. With "C=/srv/c;D=/data/", drive 'D' gives "/data". An unset variable returns with
// set untouched.
DriveMapReading readDriveMap(char drive) {
    DriveMapReading map;
    const char* setting = std::getenv(driveMapName);
    if (setting == nullptr) return map;
    map.set = true;
    map.text = setting;
    const std::string& text = map.text;
    size_t start = 0;
    // With a ";" at the end, start equals the size once: that entry has length 0 and is let pass,
    // and text[start] reads the terminating zero.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - start;
        // At least one character must follow the "=", so "C=" makes the setting malformed.
        const bool entry = length >= 3 && text[start + 1] == '=';
        const char letter = detail::asciiUpper(text[start]);
        if (length > 0 && (!entry || letter < 'A' || letter > 'Z')) map.wellFormed = false;
        if (entry && !map.mapped && letter == drive) {
            map.mapped = true;
            map.directory = text.substr(start + 2, length - 2);
            while (map.directory.size() > 1 && map.directory.back() == '/') map.directory.pop_back();
        }
        start = end + 1;
    }
    return map;
}

// Also ok for a file that does not exist, as long as its directory does.
Outcome hostPath(const char* name, std::string& result) {
    detail::Lookup l;
    const Outcome o = detail::lookup(name, l);
    if (o != Outcome::ok) return o;
    result = l.host;
    return Outcome::ok;
}

}  // namespace hostfs
