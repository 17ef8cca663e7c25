// Echolist line reader over a BufferedFile: CR, LF, CR LF and LF CR end a line; a line is cut
// at 255 characters and the rest of it skipped.
#pragma once

#include "runtime/shorttext.h"
#include "util/bufferedfile.h"

void readLine(BufferedFile* file, ShortText& line);

inline bool atEndOfFile(BufferedFile* file) {
    if (file == nullptr) return true;
    if (file->hasBufferedBytes()) return false;  // the scan asks once per line
    return file->position() == file->size();
}
