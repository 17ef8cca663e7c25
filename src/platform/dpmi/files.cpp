// File services of velkor-dpmi: DOS interrupt 21h functions only. Failures are the DOS error
// codes from AX, read by statusOfCode. Names arrive already cut to the build's longest name (the
// file layer cuts them), so they go to DOS as they are.
#include "platform/dpmi/dos.h"
#include "platform/dpmi/fullpath.h"
#include "platform/platform.h"

namespace platform {
namespace {

using dos::DosRegisters;

// The transfer area of directory searches. A fixed place: DOS keeps its address after the call.
constinit dos::FindData transferArea{};

// 3Fh and 40h move at most this many bytes per call (CX is 16 bits).
constexpr uint32_t largestTransfer = 0xFFFF;

// DOS takes the name in DS:DX and never writes to it.
void* nameFor(const char* name) { return const_cast<char*>(name); }

uint16_t handleOf(FileHandle handle) { return static_cast<uint16_t>(handle); }

constexpr Status success{};

// The status of a call: the DOS error code when the carry flag is set.
Status statusOf(const DosRegisters& r) { return r.carry() ? statusOfCode(r.ax) : success; }

DosRegisters call(uint8_t function, uint8_t subFunction = 0) {
    DosRegisters r;
    r.setAx(function, subFunction);
    return r;
}

Status move(FileHandle handle, uint8_t origin, uint32_t offset, uint32_t& position) {
    DosRegisters r = call(dos::seekFile, origin);
    r.bx = handleOf(handle);
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset & 0xFFFFu);
    dos::int21(r);
    if (r.carry()) return statusOf(r);
    position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return success;
}

}  // namespace

Status statusOfCode(uint32_t code, uint16_t /*action*/) {
    Failure failure = Failure::other;
    switch (code) {
        case 0: return success;
        case dos::errorFileNotFound:
        case dos::errorNoMoreFiles: failure = Failure::notFound; break;
        case dos::errorPathNotFound:
        case dos::errorInvalidDrive: failure = Failure::pathNotFound; break;
        case dos::errorAccessDenied: failure = Failure::accessDenied; break;
        case dos::errorSharingViolation:
        case dos::errorLockViolation: failure = Failure::inUse; break;
        case dos::errorFileExists: failure = Failure::exists; break;
        case dos::errorDiskFull: failure = Failure::diskFull; break;
        default: break;
    }
    return Status{failure, static_cast<int32_t>(code)};
}

Status openFile(const char* name, uint16_t modeWord, FileHandle& handle) {
    const uint16_t action = modeWord & 0xFF00u;
    DosRegisters r;
    if (action == openAction || action == appendAction) {
        r = call(dos::openFile, static_cast<uint8_t>(modeWord & 0xFFu));
    } else if (action == createAction || action == createNewAction) {
        // DOS creates for reading and writing in compatibility mode; no attribute bits.
        r = call(action == createAction ? dos::createFile : dos::createNewFile);
        r.cx = 0;
    } else {
        return statusOfCode(dos::errorInvalidFunction);
    }
    r.dsDx = nameFor(name);
    dos::int21(r);
    if (r.carry()) return statusOf(r);
    handle = static_cast<FileHandle>(r.ax);
    return success;
}

Status readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    auto* at = static_cast<char*>(buffer);
    while (done < count) {
        const uint32_t piece = count - done < largestTransfer ? count - done : largestTransfer;
        DosRegisters r = call(dos::readFile);
        r.bx = handleOf(handle);
        r.cx = static_cast<uint16_t>(piece);
        r.dsDx = at + done;
        dos::int21(r);
        if (r.carry()) return statusOf(r);
        done += r.ax;
        if (r.ax < piece) break;  // the end of the file
    }
    return success;
}

Status writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    // Never a call with CX 0 here: that would cut the file.
    done = 0;
    const auto* at = static_cast<const char*>(buffer);
    while (done < count) {
        const uint32_t piece = count - done < largestTransfer ? count - done : largestTransfer;
        DosRegisters r = call(dos::writeFile);
        r.bx = handleOf(handle);
        r.cx = static_cast<uint16_t>(piece);
        r.dsDx = const_cast<char*>(at + done);
        dos::int21(r);
        if (r.carry()) return statusOf(r);
        done += r.ax;
        if (r.ax < piece) break;  // the disk is full: DOS reports it only by the count
    }
    return success;
}

// DOS has no appending handle: each write goes to the end that the move (42h, AL 2) found.
Status appendFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    uint32_t end = 0;
    const Status status = move(handle, 2, 0, end);
    if (status.failed()) return status;
    return writeFile(handle, buffer, count, done);
}

Status seekFile(FileHandle handle, uint32_t position) {
    uint32_t reached = 0;
    return move(handle, 0, position, reached);
}

// DOS knows the size only as the position of the end: go there and come back.
Status fileSize(FileHandle handle, uint32_t& size) {
    uint32_t current = 0, end = 0, back = 0;
    Status status = move(handle, 1, 0, current);
    if (status.ok()) status = move(handle, 2, 0, end);
    if (status.ok()) status = move(handle, 0, current, back);
    if (status.ok()) size = end;
    return status;
}

Status truncateFile(FileHandle handle) {
    DosRegisters r = call(dos::writeFile);
    r.bx = handleOf(handle);
    r.cx = 0;
    r.dsDx = &r;  // DOS reads nothing from it
    dos::int21(r);
    return statusOf(r);
}

// Before DOS 3.3 there is no commit: the call is unknown there, and the writes reach the disk
// at the close, as they always did on those versions.
Status flushFile(FileHandle handle) {
    DosRegisters r = call(dos::commitFile);
    r.bx = handleOf(handle);
    dos::int21(r);
    const Status status = statusOf(r);
    return status.code == dos::errorInvalidFunction ? success : status;
}

Status closeFile(FileHandle handle) {
    DosRegisters r = call(dos::closeFile);
    r.bx = handleOf(handle);
    dos::int21(r);
    return statusOf(r);
}

Status deleteFile(const char* name) {
    DosRegisters r = call(dos::deleteFile);
    r.dsDx = nameFor(name);
    dos::int21(r);
    return statusOf(r);
}

// DOS renames onto no existing name: the old file goes first.
Status replaceFile(const char* from, const char* to) {
    const Status deleted = deleteFile(to);
    if (deleted.failed() && deleted.code != dos::errorFileNotFound) return deleted;
    DosRegisters r = call(dos::renameFile);
    r.dsDx = nameFor(from);
    r.esDi = nameFor(to);
    dos::int21(r);
    return statusOf(r);
}

Status fileAttributes(const char* name, uint32_t& attributes) {
    DosRegisters r = call(dos::fileAttributes, 0);
    r.dsDx = nameFor(name);
    dos::int21(r);
    if (r.carry()) return statusOf(r);
    attributes = r.cx;
    return success;
}

Status setFileAttributes(const char* name, uint32_t attributes) {
    DosRegisters r = call(dos::fileAttributes, 1);
    r.cx = static_cast<uint16_t>(attributes & 0xFFFFu);
    r.dsDx = nameFor(name);
    dos::int21(r);
    return statusOf(r);
}

Status fileTime(FileHandle handle, uint32_t& packed) {
    DosRegisters r = call(dos::fileDateTime, 0);
    r.bx = handleOf(handle);
    dos::int21(r);
    if (r.carry()) return statusOf(r);
    packed = static_cast<uint32_t>(r.dx) << 16 | r.cx;
    return success;
}

Status setFileTime(FileHandle handle, uint32_t packed) {
    DosRegisters r = call(dos::fileDateTime, 1);
    r.bx = handleOf(handle);
    r.cx = static_cast<uint16_t>(packed & 0xFFFFu);
    r.dx = static_cast<uint16_t>(packed >> 16);
    dos::int21(r);
    return statusOf(r);
}

Status createDirectory(const char* name) {
    DosRegisters r = call(dos::makeDirectory);
    r.dsDx = nameFor(name);
    dos::int21(r);
    return statusOf(r);
}

// DOS keeps the state of a search in the transfer area: there is nothing to close.
Status findFirstEntry(const char* pattern, uint32_t attributeMask) {
    DosRegisters area = call(dos::setTransferArea);
    area.dsDx = &transferArea;
    dos::int21(area);
    DosRegisters r = call(dos::findFirst);
    r.cx = static_cast<uint16_t>(attributeMask & 0xFFFFu);
    r.dsDx = nameFor(pattern);
    dos::int21(r);
    return statusOf(r);
}

bool fullPath(const char* path, char* result, size_t resultSize) {
    return dpmi::expandPath(path, pathexpansion::programForm(thisBuild().upcasesFullPath), result, resultSize);
}

bool currentDirectory(char* result, size_t resultSize) { return fullPath(".", result, resultSize); }

}  // namespace platform
