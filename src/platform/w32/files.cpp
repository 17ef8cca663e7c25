// File services of velkor-w32: kernel32 calls only. Failures are GetLastError's codes, read by
// statusOfCode.
#include "platform/pathexpansion.h"
#include "platform/platform.h"
#include "platform/w32/interruption.h"
#include "platform/w32/kernel32.h"

namespace platform {
namespace {

using namespace win32;

// The status of a failed call. A call that fails without naming a cause must still not read
// as success.
Status lastErrorStatus() {
    const DWORD code = GetLastError();
    return statusOfCode(code != ERROR_SUCCESS ? code : ERROR_INVALID_FUNCTION);
}

constexpr Status success{};

// Undoes the cast made at the end of openFile. Nothing is checked, so a stale value reaches
// Windows as it is.
HANDLE handleOf(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// Matters where size_t is wider than 32 bits: a plain cast of 4294967296 would give 0, while this
// holds it at 4294967295, still no more than the buffer has.
DWORD clampSize(size_t size) { return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size); }

// Every open hands the handle on to child processes.
SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

}  // namespace

Status statusOfCode(uint32_t code, uint16_t /*action*/) {
    Failure failure = Failure::other;
    switch (code) {
        case ERROR_SUCCESS: return success;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_NO_MORE_FILES: failure = Failure::notFound; break;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: failure = Failure::pathNotFound; break;
        case ERROR_ACCESS_DENIED: failure = Failure::accessDenied; break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: failure = Failure::inUse; break;
        case ERROR_FILE_EXISTS:      // CREATE_NEW on a taken name
        case ERROR_ALREADY_EXISTS:   // CreateDirectoryA on one
            failure = Failure::exists;
            break;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL: failure = Failure::diskFull; break;
        default: break;
    }
    return Status{failure, static_cast<int32_t>(code)};
}

Status openFile(const char* name, uint16_t modeWord, FileHandle& handle) {
    w32::takeInterruption();
    const uint16_t action = modeWord & 0xFF00u;
    const uint8_t openMode = static_cast<uint8_t>(modeWord & 0xFFu);
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    DWORD disposition = 0;
    if (action == openAction || action == appendAction) {
        // Writing without FILE_WRITE_DATA: Windows puts every write at the end of the file.
        const DWORD writing = action == appendAction ? FILE_GENERIC_WRITE & ~FILE_WRITE_DATA : GENERIC_WRITE;
        switch (openMode & 3) {
            case 0: access = GENERIC_READ; break;
            case 1: access = writing; break;
            case 2: access = GENERIC_READ | writing; break;
            default: return statusOfCode(ERROR_INVALID_ACCESS);
        }
        switch ((openMode >> 4) & 7) {
            case 0:  // compatibility
            case 1: sharing = 0; break;
            case 2: sharing = FILE_SHARE_READ; break;
            case 3: sharing = FILE_SHARE_WRITE; break;
            case 4: sharing = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
            default: return statusOfCode(ERROR_INVALID_ACCESS);
        }
        disposition = OPEN_EXISTING;
    } else if (action == createAction) {
        disposition = CREATE_ALWAYS;  // always read and write, deny none
    } else if (action == createNewAction) {
        disposition = CREATE_NEW;
    } else {
        return statusOfCode(ERROR_INVALID_FUNCTION);
    }
    SECURITY_ATTRIBUTES security = inheritable();
    HANDLE h = CreateFileA(name, access, sharing, &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == invalidHandleValue()) return lastErrorStatus();
    handle = reinterpret_cast<FileHandle>(h);
    return success;
}

Status readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t& done) {
    w32::takeInterruption();
    DWORD n = 0;
    const BOOL ok = ReadFile(handleOf(handle), buffer, count, &n, nullptr);
    done = n;
    return ok ? success : lastErrorStatus();
}

Status writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    w32::takeInterruption();
    DWORD n = 0;
    const BOOL ok = WriteFile(handleOf(handle), buffer, count, &n, nullptr);
    done = n;
    return ok ? success : lastErrorStatus();
}

// The handle of appendAction does it: each write goes to the end in one step.
Status appendFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    return writeFile(handle, buffer, count, done);
}

Status seekFile(FileHandle handle, uint32_t position) {
    w32::takeInterruption();
    // With the high word given, the low word counts unsigned: every 32-bit position is reachable.
    LONG high = 0;
    SetLastError(ERROR_SUCCESS);  // 0FFFFFFFFh is also a valid position
    const DWORD low = SetFilePointer(handleOf(handle), static_cast<LONG>(position), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return statusOfCode(GetLastError());
    return success;
}

Status fileSize(FileHandle handle, uint32_t& size) {
    w32::takeInterruption();
    // GetFileSize answers for a pipe too, with what waits in it (Wine: 0); that is no size.
    if (GetFileType(handleOf(handle)) == FILE_TYPE_PIPE) return statusOfCode(ERROR_INVALID_FUNCTION);
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD low = GetFileSize(handleOf(handle), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return statusOfCode(GetLastError());
    size = high != 0 ? 0xFFFFFFFFu : low;  // a size past 32 bits is held at the largest
    return success;
}

Status truncateFile(FileHandle handle) {
    w32::takeInterruption();
    return SetEndOfFile(handleOf(handle)) ? success : lastErrorStatus();
}

Status flushFile(FileHandle handle) {
    w32::takeInterruption();
    return FlushFileBuffers(handleOf(handle)) ? success : lastErrorStatus();
}

Status closeFile(FileHandle handle) {
    w32::takeInterruption();
    return CloseHandle(handleOf(handle)) ? success : lastErrorStatus();
}

Status deleteFile(const char* name) {
    w32::takeInterruption();
    return DeleteFileA(name) ? success : lastErrorStatus();
}

Status replaceFile(const char* from, const char* to) {
    w32::takeInterruption();
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? success : lastErrorStatus();
}

Status fileAttributes(const char* name, uint32_t& attributes) {
    w32::takeInterruption();
    const DWORD a = GetFileAttributesA(name);
    if (a == INVALID_FILE_ATTRIBUTES) return lastErrorStatus();
    attributes = a;
    return success;
}

Status setFileAttributes(const char* name, uint32_t attributes) {
    w32::takeInterruption();
    return SetFileAttributesA(name, attributes) ? success : lastErrorStatus();
}

Status fileTime(FileHandle handle, uint32_t& packed) {
    w32::takeInterruption();
    FILETIME written{}, local{};
    WORD date = 0, time = 0;
    if (!GetFileTime(handleOf(handle), nullptr, nullptr, &written) || !FileTimeToLocalFileTime(&written, &local) ||
        !FileTimeToDosDateTime(&local, &date, &time))
        return lastErrorStatus();
    packed = static_cast<uint32_t>(date) << 16 | time;
    return success;
}

Status setFileTime(FileHandle handle, uint32_t packed) {
    w32::takeInterruption();
    FILETIME local{}, written{};
    if (!DosDateTimeToFileTime(static_cast<WORD>(packed >> 16), static_cast<WORD>(packed & 0xFFFFu), &local) ||
        !LocalFileTimeToFileTime(&local, &written) || !SetFileTime(handleOf(handle), nullptr, nullptr, &written))
        return lastErrorStatus();
    return success;
}

Status createDirectory(const char* name) {
    w32::takeInterruption();
    return CreateDirectoryA(name, nullptr) ? success : lastErrorStatus();
}

Status findFirstEntry(const char* pattern, uint32_t attributeMask) {
    w32::takeInterruption();
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == invalidHandleValue()) return lastErrorStatus();
    // Windows has no search mask: entries are sifted here the way DOS does. With mask 63 the
    // first entry is taken as it is.
    constexpr DWORD volumeLabel = 8;  // a DOS attribute; Windows never reports it
    constexpr DWORD onRequestOnly = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | volumeLabel | FILE_ATTRIBUTE_DIRECTORY;
    Status status = success;
    while ((entry.dwFileAttributes & ~attributeMask & onRequestOnly) != 0) {
        if (!FindNextFileA(search, &entry)) {
            status = lastErrorStatus();
            break;
        }
    }
    if (!FindClose(search) && status.ok()) status = lastErrorStatus();
    return status;
}

bool fullPath(const char* path, char* result, size_t resultSize) {
    w32::takeInterruption();
    char* filePart = nullptr;
    const DWORD n = GetFullPathNameA(path, clampSize(resultSize), result, &filePart);
    // On success n leaves out the terminating zero; when the buffer is too small it is the size
    // needed, zero included. "C:\TMP" gives 6 in a buffer of 7 and passes, but 7 in a buffer of 6
    // and fails.
    if (n == 0 || n >= resultSize) return false;
    // Windows drops the trailing dots of a name; the program's form gives one back.
    pathexpansion::applyRules(path, pathexpansion::programForm(thisBuild().upcasesFullPath), result, resultSize);
    return true;
}

// Windows resolves "." to the current directory, so the case and trailing-dot rules, the size
// check and the Ctrl-C check all come from fullPath.
bool currentDirectory(char* result, size_t resultSize) { return fullPath(".", result, resultSize); }

}  // namespace platform
