// File services of velkor-os2: DOSCALLS calls only. Failures are the OS/2 return codes, read by
// statusOfCode.
#include "platform/os2/doscalls.h"
#include "platform/os2/fullpath.h"
#include "platform/platform.h"

namespace platform {
namespace {

using namespace os2;

// The public handle is the OS/2 handle's own value, so this cast undoes the one at the end of
// openFile.
HFILE fileOf(FileHandle handle) { return static_cast<HFILE>(handle); }

// Reads level 1 information for an open handle. The size and time services share it, and
// setFileTime also needs it for the attributes it must hand back.
Status fileStatus(FileHandle handle, FILESTATUS3& status) {
    return statusOfCode(DosQueryFileInfo(fileOf(handle), FIL_STANDARD, &status, sizeof status));
}

constexpr Status success{};

}  // namespace

// The raw code travels along with the failure, so 32 becomes inUse with 32 beside it, and a code
// with no case here still reaches the caller as other. The action matters only for
// ERROR_OPEN_FAILED.
Status statusOfCode(uint32_t code, uint16_t action) {
    Failure failure = Failure::other;
    switch (code) {
        case NO_ERROR: return success;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_NO_MORE_FILES: failure = Failure::notFound; break;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: failure = Failure::pathNotFound; break;
        case ERROR_ACCESS_DENIED: failure = Failure::accessDenied; break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: failure = Failure::inUse; break;
        case ERROR_FILE_EXISTS: failure = Failure::exists; break;
        // DosOpen's answer when its flags say to fail: the name is missing to an open of an
        // existing file, taken to an exclusive creation.
        case ERROR_OPEN_FAILED:
            // Code 110 means opposite things: an open or append gets notFound, an exclusive
            // creation gets exists, and any other action leaves other.
            if (action == openAction || action == appendAction) failure = Failure::notFound;
            if (action == createNewAction) failure = Failure::exists;
            break;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL: failure = Failure::diskFull; break;
        default: break;
    }
    return Status{failure, static_cast<int32_t>(code)};
}

// The high byte of modeWord selects the action, the low byte is the access and sharing mode. The
// handle is written only on success.
Status openFile(const char* name, uint16_t modeWord, FileHandle& handle) {
    const uint16_t action = modeWord & 0xFF00u;
    ULONG openMode = modeWord & 0xFFu;
    ULONG openFlags = 0;
    if (action == openAction || action == appendAction) {
        // DosOpen knows no compatibility mode: such an open shares like every other one.
        if ((openMode & 0x70u) == 0) openMode |= OPEN_SHARE_DENYNONE;
        // Appending also needs an existing file. The pointer is not moved to the end here;
        // appendFile does that before each write.
        openFlags = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    } else if (action == createAction) {
        // Both creating actions drop the caller's low byte and open for reading and writing,
        // shared with everyone.
        openMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
        // A missing file is created and an existing one is replaced, so its old contents are lost.
        openFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
    } else if (action == createNewAction) {
        openMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
        openFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
    } else {
        // An unknown action is refused before DosOpen is called.
        return statusOfCode(ERROR_INVALID_FUNCTION);
    }
    HFILE h = 0;
    ULONG actionTaken = 0;
    const APIRET rc = DosOpen(name, &h, &actionTaken, 0, FILE_NORMAL, openFlags, openMode, nullptr);
    // The action goes along because ERROR_OPEN_FAILED cannot be told apart without it.
    if (rc != NO_ERROR) return statusOfCode(rc, action);
    handle = static_cast<FileHandle>(h);
    return success;
}

// The count is passed on even when the call fails. Reading at the end of the file is no failure:
// it succeeds with done at 0.
Status readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t& done) {
    ULONG n = 0;
    const APIRET rc = DosRead(fileOf(handle), buffer, count, &n);
    done = n;
    return statusOfCode(rc);
}

// The status reflects the return code alone; done is not compared with count here, so a caller
// must do that to notice a short write.
Status writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    ULONG n = 0;
    const APIRET rc = DosWrite(fileOf(handle), buffer, count, &n);
    done = n;
    return statusOfCode(rc);
}

// DosOpen has no appending handle: each write goes to the end that the move found.
Status appendFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    // Cleared first, so that a failed move reports no bytes written.
    done = 0;
    ULONG at = 0;
    const APIRET rc = DosSetFilePtr(fileOf(handle), 0, FILE_END, &at);
    if (rc != NO_ERROR) return statusOfCode(rc);
    return writeFile(handle, buffer, count, done);
}

// DosSetFilePtr takes a signed distance, so a large position is split in two. For 0xC0000000 the
// first move goes to 0x7FFFFFFF and the second goes 0x40000001 further, counted from there.
Status seekFile(FileHandle handle, uint32_t position) {
    constexpr uint32_t longestMove = 0x7FFFFFFFu;  // the distance is a signed 32-bit value
    ULONG at = 0;
    if (position <= longestMove)
        return statusOfCode(DosSetFilePtr(fileOf(handle), static_cast<LONG>(position), FILE_BEGIN, &at));
    const APIRET rc = DosSetFilePtr(fileOf(handle), static_cast<LONG>(longestMove), FILE_BEGIN, &at);
    if (rc != NO_ERROR) return statusOfCode(rc);
    return statusOfCode(
        DosSetFilePtr(fileOf(handle), static_cast<LONG>(position - longestMove), FILE_CURRENT, &at));
}

Status fileSize(FileHandle handle, uint32_t& size) {
    // A pipe has no size, whatever its file information says.
    ULONG type = 0, attributes = 0;
    // Only the low byte tells the kind of handle, hence the mask. If the query itself fails, the
    // size is still asked for below.
    if (DosQueryHType(fileOf(handle), &type, &attributes) == NO_ERROR && (type & 0xFFu) == HANDTYPE_PIPE)
        return statusOfCode(ERROR_SEEK_ON_DEVICE);
    FILESTATUS3 status{};
    const Status s = fileStatus(handle, status);
    if (s.ok()) size = status.cbFile;
    return s;
}

// Cuts the file at its current position, which a move by 0 from FILE_CURRENT reads without
// changing it.
Status truncateFile(FileHandle handle) {
    ULONG at = 0;
    const APIRET rc = DosSetFilePtr(fileOf(handle), 0, FILE_CURRENT, &at);
    if (rc != NO_ERROR) return statusOfCode(rc);
    return statusOfCode(DosSetFileSize(fileOf(handle), at));
}

Status flushFile(FileHandle handle) { return statusOfCode(DosResetBuffer(fileOf(handle))); }

Status closeFile(FileHandle handle) { return statusOfCode(DosClose(fileOf(handle))); }

Status deleteFile(const char* name) { return statusOfCode(DosDelete(name)); }

// DosMove renames onto no existing name: the old file goes first.
Status replaceFile(const char* from, const char* to) {
    // A target that does not exist is fine, as there is nothing to remove. Any other failure ends
    // the call before the source is touched.
    const APIRET deleted = DosDelete(to);
    if (deleted != NO_ERROR && deleted != ERROR_FILE_NOT_FOUND) return statusOfCode(deleted);
    return statusOfCode(DosMove(from, to));
}

Status fileAttributes(const char* name, uint32_t& attributes) {
    FILESTATUS3 status{};
    const APIRET rc = DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof status);
    if (rc != NO_ERROR) return statusOfCode(rc);
    attributes = status.attrFile;
    return success;
}

Status setFileAttributes(const char* name, uint32_t attributes) {
    FILESTATUS3 status{};  // dates and times of 0 leave the stamps as they are
    status.attrFile = attributes;
    return statusOfCode(DosSetPathInfo(name, FIL_STANDARD, &status, sizeof status, 0));
}

Status fileTime(FileHandle handle, uint32_t& packed) {
    FILESTATUS3 status{};
    const Status s = fileStatus(handle, status);
    if (s.ok()) packed = packedOf(status.fdateLastWrite, status.ftimeLastWrite);
    return s;
}

Status setFileTime(FileHandle handle, uint32_t packed) {
    // The level also sets the attributes: they are given back as they are.
    FILESTATUS3 status{};
    // Without this read the attributes to give back would be unknown, so a failure here leaves the
    // file unchanged.
    const Status s = fileStatus(handle, status);
    if (s.failed()) return s;
    // Zero dates and times tell the system to keep those stamps, so only the last write changes.
    status.fdateCreation = status.fdateLastAccess = FDATE{0, 0, 0};
    status.ftimeCreation = status.ftimeLastAccess = FTIME{0, 0, 0};
    unpackInto(packed, status.fdateLastWrite, status.ftimeLastWrite);
    return statusOfCode(DosSetFileInfo(fileOf(handle), FIL_STANDARD, &status, sizeof status));
}

Status createDirectory(const char* name) { return statusOfCode(DosCreateDir(name, nullptr)); }

// Tells only whether something matches: the entry found is discarded. No match comes back as
// notFound.
Status findFirstEntry(const char* pattern, uint32_t attributeMask) {
    FILEFINDBUF3 entry;
    // Asks for a search handle of its own instead of the shared HDIR_SYSTEM.
    HDIR search = HDIR_CREATE;
    ULONG count = 1;
    const APIRET rc = DosFindFirst(pattern, &search, attributeMask, &entry, sizeof entry, &count, FIL_STANDARD);
    if (rc != NO_ERROR) return statusOfCode(rc);  // a failed search holds no handle
    // A successful search holds a handle until it is closed, so it is released at once.
    return statusOfCode(DosFindClose(search));
}

bool fullPath(const char* path, char* result, size_t resultSize) {
    return expandPath(path, pathexpansion::programForm(thisBuild().upcasesFullPath), result, resultSize);
}

// Expands the bare drive, such as "C:" for disk 3, so the result follows the same case rule as
// fullPath. A drive letter of 0 means the current disk could not be determined, and the answer is
// false.
bool currentDirectory(char* result, size_t resultSize) {
    const char drive[3] = {fullpath::currentDrive(), ':', 0};
    return drive[0] != 0 && fullPath(drive, result, resultSize);
}

}  // namespace platform
