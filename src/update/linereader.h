// Echolist line reader over a BufferedFile: CR, LF, CR LF and LF CR end a line; a line is cut
// at 255 characters and the rest of it skipped. A read error ends the line and is kept in the
// file's failure, with the platform's status in error(); the end of the file is not an error.
#pragma once

#include "files/bufferedfile.h"
#include "text/bytesearch.h"
#include "runtime/shorttext.h"

void readLine(BufferedFile* file, ShortText& line);

// The lines of one fill of file's buffer, each where it stands, their ends found 64 bytes a
// step where the processor has SSE2: the marks of one step's CR and LF bytes serve the lines
// behind the first one too. Good from the reader's position at construction until the next
// refill of the buffer; file is not null. Inline, for the scan's loop over a million lines;
// the steps are written out (see bytesearch.cpp).
class BufferedLines {
public:
    static constexpr uint32_t lineStep = 64;

    explicit BufferedLines(BufferedFile* file) : file_(file) {
        uint32_t count = 0;
        step_ = file->bufferedBytes(count);
        limit_ = step_ + count;
#if defined(__SSE2__)
        if (count > 0) marks_ = lineEndMarks(step_, limit_);
#endif
    }

    // The next line as readLine gives it: true when the line and its line end are all in the
    // buffer, with chars good until the next refill; false, with nothing read, when readLine
    // has to take it.
    bool take(const char*& chars, uint32_t& length) {
        uint32_t count = 0;
        const char* bytes = file_->bufferedBytes(count);
#if defined(__SSE2__)
        // The marks of the bytes before the reader's position are passed; a line end pair
        // can end at the first byte of the next step.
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
        const uint32_t n = findEitherByte(bytes, count, '\r', '\n');
#endif
        // The byte after the line end must be there too, to tell a pair from a single one.
        if (n + 1 >= count) return false;
        const char c = bytes[n], d = bytes[n + 1];
        file_->skipBuffered(c != d && (d == '\r' || d == '\n') ? n + 2 : n + 1);
        chars = bytes;
        length = n < ShortText::maxLength ? n : ShortText::maxLength;
        return true;
    }

    // Behind the buffer's last byte: the bytes of the lines taken may be read up to here.
    const char* limit() const { return limit_; }

private:
#if defined(__SSE2__)
    using Chars16 = char __attribute__((vector_size(16)));

    // The marks of the CR and LF bytes among the 64 from at, a bit for each; those from limit
    // on are none.
    static uint64_t lineEndMarks(const char* at, const char* limit) {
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
        const uint64_t ma = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((a == '\r') | (a == '\n')));
        const uint64_t mb = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((b == '\r') | (b == '\n')));
        const uint64_t mc = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((c == '\r') | (c == '\n')));
        const uint64_t md = static_cast<uint32_t>(__builtin_ia32_pmovmskb128((d == '\r') | (d == '\n')));
        return ma | mb << 16 | mc << 32 | md << 48;
    }
#endif

    BufferedFile* file_;
    const char* limit_ = nullptr;  // behind the buffer's last byte
    const char* step_ = nullptr;   // the lineStep bytes whose marks are kept
    uint64_t marks_ = 0;           // a bit for each CR and LF of the step not yet passed
};

inline bool atEndOfFile(BufferedFile* file) {
    if (file == nullptr) return true;
    if (file->hasBufferedBytes()) return false;  // the scan asks once per line
    return file->position() == file->size();
}
