// TextFile: opening, buffered writing, closing, and reading with the settings-file line rules.
// No platform code: every call goes through platform.h. Failures go to the pending I/O status.
#include "files/textfile.h"

#include "files/files.h"
#include "platform/variants.h"

namespace {

constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;
constexpr char ctrlZ = 26;

constexpr platform::Status fileNotOpen = ioError(103);
constexpr platform::Status fileNotOpenForInput = ioError(104);
constexpr platform::Status fileNotOpenForOutput = ioError(105);
// A write that the platform took only in part, without a code of its own.
constexpr platform::Status diskWriteError = ioError(101);

bool usableFor(TextFile& file, TextFile::Mode mode) {
    if (!ioStatusOk()) return false;
    if (file.mode == mode) return true;
    if (file.mode == TextFile::Mode::closed)
        setIoStatus(fileNotOpen);
    else
        setIoStatus(mode == TextFile::Mode::reading ? fileNotOpenForInput : fileNotOpenForOutput);
    return false;
}

void startIn(TextFile& file, TextFile::Mode mode, platform::FileHandle handle) {
    file.mode = mode;
    file.handle = handle;
    file.position = 0;
    file.filled = 0;
    file.appends = false;
    file.atEnd = false;
    file.unread = 0;
}

// The shared part of the three opens: the result is the open's own, and nothing stays pending.
bool openIn(TextFile& file, const char* name, uint16_t modeWord, TextFile::Mode mode) {
    clearIoStatus();
    file.mode = TextFile::Mode::closed;
    platform::FileHandle handle = 0;
    setIoStatus(platform::openFile(name, modeWord, handle));
    if (ioStatusOk()) startIn(file, mode, handle);
    const bool ok = ioStatusOk();
    clearIoStatus();
    return ok;
}

// One write of the file's kind: in place, or at the end of an appended file.
void writeBytes(TextFile& file, const char* bytes, uint32_t count) {
    uint32_t done = 0;
    const platform::Status status = file.appends ? platform::appendFile(file.handle, bytes, count, done)
                                                 : platform::writeFile(file.handle, bytes, count, done);
    setIoStatus(status);
    if (status.ok() && done != count) setIoStatus(diskWriteError);
}

void writeOut(TextFile& file) {
    if (file.position == 0) return;
    writeBytes(file, file.buffer, file.position);
    file.position = 0;
}

// Makes the next byte available; false at the end of the file or after a read error.
bool haveByte(TextFile& file) {
    if (file.position < file.filled) return true;
    if (file.atEnd || !ioStatusOk()) return false;
    const uint32_t wanted = file.unread < TextFile::bufferSize ? file.unread : TextFile::bufferSize;
    uint32_t done = 0;
    const platform::Status status =
        wanted == 0 ? platform::Status{} : platform::readFile(file.handle, file.buffer, wanted, done);
    setIoStatus(status);
    file.position = 0;
    file.filled = status.ok() ? done : 0;
    file.unread -= file.filled;
    if (file.filled == 0) file.atEnd = true;
    return file.filled > 0;
}

// The Ctrl-Z that ends a DOS text file: the first one among the last bufferSize bytes is cut
// off with everything behind it. The appending handle reads but cannot cut the file (in
// velkor-w32), so the cut, when there is one, goes through an open of its own.
platform::Status cutAtCtrlZ(TextFile& file, const char* name) {
    uint32_t size = 0;
    platform::Status status = platform::fileSize(file.handle, size);
    if (status.failed()) return status;
    const uint32_t start = size > TextFile::bufferSize ? size - TextFile::bufferSize : 0;
    status = platform::seekFile(file.handle, start);
    if (status.failed()) return status;
    uint32_t got = 0;
    status = platform::readFile(file.handle, file.buffer, size - start, got);
    if (status.failed()) return status;
    uint32_t at = 0;
    while (at < got && file.buffer[at] != ctrlZ) ++at;
    if (at == got) return platform::Status{};
    platform::FileHandle cutting = 0;
    status = platform::openFile(name, platform::openAction | platform::thisBuild().textAppendMode, cutting);
    if (status.failed()) return status;
    status = platform::seekFile(cutting, start + at);
    if (status.ok()) status = platform::truncateFile(cutting);
    const platform::Status closed = platform::closeFile(cutting);
    return status.failed() ? status : closed;
}

}  // namespace

bool openTextForRead(TextFile& file, const ShortText& name) {
    ShortText holder;
    const uint16_t modeWord = platform::openAction | platform::thisBuild().textReadMode;
    if (!openIn(file, platformName(name, holder), modeWord, TextFile::Mode::reading)) return false;
    uint32_t size = 0;
    if (platform::fileSize(file.handle, size).ok()) file.unread = size;
    return true;
}

bool openTextForWrite(TextFile& file, const ShortText& name) {
    ShortText holder;
    const uint16_t modeWord = platform::createAction | platform::thisBuild().createMode;
    return openIn(file, platformName(name, holder), modeWord, TextFile::Mode::writing);
}

bool openTextForAppend(TextFile& file, const ShortText& name) {
    ShortText holder;
    const char* platformForm = platformName(name, holder);
    const uint16_t modeWord = platform::appendAction | platform::thisBuild().textAppendMode;
    if (!openIn(file, platformForm, modeWord, TextFile::Mode::writing)) return false;
    file.appends = true;
    if (cutAtCtrlZ(file, platformForm).ok()) return true;
    // An open that cannot cut the file where it must is a failed open: the file is left closed.
    platform::closeFile(file.handle);
    file.mode = TextFile::Mode::closed;
    return false;
}

bool createTextForAppend(TextFile& file, const ShortText& name) {
    clearIoStatus();
    file.mode = TextFile::Mode::closed;
    ShortText holder;
    platform::FileHandle made = 0;
    const uint16_t modeWord = platform::createNewAction | platform::thisBuild().createMode;
    if (platform::openFile(platformName(name, holder), modeWord, made).failed()) return false;
    // Written through an appending handle like any other log, so that lines another program
    // adds to the new file are kept as well.
    platform::closeFile(made);
    return openTextForAppend(file, name);
}

void writeText(TextFile& file, const ShortText& text) {
    if (!usableFor(file, TextFile::Mode::writing)) return;
    const char* chars = text.chars();
    uint32_t left = text.length();
    while (left > 0 && ioStatusOk()) {
        if (file.position == TextFile::bufferSize) writeOut(file);
        uint32_t n = TextFile::bufferSize - file.position;
        if (n > left) n = left;
        __builtin_memcpy(file.buffer + file.position, chars, n);
        file.position += n;
        chars += n;
        left -= n;
    }
    if (file.position == TextFile::bufferSize && ioStatusOk()) writeOut(file);
}

void writeLineEnd(TextFile& file) {
    const char lineEnd[2] = {carriageReturn, lineFeed};
    writeText(file, ShortText(lineEnd, 2));
}

void flushText(TextFile& file) {
    if (!usableFor(file, TextFile::Mode::writing)) return;
    writeOut(file);
}

void writeLineAndFlush(TextFile& file, const ShortText& text) {
    if (!usableFor(file, TextFile::Mode::writing)) return;
    const uint32_t n = text.length();
    if (file.position + n + 2 <= TextFile::bufferSize) {
        __builtin_memcpy(file.buffer + file.position, text.chars(), n);
        file.buffer[file.position + n] = carriageReturn;
        file.buffer[file.position + n + 1] = lineFeed;
        file.position += n + 2;
        writeOut(file);
        return;
    }
    char line[TextFile::bufferSize + ShortText::maxLength + 2];
    const uint32_t waiting = file.position;
    __builtin_memcpy(line, file.buffer, waiting);
    __builtin_memcpy(line + waiting, text.chars(), n);
    line[waiting + n] = carriageReturn;
    line[waiting + n + 1] = lineFeed;
    file.position = 0;
    writeBytes(file, line, waiting + n + 2);
}

void closeText(TextFile& file) {
    if (!ioStatusOk()) return;
    if (file.mode == TextFile::Mode::closed) {
        setIoStatus(fileNotOpen);
        return;
    }
    if (file.mode == TextFile::Mode::writing) writeOut(file);
    // Closed even when the last output failed; the first failure stays pending.
    setIoStatus(platform::closeFile(file.handle));
    file.mode = TextFile::Mode::closed;
}

void readTextLine(TextFile& file, ShortText& line) {
    line = ShortText();
    if (!usableFor(file, TextFile::Mode::reading)) return;
    char* out = line.data();
    uint32_t length = 0;
    while (length < ShortText::maxLength && haveByte(file)) {
        const char c = file.buffer[file.position];
        if (c == carriageReturn || c == ctrlZ) break;
        out[length++] = c;
        ++file.position;
    }
    line.setLength(length);
    // The rest of an over-long line, then its line end.
    while (haveByte(file)) {
        const char c = file.buffer[file.position];
        if (c == ctrlZ) return;
        ++file.position;
        if (c == carriageReturn) {
            if (haveByte(file) && file.buffer[file.position] == lineFeed) ++file.position;
            return;
        }
    }
}

bool textAtEnd(TextFile& file) {
    if (!usableFor(file, TextFile::Mode::reading)) return true;
    if (!haveByte(file)) return true;
    return file.buffer[file.position] == ctrlZ;
}
