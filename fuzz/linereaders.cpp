// Fuzz target: the two line readers. The first byte picks the reader (and, for the echolist
// reader, read alone and as the scan reads, the BufferedFile's buffer size, so that line ends
// fall across refills); the rest is the file. The lines must be exactly those of a model of
// the reader's rules, and the model's pieces joined with their line ends must give the file
// back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/bufferedfile.h"
#include "files/files.h"
#include "files/textfile.h"
#include "fuzzsupport.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "update/linereader.h"

namespace {

constexpr uint32_t bufferSizes[] = {1, 2, 3, 7, 64, 255, 256, 16384};

std::string joined(const std::vector<fuzz::LinePiece>& pieces) {
    std::string all;
    for (const fuzz::LinePiece& piece : pieces) all += piece.text + piece.end;
    return all;
}

std::vector<std::string> cutLines(const std::vector<fuzz::LinePiece>& pieces) {
    std::vector<std::string> lines;
    for (const fuzz::LinePiece& piece : pieces) lines.push_back(piece.text.substr(0, ShortText::maxLength));
    return lines;
}

void echolistReader(const std::string& bytes, uint32_t bufferSize) {
    const std::vector<fuzz::LinePiece> pieces = fuzz::echolistPieces(bytes);
    FUZZ_CHECK_EQ(bytes, joined(pieces), "echolist pieces joined");
    for (const fuzz::LinePiece& piece : pieces)
        FUZZ_CHECK(piece.text.find_first_of("\r\n") == std::string::npos, "no line end inside a piece");

    fuzz::writeFile("lines.txt", bytes);
    // readLine alone, and the scan's way: each line where it stands while BufferedLines has it
    // in the buffer, through readLine otherwise.
    for (const bool inPlace : {false, true}) {
        BufferedFile* file = mem::create<BufferedFile>("lines.txt", platform::thisBuild().echolistMode, bufferSize);
        FUZZ_CHECK(!file->failed(), "echolist opens");
        BufferedLines buffered(file);
        std::vector<std::string> got;
        ShortText line;
        while (!atEndOfFile(file)) {
            const char* chars = nullptr;
            uint32_t length = 0;
            if (inPlace && buffered.take(chars, length)) {
                got.emplace_back(chars, length);
            } else {
                readLine(file, line);
                got.push_back(fuzz::str(line));
                buffered = BufferedLines(file);
            }
            if (got.size() > bytes.size() + 1) break;  // a reader that never ends shows here
        }
        FUZZ_CHECK_EQ(cutLines(pieces), got,
                      std::string(inPlace ? "in-place " : "") + "echolist lines, buffer of " +
                          std::to_string(bufferSize) + " bytes");
        mem::destroy(file);
    }
}

void settingsReader(const std::string& bytes) {
    size_t stoppedAt = 0;
    const std::vector<fuzz::LinePiece> pieces = fuzz::settingsPieces(bytes, stoppedAt);
    FUZZ_CHECK_EQ(bytes.substr(0, stoppedAt), joined(pieces), "settings pieces joined");

    fuzz::writeFile("lines.cfg", bytes);
    TextFile file{};
    FUZZ_CHECK(openTextForRead(file, "lines.cfg"), "settings file opens");
    std::vector<std::string> got;
    ShortText line;
    while (!textAtEnd(file)) {
        clearIoStatus();
        readTextLine(file, line);
        FUZZ_CHECK(ioStatusOk(), "no I/O error while reading");
        got.push_back(fuzz::str(line));
        if (got.size() > bytes.size() + 1) break;
    }
    FUZZ_CHECK_EQ(cutLines(pieces), got, "settings lines");
    closeText(file);
    FUZZ_CHECK(ioStatusOk(), "close");
    clearIoStatus();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint32_t before = mem::bytesInUse();
    if ((data[0] & 1) == 0)
        echolistReader(bytes, bufferSizes[(data[0] >> 1) & 7]);
    else
        settingsReader(bytes);
    FUZZ_CHECK_EQ(static_cast<long long>(before), static_cast<long long>(mem::bytesInUse()), "heap bytes in use");
    return 0;
}
