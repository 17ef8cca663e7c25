// TextFile: a buffered text file for reading, writing or appending, CR LF line ends.
// Failures go to the pending I/O status; while it is not 0 every operation does nothing.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "runtime/shorttext.h"

struct TextFile {
    enum class Mode : uint8_t { closed, reading, writing };
    static constexpr uint32_t bufferSize = 128;

    Mode mode = Mode::closed;
    platform::FileHandle handle = 0;
    uint32_t position = 0;  // reading: next byte of the buffer; writing: bytes waiting in it
    uint32_t filled = 0;    // reading: bytes in the buffer
    bool appends = false;   // writing: every write goes to the end of the file as it is then
    bool atEnd = false;     // reading: the file has no more bytes to fill with
    uint32_t unread = 0;    // reading: bytes of the file as it stood when opened, not yet in the buffer
    char buffer[bufferSize];
};

// Reads the file as it stood when opened: no further than its size then, so that a device or
// a file that grows while it is read still ends. A size that cannot be read gives no bytes.
bool openTextForRead(TextFile& file, const ShortText& name);
bool openTextForWrite(TextFile& file, const ShortText& name);
// Opens an existing file, a Ctrl-Z near its end cut off with what follows it, to write at its
// end as it is at each write: lines that other programs add meanwhile are kept, before ours.
bool openTextForAppend(TextFile& file, const ShortText& name);
// Makes the file by exclusive creation and opens it as openTextForAppend does. False when the
// name exists, so a file that could not be opened is never emptied.
bool createTextForAppend(TextFile& file, const ShortText& name);

void writeText(TextFile& file, const ShortText& text);
void writeLineEnd(TextFile& file);
void flushText(TextFile& file);
// writeText, writeLineEnd and flushText in one: what was waiting, the text and its line end go
// to the file in one write, also when together they are longer than the buffer.
void writeLineAndFlush(TextFile& file, const ShortText& text);
void closeText(TextFile& file);

// Line rules of settings files: CR or CR LF ends a line, a lone LF is a character, Ctrl-Z ends
// the file; a line is cut at 255 characters and the rest of it skipped.
void readTextLine(TextFile& file, ShortText& line);
bool textAtEnd(TextFile& file);
