// Echolist line reader over a BufferedFile: CR, LF, CR LF and LF CR end a line; a line is cut
// at 255 characters and the rest of it skipped. A read error ends the line and is kept in the
// file's status, with the platform's code in errorInfo(); the end of the file is not an error.
#pragma once

#include "files/bufferedfile.h"
#include "runtime/shorttext.h"

void readLine(BufferedFile* file, ShortText& line);

// The lines of one fill of file's buffer, each where it stands, their ends found 64 bytes a
// step where the processor has SSE2: the marks of one step's CR and LF bytes serve the lines
// behind the first one too. Good from the reader's position at construction until the next
// refill of the buffer; file is not null.
class BufferedLines {
public:
    static constexpr uint32_t lineStep = 64;
    explicit BufferedLines(BufferedFile* file);
    // The next line as readLine gives it: true when the line and its line end are all in the
    // buffer, with chars good until the next refill; false, with nothing read, when readLine
    // has to take it.
    bool take(const char*& chars, uint32_t& length);

private:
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
