// Echolist line reader over a BufferedFile. No platform code.
#include "util/linereader.h"

namespace {

constexpr uint8_t carriageReturn = 13;
constexpr uint8_t lineFeed = 10;

// Index of the first CR or LF among the bytes, count when there is none. Eight bytes at a
// time are passed over while none of them is below 14: a byte below n sets its high bit in
// (word - n * ones) & ~word. From the first word with such a byte (a line end, or a tab
// now and then) the bytes are looked at one by one.
uint32_t lineEndIn(const char* bytes, uint32_t count) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highBits = ones * 0x80;
    constexpr uint64_t belowFourteen = ones * (carriageReturn + 1);
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        uint64_t word;
        __builtin_memcpy(&word, bytes + i, 8);
        if ((word - belowFourteen) & ~word & highBits) break;
    }
    while (i < count && bytes[i] != carriageReturn && bytes[i] != lineFeed) ++i;
    return i;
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
            if (file->status() != 0 || c == carriageReturn || c == lineFeed) break;
            if (length < ShortText::maxLength) out[length++] = static_cast<char>(c);
            continue;
        }
        const uint32_t n = lineEndIn(bytes, count);
        const uint32_t room = ShortText::maxLength - length;
        const uint32_t kept = n < room ? n : room;  // behind 255 characters the line is dropped
        __builtin_memcpy(out + length, bytes, kept);
        length += kept;
        if (n < count) {
            c = static_cast<uint8_t>(bytes[n]);
            file->skipBuffered(n + 1);
            break;
        }
        file->skipBuffered(n);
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
