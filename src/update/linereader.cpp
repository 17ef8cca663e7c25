// Echolist line reader over a BufferedFile. No platform code.
#include "update/linereader.h"

#include "text/bytesearch.h"

namespace {

constexpr uint8_t carriageReturn = 13;
constexpr uint8_t lineFeed = 10;

bool isLineEnd(char c) { return c == carriageReturn || c == lineFeed; }

bool isPair(uint8_t c, uint8_t d) {
    return (c == lineFeed && d == carriageReturn) || (c == carriageReturn && d == lineFeed);
}

}  // namespace

void readLine(BufferedFile* file, ShortText& line) {
    if (file == nullptr) return;
    char* out = line.data();
    uint32_t length = 0;
    uint8_t c = 0;
    for (;;) {
        uint32_t count = 0;
        const char* bytes = file->bufferedBytes(count);
        if (count == 0) {
            // The buffer is used up: the next byte comes with a refill, or is the end.
            c = file->readByte();
            if (file->failed() || isLineEnd(static_cast<char>(c))) break;
            if (length < ShortText::maxLength) out[length++] = static_cast<char>(c);
            continue;
        }
        const uint32_t n = findEitherByte(bytes, count, carriageReturn, lineFeed);
        const uint32_t room = ShortText::maxLength - length;
        const uint32_t kept = n < room ? n : room;  // behind 255 characters the line is dropped
        __builtin_memcpy(out + length, bytes, kept);
        length += kept;
        if (n < count) {
            c = static_cast<uint8_t>(bytes[n]);
            // The byte after the line end is mostly in the buffer too: a pair is taken whole.
            if (n + 1 < count) {
                file->skipBuffered(isPair(c, static_cast<uint8_t>(bytes[n + 1])) ? n + 2 : n + 1);
                line.setLength(length);
                return;
            }
            file->skipBuffered(n + 1);
            break;
        }
        file->skipBuffered(n);
    }
    line.setLength(length);

    if (file->failed()) {
        // The line so far is the last one. At the end of the file (no platform failure) the
        // reader stands at the end with the failure cleared; a read error stays, so that the
        // caller can tell it from the end, and atEndOfFile sees the end.
        if (file->error().failed()) return;
        file->resetStatus();
        file->seek(file->size());
        return;
    }
    const uint8_t d = file->readByte();
    // After the last byte of the file the read of d failed: the status stays set and the
    // move is ignored, so atEndOfFile sees the end. Otherwise d is still in the buffer.
    if (!isPair(c, d)) file->seek(file->position() - 1);
}
