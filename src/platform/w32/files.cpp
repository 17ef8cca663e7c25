// File services of velkor-w32: kernel32 calls only. Failure codes are GetLastError's, handed on.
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
    return code != ERROR_SUCCESS ? static_cast<Status>(code) : static_cast<Status>(ERROR_INVALID_FUNCTION);
}

HANDLE handleOf(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD clampSize(size_t size) { return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size); }

// Every open hands the handle on to child processes.
SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

}  // namespace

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
            default: return static_cast<Status>(ERROR_INVALID_ACCESS);
        }
        switch ((openMode >> 4) & 7) {
            case 0:  // compatibility
            case 1: sharing = 0; break;
            case 2: sharing = FILE_SHARE_READ; break;
            case 3: sharing = FILE_SHARE_WRITE; break;
            case 4: sharing = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
            default: return static_cast<Status>(ERROR_INVALID_ACCESS);
        }
        disposition = OPEN_EXISTING;
    } else if (action == createAction) {
        disposition = CREATE_ALWAYS;  // always read and write, deny none
    } else if (action == createNewAction) {
        disposition = CREATE_NEW;
    } else {
        return static_cast<Status>(ERROR_INVALID_FUNCTION);
    }
    SECURITY_ATTRIBUTES security = inheritable();
    HANDLE h = CreateFileA(name, access, sharing, &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == invalidHandleValue()) return lastErrorStatus();
    handle = reinterpret_cast<FileHandle>(h);
    return 0;
}

Status readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t& done) {
    w32::takeInterruption();
    DWORD n = 0;
    const BOOL ok = ReadFile(handleOf(handle), buffer, count, &n, nullptr);
    done = n;
    return ok ? 0 : lastErrorStatus();
}

Status writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    w32::takeInterruption();
    DWORD n = 0;
    const BOOL ok = WriteFile(handleOf(handle), buffer, count, &n, nullptr);
    done = n;
    return ok ? 0 : lastErrorStatus();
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
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return static_cast<Status>(GetLastError());
    return 0;
}

Status fileSize(FileHandle handle, uint32_t& size) {
    w32::takeInterruption();
    // GetFileSize answers for a pipe too, with what waits in it (Wine: 0); that is no size.
    if (GetFileType(handleOf(handle)) == FILE_TYPE_PIPE) return static_cast<Status>(ERROR_INVALID_FUNCTION);
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD low = GetFileSize(handleOf(handle), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return static_cast<Status>(GetLastError());
    size = high != 0 ? 0xFFFFFFFFu : low;  // a size past 32 bits is held at the largest
    return 0;
}

Status truncateFile(FileHandle handle) {
    w32::takeInterruption();
    return SetEndOfFile(handleOf(handle)) ? 0 : lastErrorStatus();
}

Status flushFile(FileHandle handle) {
    w32::takeInterruption();
    return FlushFileBuffers(handleOf(handle)) ? 0 : lastErrorStatus();
}

Status closeFile(FileHandle handle) {
    w32::takeInterruption();
    return CloseHandle(handleOf(handle)) ? 0 : lastErrorStatus();
}

Status deleteFile(const char* name) {
    w32::takeInterruption();
    return DeleteFileA(name) ? 0 : lastErrorStatus();
}

Status replaceFile(const char* from, const char* to) {
    w32::takeInterruption();
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : lastErrorStatus();
}

Status fileAttributes(const char* name, uint32_t& attributes) {
    w32::takeInterruption();
    const DWORD a = GetFileAttributesA(name);
    if (a == INVALID_FILE_ATTRIBUTES) return lastErrorStatus();
    attributes = a;
    return 0;
}

Status setFileAttributes(const char* name, uint32_t attributes) {
    w32::takeInterruption();
    return SetFileAttributesA(name, attributes) ? 0 : lastErrorStatus();
}

Status fileTime(FileHandle handle, uint32_t& packed) {
    w32::takeInterruption();
    FILETIME written{}, local{};
    WORD date = 0, time = 0;
    if (!GetFileTime(handleOf(handle), nullptr, nullptr, &written) || !FileTimeToLocalFileTime(&written, &local) ||
        !FileTimeToDosDateTime(&local, &date, &time))
        return lastErrorStatus();
    packed = static_cast<uint32_t>(date) << 16 | time;
    return 0;
}

Status setFileTime(FileHandle handle, uint32_t packed) {
    w32::takeInterruption();
    FILETIME local{}, written{};
    if (!DosDateTimeToFileTime(static_cast<WORD>(packed >> 16), static_cast<WORD>(packed & 0xFFFFu), &local) ||
        !LocalFileTimeToFileTime(&local, &written) || !SetFileTime(handleOf(handle), nullptr, nullptr, &written))
        return lastErrorStatus();
    return 0;
}

Status createDirectory(const char* name) {
    w32::takeInterruption();
    return CreateDirectoryA(name, nullptr) ? 0 : lastErrorStatus();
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
    Status status = 0;
    while ((entry.dwFileAttributes & ~attributeMask & onRequestOnly) != 0) {
        if (!FindNextFileA(search, &entry)) {
            status = lastErrorStatus();
            break;
        }
    }
    if (!FindClose(search) && status == 0) status = lastErrorStatus();
    return status;
}

bool fullPath(const char* path, char* result, size_t resultSize) {
    w32::takeInterruption();
    char* filePart = nullptr;
    const DWORD n = GetFullPathNameA(path, clampSize(resultSize), result, &filePart);
    if (n == 0 || n >= resultSize) return false;
    // Windows drops the trailing dots of a name; the program's form gives one back.
    pathexpansion::applyRules(path, pathexpansion::programForm(thisBuild().upcasesFullPath), result, resultSize);
    return true;
}

bool currentDirectory(char* result, size_t resultSize) { return fullPath(".", result, resultSize); }

}  // namespace platform
