// Echolist line reader over a BufferedFile. No platform code.
#include "util/linereader.h"

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte scan takes the lowest byte first");

constexpr uint8_t carriageReturn = 13;
constexpr uint8_t lineFeed = 10;

bool isLineEnd(char c) { return c == carriageReturn || c == lineFeed; }

#if defined(__SSE2__)
using Bytes16 = char __attribute__((vector_size(16)));

// Sixteen bytes a step where the processor compares them side by side; false when the bytes
// from i on hold no CR or LF in whole steps, with i left behind the last whole step.
bool lineEndInSteps(const char* bytes, uint32_t count, uint32_t& i) {
    const Bytes16 cr = Bytes16{} + static_cast<char>(carriageReturn);
    const Bytes16 lf = Bytes16{} + static_cast<char>(lineFeed);
    for (; count - i >= 16; i += 16) {
        Bytes16 chunk;
        __builtin_memcpy(&chunk, bytes + i, 16);
        const int ends = __builtin_ia32_pmovmskb128((chunk == cr) | (chunk == lf));
        if (ends != 0) {
            i += static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(ends)));
            return true;
        }
    }
    return false;
}
#else
bool lineEndInSteps(const char*, uint32_t, uint32_t&) { return false; }
#endif

// Index of the first CR or LF among the bytes, count when there is none. Behind the wide
// steps, eight bytes a step: every byte below 14 sets its high bit in (word - 14 * ones) &
// ~word, and a byte of 14 or more only when a borrow from below reaches it, so the marked
// bytes are looked at lowest first and only a real CR or LF ends the search.
uint32_t lineEndIn(const char* bytes, uint32_t count) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highBits = ones * 0x80;
    constexpr uint64_t belowFourteen = ones * (carriageReturn + 1);
    uint32_t i = 0;
    if (lineEndInSteps(bytes, count, i)) return i;
    for (; count - i >= 8; i += 8) {
        uint64_t word;
        __builtin_memcpy(&word, bytes + i, 8);
        for (uint64_t marks = (word - belowFourteen) & ~word & highBits; marks != 0; marks &= marks - 1) {
            const uint32_t k = i + static_cast<uint32_t>(__builtin_ctzll(marks)) / 8;
            if (isLineEnd(bytes[k])) return k;
        }
    }
    while (i < count && !isLineEnd(bytes[i])) ++i;
    return i;
}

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
            if (file->status() != 0 || isLineEnd(static_cast<char>(c))) break;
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

    if (file->status() != 0) {
        // End of the file or a read error: the line so far is the last one.
        file->resetStatus();
        file->seek(file->size());
        return;
    }
    const uint8_t d = file->readByte();
    // After the last byte of the file the read of d failed: the status stays set and the
    // move is ignored, so atEndOfFile sees the end. Otherwise d is still in the buffer.
    if (!isPair(c, d)) file->seek(file->position() - 1);
}

bool atEndOfFile(BufferedFile* file) {
    if (file == nullptr) return true;
    if (file->hasBufferedBytes()) return false;  // the scan asks once per line
    return file->position() == file->size();
}
