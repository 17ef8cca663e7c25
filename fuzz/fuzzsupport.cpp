// Shared pieces of the fuzz targets. Host code.
#include "fuzzsupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "runtime/memory.h"

namespace fuzz {

namespace {

// Empty until setUp fills it. A static inside a function is made on the first call, so it does not
// depend on the order in which files are initialised.
std::string& dir() {
    static std::string path;
    return path;
}

// The error_code form does not report a failed removal by an exception, which must not escape an
// exit handler. The handler is skipped by abort, so after a failed check the directory stays.
void removeWorkDir() {
    std::error_code ignored;
    if (!dir().empty()) std::filesystem::remove_all(dir(), ignored);
}

}  // namespace

void setUp() {
    mem::setPassThrough(true);
    // Silences standard output; fail writes to standard error and stays visible.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
    // An array, because mkdtemp writes the real name over the six X characters.
    char pattern[] = "/tmp/vkfz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("set-up", "a temporary directory", "mkdtemp failed");
    dir() = pattern;
    // Relative names such as "fastecho.cfg" reach the same files as writeFile and readFile only
    // after this change of directory.
    if (chdir(pattern) != 0) fail("set-up", "chdir into " + dir(), "chdir failed");
    // Registered after dir() was first used, so the handler runs before the path string is
    // destroyed.
    std::atexit(removeWorkDir);
}

const std::string& workDir() { return dir(); }

// /tmp/vkfz-ab12cd becomes Z:\tmp\vkfz-ab12cd.
std::string dosWorkDir() {
    std::string dos = "Z:" + dir();
    for (char& c : dos)
        if (c == '/') c = '\\';
    return dos;
}

// Truncating matters, as the same name is written again for the next input and a shorter one would
// keep the old tail.
void writeFile(const std::string& relative, const std::string& bytes) {
    std::ofstream out(dir() + "/" + relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("writing " + relative, "written", "failed");
}

std::string readFile(const std::string& relative) {
    std::ifstream in(dir() + "/" + relative, std::ios::binary);
    if (!in) fail("reading " + relative, "a file", "missing");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void removeFile(const std::string& relative) { std::remove((dir() + "/" + relative).c_str()); }

// The last part takes the rest with any separators in it: "a,b,c" split at "," into at most 2
// gives "a" and "b,c". There is always at least one part, even for empty input.
std::vector<std::string> splitParts(const std::string& input, const std::string& separator, size_t maxParts) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t at = input.find(separator, from);
        if (at == std::string::npos) break;
        parts.push_back(input.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(input.substr(from));
    return parts;
}

// Goes by the length, so zero bytes inside the text are kept.
std::string str(const ShortText& text) { return std::string(text.chars(), text.length()); }

ShortText shortText(const std::string& bytes) {
    return ShortText(bytes.data(), static_cast<uint32_t>(bytes.size() < 255 ? bytes.size() : 255));
}

std::string show(const std::string& bytes) {
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up print as two hex digits. Backslash and quote are escaped
    // too, which keeps a real "\x1A" in the text apart from the byte 0x1A.
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\" (" + std::to_string(bytes.size()) + " bytes)";
}

std::string show(const ShortText& text) { return show(str(text)); }
std::string show(long long value) { return std::to_string(value); }

std::string show(const std::vector<std::string>& lines) {
    std::string out = std::to_string(lines.size()) + " items:";
    for (size_t i = 0; i < lines.size(); ++i) out += "\n  [" + std::to_string(i) + "] " + show(lines[i]);
    return out;
}

// Does not return: abort makes the fuzzer stop and report the current input.
void fail(const std::string& what, const std::string& expected, const std::string& got) {
    std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n  expected: %s\n  got:      %s\n", what.c_str(), expected.c_str(),
                 got.c_str());
    std::abort();
}

// Text and end of the pieces, joined in order, give the input again. An end at the very end of the
// input adds no empty piece.
std::vector<LinePiece> echolistPieces(const std::string& input) {
    std::vector<LinePiece> pieces;
    size_t pos = 0;
    while (pos < input.size()) {
        LinePiece piece;
        while (pos < input.size() && input[pos] != '\r' && input[pos] != '\n') piece.text += input[pos++];
        if (pos < input.size()) {
            const char c = input[pos++];
            piece.end += c;
            if (pos < input.size()) {
                const char d = input[pos];
                // Two different characters make one end, two equal ones make two. "a\r\n\rb" gives
                // "a", an empty line and "b".
                if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) {
                    piece.end += d;
                    ++pos;
                }
            }
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// Text from the first 0x1A on is left out; stoppedAt tells the caller where that was, or the
// input's size if there is none.
std::vector<LinePiece> settingsPieces(const std::string& input, size_t& stoppedAt) {
    stoppedAt = input.find('\x1A');
    if (stoppedAt == std::string::npos) stoppedAt = input.size();
    std::vector<LinePiece> pieces;
    size_t pos = 0;
    while (pos < stoppedAt) {
        LinePiece piece;
        while (pos < stoppedAt && input[pos] != '\r') piece.text += input[pos++];
        if (pos < stoppedAt) {
            piece.end += input[pos++];
            if (pos < stoppedAt && input[pos] == '\n') piece.end += input[pos++];
        }
        pieces.push_back(piece);
    }
    return pieces;
}

}  // namespace fuzz
