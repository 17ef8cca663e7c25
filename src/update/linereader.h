// Echolist line reader over a BufferedFile: CR, LF, CR LF and LF CR end a line; a line is cut
// at 255 characters and the rest of it skipped. A read error ends the line and is kept in the
// file's failure, with the platform's status in error(); the end of the file is not an error.
#pragma once

#include "files/bufferedfile.h"
#include "runtime/shorttext.h"

void readLine(BufferedFile* file, ShortText& line);

// The next line of file (not null) as readLine gives it, where it stands in the buffer: true
// when the line and its line end are all there, with chars good until the next refill; false,
// with nothing read, when readLine has to take it.
bool takeBufferedLine(BufferedFile* file, const char*& chars, uint32_t& length);

inline bool atEndOfFile(BufferedFile* file) {
    if (file == nullptr) return true;
    if (file->hasBufferedBytes()) return false;  // the scan asks once per line
    return file->position() == file->size();
}
