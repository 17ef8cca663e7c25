// Failures made on purpose in the host core, for the tests: the nth open, read, write, removal,
// rename or flush of a name fails with a chosen outcome, or the nth call of the core stops the
// process (see hostfs.h). Armed by a test through failCall, or in a program through
// VELKOR_HOST_FAIL and VELKOR_HOST_STOP, each read once. Host code.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"

namespace hostfs {
namespace {

struct Armed {
    Call call;
    uint32_t left;  // calls to go, this one included; 0 once it has failed
    Outcome outcome;
    std::string nameEnd;
    bool persists;  // every call from the nth on fails, as a bad disk goes on failing
};

struct Failures {
    bool settingRead = false;
    std::vector<Armed> armed;
};
Failures& failures() {
    static Failures* f = new Failures;  // never destroyed: usable to the very end
    return *f;
}

constexpr const char* outcomeNames[] = {"ok", "fileNotFound", "pathNotFound", "accessDenied", "invalidHandle",
                                        "noMatch", "fileExists", "alreadyExists", "diskFull", "tooManyOpenFiles",
                                        "invalidName", "invalidParameter", "negativeSeek", "brokenPipe", "failure"};
static_assert(sizeof outcomeNames / sizeof outcomeNames[0] == static_cast<size_t>(Outcome::failure) + 1);

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end = text.find(at); end != std::string::npos; end = text.find(at, start = end + 1))
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// "kind:n:outcome[:name]", n followed by "+" for a failure that persists; anything else arms
// nothing.
void arm(const std::string& entry) {
    const std::vector<std::string> fields = split(entry, ':');
    if (fields.size() < 3 || fields.size() > 4) return;
    const char* const kinds[] = {"open", "read",     "write",      "remove", "rename", "flush",  "close",
                                 "seek", "size",     "truncate",   "attributes", "times", "search", "mkdir"};
    int kind = -1, outcome = -1;
    for (int i = 0; i < static_cast<int>(sizeof kinds / sizeof kinds[0]); ++i)
        if (fields[0] == kinds[i]) kind = i;
    for (size_t i = 0; i < sizeof outcomeNames / sizeof outcomeNames[0]; ++i)
        if (fields[2] == outcomeNames[i]) outcome = static_cast<int>(i);
    char* end = nullptr;
    const unsigned long nth = std::strtoul(fields[1].c_str(), &end, 10);
    const bool persists = *end == '+';
    if (persists) ++end;
    if (kind < 0 || outcome < 0 || *end != 0 || nth == 0 || nth > 0xFFFFFFFFu) return;
    failCall(static_cast<Call>(kind), static_cast<uint32_t>(nth), static_cast<Outcome>(outcome),
             fields.size() == 4 ? fields[3].c_str() : "", persists);
}

bool endsWith(const std::string& name, const std::string& end) {
    return name.size() >= end.size() && detail::equalsIgnoringCase(name.substr(name.size() - end.size()), end);
}

// The call of the core at which the process stops, and the signal it sends itself.
struct Stop {
    bool settingRead = false;
    uint64_t left = 0;  // calls to go, this one included; 0: none armed
    int signal = 0;
};
Stop& stop() {
    static Stop* s = new Stop;
    return *s;
}

// "n:kill" or "n:interrupt"; anything else arms nothing.
void armStop(Stop& s, const std::string& setting) {
    const std::vector<std::string> fields = split(setting, ':');
    if (fields.size() != 2) return;
    char* end = nullptr;
    const unsigned long long nth = std::strtoull(fields[0].c_str(), &end, 10);
    if (fields[0].empty() || *end != 0 || nth == 0) return;
    if (fields[1] == "kill")
        s.signal = SIGKILL;
    else if (fields[1] == "interrupt")
        s.signal = SIGINT;
    else
        return;
    s.left = nth;
}

}  // namespace

void stopPoint() {
    Stop& s = stop();
    if (!s.settingRead) {
        s.settingRead = true;
        if (const char* setting = std::getenv("VELKOR_HOST_STOP")) armStop(s, setting);
    }
    if (s.left == 0 || --s.left != 0) return;
    ::raise(s.signal);
}

void failCall(Call call, uint32_t nth, Outcome outcome, const char* nameEnd, bool persists) {
    static_assert(static_cast<int>(Call::mkdir) == 13, "the kinds above follow Call");
    failures().armed.push_back(Armed{call, nth, outcome, nameEnd != nullptr ? nameEnd : "", persists});
}

void clearFailures() {
    failures().armed.clear();
    failures().settingRead = true;  // a test that clears wants none from the environment either
}

Outcome injectedFailure(Call call, const std::string& name) {
    Failures& f = failures();
    if (!f.settingRead) {
        f.settingRead = true;
        if (const char* setting = std::getenv("VELKOR_HOST_FAIL"))
            for (const std::string& entry : split(setting, ';')) arm(entry);
    }
    for (Armed& a : f.armed) {
        if (a.call != call || a.left == 0 || !endsWith(name, a.nameEnd)) continue;
        if (a.left == 1 && a.persists) return a.outcome;
        if (--a.left == 0) return a.outcome;
    }
    return Outcome::ok;
}

}  // namespace hostfs
