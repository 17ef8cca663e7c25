// The session stand-ins: the command line of kernel32 (GetCommandLineA), the command tail of
// the DOS program segment prefix, and the console code page each platform reports, which
// follows the host's locale (UTF-8, else 866). Host code: libc and std allowed.
#include "platform/host/hostsession.h"

#include <cstdlib>
#include <cstring>

#include "platform/dpmi/dos.h"
#include "platform/host/hostfs.h"
#include "platform/os2/doscalls.h"
#include "platform/w32/kernel32.h"

namespace hostsession {
namespace {

std::vector<std::string>& arguments() {
    static std::vector<std::string>* kept = new std::vector<std::string>;  // never destroyed
    return *kept;
}

std::string quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t") == std::string::npos) return word;
    return "\"" + word + "\"";
}

constexpr unsigned oemCodePage = 866;

}  // namespace

void rememberArguments(int argc, char** argv) {
    arguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string argumentText() {
    std::string text;
    for (const std::string& word : arguments()) text += (text.empty() ? "" : " ") + quoted(word);
    return text;
}

bool localeIsUtf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == 0) continue;
        std::string lower(value);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

}  // namespace hostsession

namespace win32 {

LPSTR GetCommandLineA() {
    static std::string* line = nullptr;  // never destroyed: Windows keeps it for the process
    if (line == nullptr) {
        std::string path;
        if (hostfs::programPath(path) != hostfs::Outcome::ok) path.clear();
        const std::string arguments = hostsession::argumentText();
        line = new std::string("\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments));
    }
    return line->data();
}

UINT GetConsoleOutputCP() { return hostsession::localeIsUtf8() ? CP_UTF8 : hostsession::oemCodePage; }

}  // namespace win32

namespace os2 {

APIRET DosQueryCp(ULONG cb, ULONG* arCP, ULONG* pcCP) {
    if (arCP == nullptr || pcCP == nullptr || cb < sizeof(ULONG)) return 87;  // invalid parameter
    arCP[0] = hostsession::localeIsUtf8() ? CP_UTF8 : hostsession::oemCodePage;
    *pcCP = sizeof(ULONG);
    return 0;
}

}  // namespace os2

namespace dos {

const uint8_t* commandTail() {
    static uint8_t* tail = nullptr;  // the 128 bytes from offset 80h of the prefix
    if (tail == nullptr) {
        tail = new uint8_t[128]();
        std::string text = hostsession::argumentText();
        // DOS keeps at most 126 characters and the CR; the command processor puts a blank first.
        if (!text.empty()) text = " " + text;
        if (text.size() > 126) text.resize(126);
        tail[0] = static_cast<uint8_t>(text.size());
        std::memcpy(tail + 1, text.data(), text.size());
        tail[1 + text.size()] = '\r';
    }
    return tail;
}

uint16_t activeCodePage() { return hostsession::localeIsUtf8() ? utf8CodePage : hostsession::oemCodePage; }

}  // namespace dos
