// Path functions, existence tests, directories, deletion, the reserve copy and the pending I/O
// status. No platform code: every call goes through platform.h, every name through platformName.
#include "files/files.h"

#include "platform/pathexpansion.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "text/text.h"

namespace {

constinit platform::Status pendingIoStatus{};

constexpr char backslash = '\\';

using pathexpansion::isSeparator;

// Large enough for any expansion the platforms give; the result is cut at 255 afterwards.
constexpr size_t expansionBufferSize = 1024;

// Asked for when the heap reports no free block at all: a zero-sized buffer would copy nothing
// and still report a complete copy.
constexpr uint32_t fallbackCopyBuffer = 4096;

void closeHandle(platform::FileHandle handle) { setIoStatus(platform::closeFile(handle)); }

// The handle of a one-step operation while it is open: a run-time error in between leaves it
// open, and an open file cannot be deleted on every platform.
struct HeldHandle {
    platform::FileHandle handle;
    bool open;
};
constinit HeldHandle held = {};

}  // namespace

void holdFile(platform::FileHandle handle) { held = HeldHandle{handle, true}; }

void closeHeldFile() {
    if (!held.open) return;
    // Forgotten only once closed: a run-time error taken at the close leaves it to closeHeldFiles.
    closeHandle(held.handle);
    held.open = false;
}

void closeHeldFiles() {
    closeHeldFile();
    clearIoStatus();
}

constinit ShortText ProgramDir;

platform::Status ioStatus() { return pendingIoStatus; }

void setIoStatus(platform::Status status) {
    if (pendingIoStatus.ok()) pendingIoStatus = status;
}

void clearIoStatus() { pendingIoStatus = platform::Status{}; }

bool ioStatusOk() { return pendingIoStatus.ok(); }

const char* platformName(const ShortText& name, ShortText& holder, bool isDirectory) {
    const platform::BuildValues& build = platform::thisBuild();
    holder = name;
    holder.truncate(isDirectory ? build.longestDirectoryName : build.longestFileName);
    return holder.cstr();
}

ShortText addTrailingBackslash(const ShortText& path) {
    if (!path.empty() && isSeparator(path[path.length() - 1])) return path;
    ShortText result = path;
    result += backslash;  // a full text stays as it is
    return result;
}

ShortText directoryOf(const ShortText& path) {
    for (uint32_t i = path.length(); i > 0; --i) {
        const char c = path[i - 1];
        if (isSeparator(c) || c == ':') return path.slice(0, i);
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
    } else if (!platform::fullPath(path.cstr(), expanded, sizeof expanded)) {
        // Expansion works on the text and the current directory, so the name cut does not apply.
        return path;
    }
    expanded[sizeof expanded - 1] = 0;
    return textFromZeroTerminated(expanded);
}

platform::Status fileAttributes(const ShortText& name, uint32_t& attributes) {
    ShortText holder;
    attributes = 0;
    const platform::Status status = platform::fileAttributes(platformName(name, holder), attributes);
    if (status.failed()) attributes = 0;
    return status;
}

platform::Status setFileAttributes(const ShortText& name, uint32_t attributes) {
    ShortText holder;
    return platform::setFileAttributes(platformName(name, holder), attributes);
}

bool fileExists(const ShortText& name) {
    uint32_t attributes = 0;
    const platform::Status status = fileAttributes(name, attributes);
    // Access denied: the name is there, only its attributes cannot be read.
    if (status.failed() && !status.is(platform::Failure::accessDenied)) return false;
    return (attributes & (attrDirectory | attrVolume)) == 0;
}

bool fileTimeOf(const ShortText& name, uint32_t& packed) {
    ShortText holder;
    platform::FileHandle handle = 0;
    const platform::BuildValues& build = platform::thisBuild();
    if (platform::openFile(platformName(name, holder), platform::openAction | build.textReadMode, handle).failed())
        return false;
    const bool known = platform::fileTime(handle, packed).ok();
    platform::closeFile(handle);
    return known;
}

bool directoryExists(const ShortText& path) {
    const ShortText pattern = addTrailingBackslash(path) + ShortText("*.*");
    ShortText holder;
    return platform::findFirstEntry(platformName(pattern, holder), platform::thisBuild().searchMask).ok();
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
        if (!isSeparator(p[i])) continue;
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
    if (ioStatusOk()) {
        setIoStatus(platform::flushFile(handle));
        closeHandle(handle);
    }
    const bool ok = ioStatusOk();
    clearIoStatus();
    return ok;
}

bool sameName(const ShortText& a, const ShortText& b) { return upcaseText(a) == upcaseText(b); }

uint32_t copyBufferSize() {
    const uint32_t largest = mem::largestFreeBlock();
    const uint32_t limit = platform::thisBuild().copyBufferLimit;
    return largest < limit ? largest : limit;
}

namespace {

struct CopyBuffer {
    void* block;
    uint32_t size;
};

// Taken before anything is touched: when the heap cannot give it, the run ends with run-time
// error 203, and an earlier destination must still be as it was.
CopyBuffer allocateCopyBuffer() {
    uint32_t size = copyBufferSize();
    if (size == 0) size = fallbackCopyBuffer;
    return CopyBuffer{mem::allocate(size), size};
}

void failCopy(const CopyBuffer& buffer) {
    mem::release(buffer.block);
    clearIoStatus();
}

// The copy itself, from a source open for reading (read from its start), into a destination
// created only when the name is free.
// made turns true once the destination is this copy's and false again if the copy deletes it.
// A copy counts only once the platform has put it on the disk.
CopyResult copyFrom(platform::FileHandle in, const ShortText& destination, bool& made) {
    const CopyBuffer buffer = allocateCopyBuffer();
    const platform::BuildValues& build = platform::thisBuild();
    uint32_t stamp = 0;
    platform::fileTime(in, stamp);
    setIoStatus(platform::seekFile(in, 0));

    ShortText destinationHolder;
    const char* destinationName = platformName(destination, destinationHolder);
    platform::FileHandle out = 0;
    const platform::Status created =
        ioStatusOk() ? platform::openFile(destinationName, platform::createNewAction | build.createMode, out) : ioStatus();
    if (created.failed()) {
        failCopy(buffer);
        return created.is(platform::Failure::exists) ? CopyResult::nameTaken : CopyResult::failed;
    }
    made = true;
    holdFile(out);

    bool complete = true;
    for (;;) {
        uint32_t got = 0;
        const platform::Status readStatus = platform::readFile(in, buffer.block, buffer.size, got);
        setIoStatus(readStatus);
        uint32_t written = 0;
        platform::Status writeStatus{};
        if (readStatus.ok() && got > 0) {
            writeStatus = platform::writeFile(out, buffer.block, got, written);
            setIoStatus(writeStatus);
        }
        if (readStatus.failed() || writeStatus.failed() || written != got) {
            complete = false;
            break;
        }
        if (got == 0) break;
    }
    if (complete) {
        platform::setFileTime(out, stamp);
        complete = platform::flushFile(out).ok();
    }
    closeHeldFile();
    // A copy that its close could not finish is no copy either.
    complete = complete && ioStatusOk();
    if (!complete && platform::deleteFile(destinationName).ok()) made = false;
    mem::release(buffer.block);
    clearIoStatus();
    return complete ? CopyResult::copied : CopyResult::failed;
}

}  // namespace

bool fileOpensForReading(const ShortText& name) {
    ShortText holder;
    platform::FileHandle handle = 0;
    const uint16_t modeWord = platform::openAction | platform::thisBuild().copySourceMode;
    if (platform::openFile(platformName(name, holder), modeWord, handle).failed()) return false;
    platform::closeFile(handle);
    return true;
}

CopyResult copyToNewFile(platform::FileHandle source, const ShortText& sourceName, const ShortText& destination,
                         uint32_t& attributes, bool& made) {
    clearIoStatus();
    if (sameName(sourceName, destination)) return CopyResult::failed;
    fileAttributes(sourceName, attributes);
    return copyFrom(source, destination, made);
}

bool replaceFile(const ShortText& from, const ShortText& to) {
    clearIoStatus();
    // A read-only file of the new name is replaced like any other.
    uint32_t attributes = 0;
    const bool readOnly = fileAttributes(to, attributes).ok() && (attributes & attrReadOnly) != 0;
    if (readOnly) setFileAttributes(to, attributes & ~attrReadOnly);
    ShortText fromHolder, toHolder;
    const platform::Status status = platform::replaceFile(platformName(from, fromHolder), platformName(to, toHolder));
    if (status.failed() && readOnly) setFileAttributes(to, attributes);
    clearIoStatus();
    return status.ok();
}
