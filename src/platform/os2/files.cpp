// File services of velkor-os2: DOSCALLS calls only. Failure codes are the OS/2 return codes,
// handed on unchanged.
#include "platform/os2/doscalls.h"
#include "platform/os2/fullpath.h"
#include "platform/platform.h"

namespace platform {
namespace {

using namespace os2;

HFILE fileOf(FileHandle handle) { return static_cast<HFILE>(handle); }

Status fileStatus(FileHandle handle, FILESTATUS3& status) {
    return static_cast<Status>(DosQueryFileInfo(fileOf(handle), FIL_STANDARD, &status, sizeof status));
}

}  // namespace

Status openFile(const char* name, uint16_t modeWord, FileHandle& handle) {
    const uint16_t action = modeWord & 0xFF00u;
    ULONG openMode = modeWord & 0xFFu;
    ULONG openFlags = 0;
    if (action == openAction || action == appendAction) {
        // DosOpen knows no compatibility mode: such an open shares like every other one.
        if ((openMode & 0x70u) == 0) openMode |= OPEN_SHARE_DENYNONE;
        openFlags = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    } else if (action == createAction) {
        openMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
        openFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
    } else if (action == createNewAction) {
        openMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
        openFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
    } else {
        return static_cast<Status>(ERROR_INVALID_FUNCTION);
    }
    HFILE h = 0;
    ULONG actionTaken = 0;
    const APIRET rc = DosOpen(name, &h, &actionTaken, 0, FILE_NORMAL, openFlags, openMode, nullptr);
    if (rc != NO_ERROR) return static_cast<Status>(rc);
    handle = static_cast<FileHandle>(h);
    return 0;
}

Status readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t& done) {
    ULONG n = 0;
    const APIRET rc = DosRead(fileOf(handle), buffer, count, &n);
    done = n;
    return static_cast<Status>(rc);
}

Status writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    ULONG n = 0;
    const APIRET rc = DosWrite(fileOf(handle), buffer, count, &n);
    done = n;
    return static_cast<Status>(rc);
}

// DosOpen has no appending handle: each write goes to the end that the move found.
Status appendFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    ULONG at = 0;
    const APIRET rc = DosSetFilePtr(fileOf(handle), 0, FILE_END, &at);
    if (rc != NO_ERROR) return static_cast<Status>(rc);
    return writeFile(handle, buffer, count, done);
}

Status seekFile(FileHandle handle, uint32_t position) {
    constexpr uint32_t longestMove = 0x7FFFFFFFu;  // the distance is a signed 32-bit value
    ULONG at = 0;
    if (position <= longestMove)
        return static_cast<Status>(DosSetFilePtr(fileOf(handle), static_cast<LONG>(position), FILE_BEGIN, &at));
    const APIRET rc = DosSetFilePtr(fileOf(handle), static_cast<LONG>(longestMove), FILE_BEGIN, &at);
    if (rc != NO_ERROR) return static_cast<Status>(rc);
    return static_cast<Status>(
        DosSetFilePtr(fileOf(handle), static_cast<LONG>(position - longestMove), FILE_CURRENT, &at));
}

Status fileSize(FileHandle handle, uint32_t& size) {
    // A pipe has no size, whatever its file information says.
    ULONG type = 0, attributes = 0;
    if (DosQueryHType(fileOf(handle), &type, &attributes) == NO_ERROR && (type & 0xFFu) == HANDTYPE_PIPE)
        return static_cast<Status>(ERROR_SEEK_ON_DEVICE);
    FILESTATUS3 status{};
    const Status s = fileStatus(handle, status);
    if (s == 0) size = status.cbFile;
    return s;
}

Status truncateFile(FileHandle handle) {
    ULONG at = 0;
    const APIRET rc = DosSetFilePtr(fileOf(handle), 0, FILE_CURRENT, &at);
    if (rc != NO_ERROR) return static_cast<Status>(rc);
    return static_cast<Status>(DosSetFileSize(fileOf(handle), at));
}

Status flushFile(FileHandle handle) { return static_cast<Status>(DosResetBuffer(fileOf(handle))); }

Status closeFile(FileHandle handle) { return static_cast<Status>(DosClose(fileOf(handle))); }

Status deleteFile(const char* name) { return static_cast<Status>(DosDelete(name)); }

// DosMove renames onto no existing name: the old file goes first.
Status replaceFile(const char* from, const char* to) {
    const APIRET deleted = DosDelete(to);
    if (deleted != NO_ERROR && deleted != ERROR_FILE_NOT_FOUND) return static_cast<Status>(deleted);
    return static_cast<Status>(DosMove(from, to));
}

Status fileAttributes(const char* name, uint32_t& attributes) {
    FILESTATUS3 status{};
    const APIRET rc = DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof status);
    if (rc != NO_ERROR) return static_cast<Status>(rc);
    attributes = status.attrFile;
    return 0;
}

Status setFileAttributes(const char* name, uint32_t attributes) {
    FILESTATUS3 status{};  // dates and times of 0 leave the stamps as they are
    status.attrFile = attributes;
    return static_cast<Status>(DosSetPathInfo(name, FIL_STANDARD, &status, sizeof status, 0));
}

Status fileTime(FileHandle handle, uint32_t& packed) {
    FILESTATUS3 status{};
    const Status s = fileStatus(handle, status);
    if (s == 0) packed = packedOf(status.fdateLastWrite, status.ftimeLastWrite);
    return s;
}

Status setFileTime(FileHandle handle, uint32_t packed) {
    // The level also sets the attributes: they are given back as they are.
    FILESTATUS3 status{};
    const Status s = fileStatus(handle, status);
    if (s != 0) return s;
    status.fdateCreation = status.fdateLastAccess = FDATE{0, 0, 0};
    status.ftimeCreation = status.ftimeLastAccess = FTIME{0, 0, 0};
    unpackInto(packed, status.fdateLastWrite, status.ftimeLastWrite);
    return static_cast<Status>(DosSetFileInfo(fileOf(handle), FIL_STANDARD, &status, sizeof status));
}

Status createDirectory(const char* name) { return static_cast<Status>(DosCreateDir(name, nullptr)); }

Status findFirstEntry(const char* pattern, uint32_t attributeMask) {
    FILEFINDBUF3 entry;
    HDIR search = HDIR_CREATE;
    ULONG count = 1;
    const APIRET rc = DosFindFirst(pattern, &search, attributeMask, &entry, sizeof entry, &count, FIL_STANDARD);
    if (rc != NO_ERROR) return static_cast<Status>(rc);  // a failed search holds no handle
    return static_cast<Status>(DosFindClose(search));
}

bool fullPath(const char* path, char* result, size_t resultSize) {
    return expandPath(path, pathexpansion::programForm(thisBuild().upcasesFullPath), result, resultSize);
}

bool currentDirectory(char* result, size_t resultSize) {
    const char drive[3] = {fullpath::currentDrive(), ':', 0};
    return drive[0] != 0 && fullPath(drive, result, resultSize);
}

}  // namespace platform
