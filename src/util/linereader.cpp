// Echolist line reader over a BufferedFile. No platform code.
#include "util/linereader.h"

namespace {

constexpr uint8_t carriageReturn = 13;
constexpr uint8_t lineFeed = 10;

}  // namespace

void readLine(BufferedFile* file, ShortText& line) {
    if (file == nullptr) return;
    char* out = line.data();
    uint32_t length = 0;
    uint8_t c = 0;
    for (;;) {
        c = file->readByte();
        if (file->status() != 0 || c == carriageReturn || c == lineFeed) break;
        if (length < ShortText::maxLength) out[length++] = static_cast<char>(c);
    }
    line.setLength(length);

    if (file->status() != 0) {
        // End of the file or a read error: the line so far is the last one.
        file->resetStatus();
        file->seek(file->size());
        return;
    }
    const uint8_t d = file->readByte();
    const bool pair = (c == lineFeed && d == carriageReturn) || (c == carriageReturn && d == lineFeed);
    // After the last byte of the file the read of d failed: the status stays set and the
    // move is ignored, so atEndOfFile sees the end. Otherwise d is still in the buffer.
    if (!pair) file->seek(file->position() - 1);
}

bool atEndOfFile(BufferedFile* file) {
    if (file == nullptr) return true;
    if (file->hasBufferedBytes()) return false;  // the scan asks once per line
    return file->position() == file->size();
}
