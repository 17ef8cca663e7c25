// Our own declarations of the kernel32 calls, types and constants that the w32 services use,
// side by side. Layouts follow the Win32 ABI: the same code links against KERNEL32.dll on real
// Windows and against the host stand-in (platform/host/kernel32.cpp) here.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// In 32-bit code the called function removes its arguments from the stack. Without this attribute
// the caller would do so as well and the stack would be off after each call.
#define W32_API __attribute__((stdcall))
// Calls go through the import table that the loader fills from the DLL.
#define W32_IMPORT __attribute__((dllimport))
#else
#define W32_API
#define W32_IMPORT
#endif

namespace win32 {

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using SIZE_T = size_t;
using ULONG_PTR = uintptr_t;
using HANDLE = void*;
using HMODULE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;

// Constants here, macros in windows.h: a source file cannot include both.
constexpr BOOL FALSE = 0;
// For passing in only. A BOOL result is true when it is non-zero, so test it that way and not
// against TRUE.
constexpr BOOL TRUE = 1;

// One 64-bit count of 100-nanosecond steps since 1601, in two halves. The struct is aligned to 4
// bytes only, so do not read it through a 64-bit pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The day of the week stands between month and day; a positional initializer has to allow for it.
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// nLength must hold the size of the struct before the call. A null descriptor means default
// security.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// Windows fills this in by offset, so order and widths are fixed. The members add up to 318 bytes,
// padded to 320.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The high half comes first, so the pair cannot be read as one little-endian 64-bit number.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[260];
    char cAlternateFileName[14];
};

// The SIZE_T members follow the pointer width: 8 + 6 * 4 = 32 bytes in the 32-bit program, more on
// a 64-bit host.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};

// The inner ExceptionRecord points to an earlier exception when they are nested, otherwise it is
// null. In 32 bits the size is 20 + 15 * 4 = 80.
struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    LPVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[15];
};

struct CONTEXT;  // the processor state; never looked into

// Handed to the exception filter by the system, which owns both records.
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG(W32_API*)(EXCEPTION_POINTERS*);
using PHANDLER_ROUTINE = BOOL(W32_API*)(DWORD);

#if defined(_WIN32)
// These sizes hold for 32-bit Windows only. A 64-bit Windows build stops here, and so does a
// changed member that alters a size; the host build, with wider pointers, is left out.
static_assert(sizeof(SECURITY_ATTRIBUTES) == 12 && sizeof(MEMORYSTATUS) == 32);
static_assert(sizeof(WIN32_FIND_DATAA) == 320 && sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(EXCEPTION_RECORD) == 80 && sizeof(EXCEPTION_POINTERS) == 8);
#endif

// INVALID_HANDLE_VALUE, as a function: a cast to a pointer is no constant.
inline HANDLE invalidHandleValue() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// CreateFileA
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_WRITE_DATA = 0x2;
constexpr DWORD FILE_APPEND_DATA = 0x4;
constexpr DWORD FILE_GENERIC_WRITE = 0x120116u;  // FILE_WRITE_DATA, FILE_APPEND_DATA, attributes, ...
// Sharing says what other opens may do while this one lasts; 0 shuts them out.
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
// The dispositions are plain numbers, not bits, and cannot be combined.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
// The attribute bits from here to ARCHIVE have the DOS values, so platform attributes pass through
// without translation.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
// Means "no other attribute" and counts only when it stands alone.
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// No real set of attributes has all bits set, so this value alone proves failure, unlike the two
// below for position and size.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// SetFilePointer, GetFileSize
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
// Also the low half of a genuine position or size. Set the last error to 0 before the call and
// look at it afterwards, as seekFile and fileSize do.
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// GetFileType
constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

// GetStdHandle
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
// The negative number wraps to FFFFFFF5h, which is the value Windows expects.
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// VirtualAlloc, VirtualFree
constexpr DWORD MEM_COMMIT = 0x1000;
// Reserving takes only the address range; memory can be used once it is committed. One call may
// ask for both.
constexpr DWORD MEM_RESERVE = 0x2000;
// Releasing wants the address that VirtualAlloc returned and a size of 0; any other size makes
// VirtualFree fail.
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_READWRITE = 0x04;

// Error codes (GetLastError)
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_ACCESS = 12;
constexpr DWORD ERROR_INVALID_DRIVE = 15;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;

// Exception codes and filter results
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
// Has no case of its own in runErrorOfException and so becomes 217.
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du;
// Shares run-time error 200 with the integer division below.
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr DWORD EXCEPTION_FLT_STACK_CHECK = 0xC0000092u;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
// The filter then runs on the little stack that is left, so it must get by with very little.
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
// A filter's answer decides what follows: 1 ends the process quietly, 0 goes on to the system's
// own handling, -1 resumes at the faulting instruction, which faults again unless the cause has
// been removed.
constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

// SetConsoleCtrlHandler
constexpr DWORD CTRL_C_EVENT = 0;
// Ctrl-Break is not covered by the call that merely ignores Ctrl-C (null handler, TRUE); it takes
// a handler that returns TRUE.
constexpr DWORD CTRL_BREAK_EVENT = 1;

extern "C" {

// Each thread has its own last error, so a failure on the console control thread does not disturb
// the main thread's.
W32_IMPORT DWORD W32_API GetLastError();
W32_IMPORT void W32_API SetLastError(DWORD dwErrCode);

W32_IMPORT HANDLE W32_API CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                      SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                                      DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
W32_IMPORT BOOL W32_API ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                 DWORD* lpNumberOfBytesRead, LPVOID lpOverlapped);
W32_IMPORT BOOL W32_API WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                  DWORD* lpNumberOfBytesWritten, LPVOID lpOverlapped);
W32_IMPORT DWORD W32_API SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                                        DWORD dwMoveMethod);
W32_IMPORT DWORD W32_API GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh);
W32_IMPORT DWORD W32_API GetFileType(HANDLE hFile);
W32_IMPORT BOOL W32_API SetEndOfFile(HANDLE hFile);
W32_IMPORT BOOL W32_API FlushFileBuffers(HANDLE hFile);
W32_IMPORT BOOL W32_API CloseHandle(HANDLE hObject);
W32_IMPORT BOOL W32_API DeleteFileA(LPCSTR lpFileName);
W32_IMPORT BOOL W32_API MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);

W32_IMPORT DWORD W32_API GetFileAttributesA(LPCSTR lpFileName);
W32_IMPORT BOOL W32_API SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
W32_IMPORT BOOL W32_API GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                                    FILETIME* lpLastWriteTime);
W32_IMPORT BOOL W32_API SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                    const FILETIME* lpLastWriteTime);
// Both conversions use the daylight saving rule in force now, not the one of the date converted,
// so a stamp can shift by an hour between summer and winter.
W32_IMPORT BOOL W32_API FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);
W32_IMPORT BOOL W32_API LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, FILETIME* lpFileTime);
// Fails for dates outside 1980 to 2107.
W32_IMPORT BOOL W32_API FileTimeToDosDateTime(const FILETIME* lpFileTime, WORD* lpFatDate, WORD* lpFatTime);
W32_IMPORT BOOL W32_API DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, FILETIME* lpFileTime);

W32_IMPORT BOOL W32_API CreateDirectoryA(LPCSTR lpPathName, SECURITY_ATTRIBUTES* lpSecurityAttributes);
// The handle belongs to FindClose; CloseHandle is not for it.
W32_IMPORT HANDLE W32_API FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData);
W32_IMPORT BOOL W32_API FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData);
W32_IMPORT BOOL W32_API FindClose(HANDLE hFindFile);
// Works on the text and the current directory only; the file need not exist.
W32_IMPORT DWORD W32_API GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);

W32_IMPORT void W32_API GetLocalTime(SYSTEMTIME* lpSystemTime);
W32_IMPORT DWORD W32_API GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
W32_IMPORT HMODULE W32_API GetModuleHandleA(LPCSTR lpModuleName);
// Null means the process has no such stream, -1 that the call failed, so callers test for both.
W32_IMPORT HANDLE W32_API GetStdHandle(DWORD nStdHandle);
// The text belongs to the system, starts with the program's name and must not be freed.
W32_IMPORT LPSTR W32_API GetCommandLineA();
W32_IMPORT UINT W32_API GetConsoleOutputCP();
constexpr UINT CP_UTF8 = 65001;

W32_IMPORT LPVOID W32_API VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
W32_IMPORT BOOL W32_API VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
W32_IMPORT void W32_API GlobalMemoryStatus(MEMORYSTATUS* lpBuffer);

[[noreturn]] W32_IMPORT void W32_API ExitProcess(UINT uExitCode);
// Returns the filter that was in place before, or null.
W32_IMPORT LPTOP_LEVEL_EXCEPTION_FILTER W32_API SetUnhandledExceptionFilter(
    LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter);
// Windows runs the handler on a thread of its own, so whatever it shares with the main thread must
// allow for that.
W32_IMPORT BOOL W32_API SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add);

// Used by the fault trigger of test builds only.
W32_IMPORT DWORD W32_API GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
W32_IMPORT void W32_API Sleep(DWORD dwMilliseconds);

}  // extern "C"

}  // namespace win32
