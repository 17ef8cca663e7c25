// Echolist line reader over a BufferedFile: CR, LF, CR LF and LF CR end a line; a line is cut
// at 255 characters and the rest of it skipped.
#pragma once

#include "runtime/shorttext.h"
#include "util/bufferedfile.h"

void readLine(BufferedFile* file, ShortText& line);
bool atEndOfFile(BufferedFile* file);
