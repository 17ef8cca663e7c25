// Echolist line reader over a BufferedFile. No platform code.
#include "update/linereader.h"

#include "text/bytesearch.h"

namespace {

constexpr uint8_t carriageReturn = 13;
constexpr uint8_t lineFeed = 10;
constexpr uint32_t lineStep = BufferedLines::lineStep;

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
            if (file->status() != 0 || isLineEnd(static_cast<char>(c))) break;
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

    if (file->status() != 0) {
        // The line so far is the last one. At the end of the file (no platform code) the
        // reader stands at the end with the status clear; a read error stays set, so that
        // the caller can tell it from the end, and atEndOfFile sees the end.
        if (file->errorInfo() != 0) return;
        file->resetStatus();
        file->seek(file->size());
        return;
    }
    const uint8_t d = file->readByte();
    // After the last byte of the file the read of d failed: the status stays set and the
    // move is ignored, so atEndOfFile sees the end. Otherwise d is still in the buffer.
    if (!isPair(c, d)) file->seek(file->position() - 1);
}

#if defined(__SSE2__)
namespace {

using Chars16 = char __attribute__((vector_size(16)));

// The marks of the CR and LF bytes among the 64 from at, a bit for each; those from limit on
// are none. The four steps of sixteen are written out (see bytesearch.cpp).
uint64_t lineEndMarks(const char* at, const char* limit) {
    char bytes[lineStep];
    const char* from = at;
    if (at + lineStep > limit) {
        __builtin_memset(bytes, 0, lineStep);
        __builtin_memcpy(bytes, at, static_cast<uint32_t>(limit - at));
        from = bytes;
    }
    Chars16 a, b, c, d;
    __builtin_memcpy(&a, from, 16);
    __builtin_memcpy(&b, from + 16, 16);
    __builtin_memcpy(&c, from + 32, 16);
    __builtin_memcpy(&d, from + 48, 16);
    const uint64_t ma = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((a == carriageReturn) | (a == lineFeed)));
    const uint64_t mb = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((b == carriageReturn) | (b == lineFeed)));
    const uint64_t mc = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((c == carriageReturn) | (c == lineFeed)));
    const uint64_t md = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((d == carriageReturn) | (d == lineFeed)));
    return ma | mb << 16 | mc << 32 | md << 48;
}

}  // namespace
#endif

BufferedLines::BufferedLines(BufferedFile* file) : file_(file) {
    uint32_t count = 0;
    step_ = file->bufferedBytes(count);
    limit_ = step_ + count;
#if defined(__SSE2__)
    if (count > 0) marks_ = lineEndMarks(step_, limit_);
#endif
}

bool BufferedLines::take(const char*& chars, uint32_t& length) {
    uint32_t count = 0;
    const char* bytes = file_->bufferedBytes(count);
#if defined(__SSE2__)
    // The marks of the bytes before the reader's position are passed; a line end pair can
    // end at the first byte of the next step.
    const uint32_t passed = static_cast<uint32_t>(bytes - step_);
    if (passed >= lineStep) {
        step_ = bytes;
        marks_ = bytes < limit_ ? lineEndMarks(step_, limit_) : 0;
    } else {
        marks_ &= ~uint64_t{0} << passed;
    }
    while (marks_ == 0) {
        step_ += lineStep;
        if (step_ >= limit_) {
            step_ = limit_;
            return false;
        }
        marks_ = lineEndMarks(step_, limit_);
    }
    const uint32_t n = static_cast<uint32_t>(step_ - bytes) + static_cast<uint32_t>(__builtin_ctzll(marks_));
#else
    const uint32_t n = findEitherByte(bytes, count, carriageReturn, lineFeed);
#endif
    // The byte after the line end must be there too, to tell a pair from a single one.
    if (n + 1 >= count) return false;
    file_->skipBuffered(isPair(static_cast<uint8_t>(bytes[n]), static_cast<uint8_t>(bytes[n + 1])) ? n + 2 : n + 1);
    chars = bytes;
    length = n < ShortText::maxLength ? n : ShortText::maxLength;
    return true;
}
