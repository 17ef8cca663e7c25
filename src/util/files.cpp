// Path functions, existence tests, directories, deletion, the reserve copy and the pending I/O
// status. No platform code: every call goes through platform.h, every name through platformName.
#include "util/files.h"

#include "platform/platform.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "util/text.h"

namespace {

constinit int32_t pendingIoStatus = 0;

constexpr char backslash = '\\';

// Large enough for any expansion the platforms give; the result is cut at 255 afterwards.
constexpr size_t expansionBufferSize = 1024;

// Asked for when the heap reports no free block at all: a zero-sized buffer would copy nothing
// and still report a complete copy.
constexpr uint32_t fallbackCopyBuffer = 4096;

bool isDotOrDotDot(const ShortText& component) {
    return component == ShortText(".") || component == ShortText("..");
}

// The characters behind the last "\" or ":".
ShortText lastComponent(const ShortText& path) {
    return path.slice(directoryOf(path).length(), ShortText::maxLength);
}

void upcaseAsciiLetters(ShortText& text) {
    char* c = text.data();
    for (uint32_t i = 0; i < text.length(); ++i)
        if (c[i] >= 'a' && c[i] <= 'z') c[i] = static_cast<char>(c[i] - 'a' + 'A');
}

void closeHandle(platform::FileHandle handle) { setIoStatus(platform::closeFile(handle)); }

}  // namespace

constinit int32_t LastFileError = 0;
constinit ShortText ProgramDir;

int32_t ioStatus() { return pendingIoStatus; }

void setIoStatus(int32_t status) {
    if (pendingIoStatus == 0) pendingIoStatus = status;
}

void clearIoStatus() { pendingIoStatus = 0; }

bool ioStatusOk() { return pendingIoStatus == 0; }

const char* platformName(const ShortText& name, ShortText& holder, bool isDirectory,
                         const platform::BuildValues& build) {
    holder = name;
    holder.truncate(isDirectory ? build.longestDirectoryName : build.longestFileName);
    return holder.cstr();
}

const char* platformName(const ShortText& name, ShortText& holder, bool isDirectory) {
    return platformName(name, holder, isDirectory, platform::thisBuild());
}

ShortText addTrailingBackslash(const ShortText& path) {
    if (!path.empty() && path[path.length() - 1] == backslash) return path;
    ShortText result = path;
    result += backslash;  // a full text stays as it is
    return result;
}

ShortText directoryOf(const ShortText& path) {
    for (uint32_t i = path.length(); i > 0; --i) {
        const char c = path[i - 1];
        if (c == backslash || c == ':') return path.slice(0, i);
    }
    return ShortText();
}

ShortText pathBeside(const ShortText& referencePath, const ShortText& fileName) {
    return directoryOf(referencePath) + fileName;
}

ShortText programDirectory() {
    char path[expansionBufferSize];
    path[0] = 0;
    platform::programPath(path, sizeof path);
    path[sizeof path - 1] = 0;
    return directoryOf(textFromZeroTerminated(path));
}

ShortText fullPath(const ShortText& path) {
    char expanded[expansionBufferSize];
    if (path.empty()) {
        if (!platform::currentDirectory(expanded, sizeof expanded)) return ShortText();
        expanded[sizeof expanded - 1] = 0;
        ShortText result = textFromZeroTerminated(expanded);
        if (platform::thisBuild().upcasesFullPath) upcaseAsciiLetters(result);
        return result;
    }
    // Expansion works on the text and the current directory, so the name cut does not apply.
    if (!platform::fullPath(path.cstr(), expanded, sizeof expanded)) return path;
    expanded[sizeof expanded - 1] = 0;
    ShortText result = textFromZeroTerminated(expanded);
    if (platform::thisBuild().upcasesFullPath) upcaseAsciiLetters(result);
    // The platforms drop a trailing dot of a name ("b." is "b"); it is given back so that the
    // name stays as written. "." and ".." as the last component are directory steps, not names.
    const ShortText last = lastComponent(path);
    if (last.length() > 0 && last[last.length() - 1] == '.' && !isDotOrDotDot(last) &&
        (result.empty() || result[result.length() - 1] != '.'))
        result += '.';
    return result;
}

uint32_t fileAttributes(const ShortText& name) {
    ShortText holder;
    uint32_t attributes = 0;
    LastFileError = platform::fileAttributes(platformName(name, holder), attributes);
    return LastFileError == 0 ? attributes : 0;
}

void setFileAttributes(const ShortText& name, uint32_t attributes) {
    ShortText holder;
    LastFileError = platform::setFileAttributes(platformName(name, holder), attributes);
}

bool fileExists(const ShortText& name) {
    const uint32_t attributes = fileAttributes(name);
    // Access denied: the name is there, only its attributes cannot be read.
    if (LastFileError != 0 && LastFileError != 5) return false;
    return (attributes & (attrDirectory | attrVolume)) == 0;
}

bool directoryExists(const ShortText& path) {
    const ShortText pattern = addTrailingBackslash(path) + ShortText("*.*");
    ShortText holder;
    LastFileError = platform::findFirstEntry(platformName(pattern, holder), platform::thisBuild().searchMask);
    return LastFileError == 0;
}

void makeDirectoryPath(const ShortText& path) {
    const ShortText p = addTrailingBackslash(path);
    if (directoryExists(p)) return;
    uint32_t start = 0;
    for (uint32_t i = 0; i < p.length(); ++i) {
        if (p[i] == ':') {
            start = i;
            break;
        }
    }
    for (uint32_t i = start; i < p.length(); ++i) {
        if (p[i] != backslash) continue;
        ShortText holder;
        setIoStatus(platform::createDirectory(platformName(p.slice(0, i), holder, true)));
    }
    clearIoStatus();
}

bool deleteFile(const ShortText& name) {
    clearIoStatus();
    ShortText holder;
    setIoStatus(platform::deleteFile(platformName(name, holder)));
    const bool ok = ioStatusOk();
    clearIoStatus();
    return ok;
}

bool createEmptyFile(const ShortText& name) {
    clearIoStatus();
    ShortText holder;
    platform::FileHandle handle = 0;
    const uint16_t modeWord = platform::createAction | platform::thisBuild().createMode;
    setIoStatus(platform::openFile(platformName(name, holder), modeWord, handle));
    const bool ok = ioStatusOk();
    if (ok) closeHandle(handle);
    clearIoStatus();
    return ok;
}

uint32_t copyBufferSize() { return copyBufferSize(platform::thisBuild()); }

uint32_t copyBufferSize(const platform::BuildValues& build) {
    const uint32_t largest = mem::largestFreeBlock();
    const uint32_t limit = build.copyBufferLimit;
    return largest < limit ? largest : limit;
}

namespace {

struct CopyBuffer {
    void* block;
    uint32_t size;
};

// Taken before anything is touched: when the heap cannot give it, the run ends with run-time
// error 203, and the source's attributes and an earlier destination must still be as they were.
CopyBuffer allocateCopyBuffer(const platform::BuildValues& build) {
    uint32_t size = copyBufferSize(build);
    if (size == 0) size = fallbackCopyBuffer;
    return CopyBuffer{mem::allocate(size), size};
}

bool failCopy(const CopyBuffer& buffer) {
    mem::release(buffer.block);
    clearIoStatus();
    return false;
}

}  // namespace

bool copyFile(const ShortText& source, const ShortText& destination) {
    return copyFile(source, destination, platform::thisBuild());
}

bool copyFile(const ShortText& source, const ShortText& destination, const platform::BuildValues& build) {
    clearIoStatus();
    if (upcaseText(source) == upcaseText(destination)) return false;
    const CopyBuffer buffer = allocateCopyBuffer(build);

    const uint32_t attributes = fileAttributes(source);
    setFileAttributes(source, attrArchive);

    ShortText sourceHolder;
    const char* sourceName = platformName(source, sourceHolder, false, build);
    platform::FileHandle in = 0;
    setIoStatus(platform::openFile(sourceName, platform::openAction | build.copySourceMode, in));
    if (!ioStatusOk()) {
        setFileAttributes(source, attributes);
        return failCopy(buffer);
    }

    uint32_t stamp = 0;
    LastFileError = platform::fileTime(in, stamp);

    ShortText destinationHolder;
    const char* destinationName = platformName(destination, destinationHolder, false, build);
    platform::FileHandle out = 0;
    setIoStatus(platform::openFile(destinationName, platform::createAction | build.createMode, out));
    if (!ioStatusOk()) {
        closeHandle(in);
        setFileAttributes(source, attributes);
        return failCopy(buffer);
    }

    for (;;) {
        uint32_t got = 0;
        const platform::Status readStatus = platform::readFile(in, buffer.block, buffer.size, got);
        setIoStatus(readStatus);
        uint32_t written = 0;
        platform::Status writeStatus = 0;
        if (readStatus == 0 && got > 0) {
            writeStatus = platform::writeFile(out, buffer.block, got, written);
            setIoStatus(writeStatus);
        }
        if (readStatus != 0 || writeStatus != 0 || written != got) {
            closeHandle(out);
            closeHandle(in);
            setFileAttributes(source, attributes);
            platform::deleteFile(destinationName);
            return failCopy(buffer);
        }
        if (got == 0) break;
    }

    LastFileError = platform::setFileTime(out, stamp);
    closeHandle(out);
    closeHandle(in);
    setFileAttributes(source, attributes);
    setFileAttributes(destination, attributes);
    mem::release(buffer.block);
    clearIoStatus();
    return true;
}
