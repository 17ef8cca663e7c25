// Directory search of the host core: the entries of a directory whose names match a DOS
// pattern and whose attributes the mask lets through, "." and ".." first outside a root. Host
// code.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"

namespace hostfs {

bool matchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    // A pattern ending in ".*" also takes a name without an extension, as DOS does.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos && matchesPattern(name, pattern.substr(0, pattern.size() - 2)))
        return true;
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || detail::asciiUpper(pattern[p]) == detail::asciiUpper(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Outcome findEntries(const char* pattern, uint32_t attributeMask, std::vector<DirEntry>& entries) {
    stopPoint();
    if (const Outcome f = injectedFailure(Call::search, pattern != nullptr ? pattern : ""); f != Outcome::ok) return f;
    entries.clear();
    detail::Lookup l;
    Outcome o = detail::lookup(pattern, l, true);
    if (o != Outcome::ok) return o;
    if (l.isRoot || l.parsed.trailingSeparator) return Outcome::fileNotFound;
    const std::string& wanted = l.last;
    const bool root = l.parsed.parts.size() == 1;
    DIR* d = opendir(l.directory.c_str());
    if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? Outcome::pathNotFound : outcomeOfErrno(errno);
    std::vector<std::string> found;
    while (const dirent* e = readdir(d)) {
        const std::string n(e->d_name);
        if (n != "." && n != "..") found.push_back(n);
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    if (!root) names = {".", ".."};
    names.insert(names.end(), found.begin(), found.end());
    for (const std::string& n : names) {
        if (!matchesPattern(n, wanted)) continue;
        struct stat st {};
        const std::string host = detail::joinHost(l.directory, n);
        if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) continue;
        const EntryStatus status = detail::statusOf(n, st);
        const DirEntry entry{n, status.attributes, status.size, status.allocated, status.times.modification};
        // Hidden, system, volume and directory entries only come when the mask asks for them.
        if ((entry.attributes & ~attributeMask & (2 | 4 | 8 | 16)) != 0) continue;
        entries.push_back(entry);
    }
    return entries.empty() ? Outcome::noMatch : Outcome::ok;
}

}  // namespace hostfs
