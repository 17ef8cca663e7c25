// Our own declarations of the DOSCALLS calls, types and constants that the os2 services use,
// side by side. On OS/2 each call is imported by ordinal from DOSCALLS (the ordinal stands
// beside it) with the _System convention; here the same code links against the host stand-in
// (platform/host/doscalls.cpp). Layouts follow the 32-bit OS/2 ABI.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/packing.h"

#if defined(__OS2__)
#define OS2_API _System
#else
#define OS2_API
#endif

namespace os2 {

using ULONG = uint32_t;
using LONG = int32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using UCHAR = uint8_t;
using BYTE = uint8_t;
using CHAR = char;
using PVOID = void*;
using PCSZ = const char*;
using PCHAR = char*;
using APIRET = ULONG;
using HFILE = ULONG;
using HDIR = ULONG;
using HMODULE = ULONG;

// Packed DOS date and time, as the file system keeps them (local time, two-second steps).
struct FDATE {
    USHORT day : 5;
    USHORT month : 4;
    USHORT year : 7;  // since 1980
};
struct FTIME {
    USHORT twosecs : 5;
    USHORT minutes : 6;
    USHORT hours : 5;
};

// The two as one packed stamp (platform/packing.h), and back.
inline uint32_t packedOf(const FDATE& date, const FTIME& time) {
    return packing::packStamp({date.year + 1980u, date.month, date.day, time.hours, time.minutes, time.twosecs * 2u});
}
inline void unpackInto(uint32_t packed, FDATE& date, FTIME& time) {
    const packing::Stamp s = packing::unpackStamp(packed);
    date.day = static_cast<USHORT>(s.day);
    date.month = static_cast<USHORT>(s.month);
    date.year = static_cast<USHORT>(s.year - 1980);
    time.twosecs = static_cast<USHORT>(s.second / 2);
    time.minutes = static_cast<USHORT>(s.minute);
    time.hours = static_cast<USHORT>(s.hour);
}

// Level 1 (FIL_STANDARD) information of DosQueryPathInfo, DosSetPathInfo, DosQueryFileInfo
// and DosSetFileInfo. On a set, a date and time both 0 leave that stamp unchanged.
struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};

constexpr size_t CCHMAXPATHCOMP = 256;
constexpr size_t CCHMAXPATH = 260;

// One entry of a level 1 directory search. Every field lies at its natural alignment; in a
// result buffer each entry is only as long as its name needs (see oNextEntryOffset).
struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR achName[CCHMAXPATHCOMP];
};

struct DATETIME {
    UCHAR hours, minutes, seconds, hundredths;
    UCHAR day, month;
    USHORT year;
    SHORT timezone;  // minutes from UTC, -1 when not known
    UCHAR weekday;
};

struct TIB2 {
    ULONG tib2_ultid;
    ULONG tib2_ulpri;
    ULONG tib2_version;
    USHORT tib2_usMCCount;
    USHORT tib2_fMCForceFlag;
};

struct TIB {
    PVOID tib_pexchain;  // head of the exception handler chain
    PVOID tib_pstack;
    PVOID tib_pstacklimit;
    TIB2* tib_ptib2;
    ULONG tib_version;
    ULONG tib_ordinal;
};

struct PIB {
    ULONG pib_ulpid;
    ULONG pib_ulppid;
    HMODULE pib_hmte;  // the program's module
    PCHAR pib_pchcmd;
    PCHAR pib_pchenv;
    ULONG pib_flstatus;
    ULONG pib_ultype;
};

struct EAOP2;          // extended attributes; never passed here
struct CONTEXTRECORD;  // the processor state; never looked into

constexpr ULONG EXCEPTION_MAXIMUM_PARAMETERS = 4;

struct EXCEPTIONREPORTRECORD {
    ULONG ExceptionNum;
    ULONG fHandlerFlags;
    EXCEPTIONREPORTRECORD* NestedExceptionReportRecord;
    PVOID ExceptionAddress;
    ULONG cParameters;
    ULONG ExceptionInfo[EXCEPTION_MAXIMUM_PARAMETERS];
};

struct EXCEPTIONREGISTRATIONRECORD;
using ERR = ULONG(OS2_API*)(EXCEPTIONREPORTRECORD*, EXCEPTIONREGISTRATIONRECORD*, CONTEXTRECORD*, PVOID);

// Lives on the stack of the thread it guards, for as long as it is registered.
struct EXCEPTIONREGISTRATIONRECORD {
    EXCEPTIONREGISTRATIONRECORD* prev_structure;
    ERR ExceptionHandler;
};

static_assert(sizeof(FDATE) == 2 && sizeof(FTIME) == 2);
static_assert(sizeof(FILESTATUS3) == 24 && offsetof(FILEFINDBUF3, achName) == 29);
#if defined(__OS2__)
static_assert(sizeof(PIB) == 28 && sizeof(TIB) == 24 && sizeof(EXCEPTIONREPORTRECORD) == 36);
#endif

// Return codes.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_INVALID_FUNCTION = 1;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_INVALID_ACCESS = 12;
constexpr APIRET ERROR_INVALID_DRIVE = 15;
constexpr APIRET ERROR_NO_MORE_FILES = 18;
constexpr APIRET ERROR_BAD_LENGTH = 24;
constexpr APIRET ERROR_GEN_FAILURE = 31;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_LOCK_VIOLATION = 33;
constexpr APIRET ERROR_HANDLE_DISK_FULL = 39;
constexpr APIRET ERROR_FILE_EXISTS = 80;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_BROKEN_PIPE = 109;
constexpr APIRET ERROR_OPEN_FAILED = 110;  // the open flags said to fail: missing, or there
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_INVALID_NAME = 123;
constexpr APIRET ERROR_INVALID_LEVEL = 124;
constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
constexpr APIRET ERROR_SEEK_ON_DEVICE = 132;
constexpr APIRET ERROR_EAS_NOT_SUPPORTED = 282;
constexpr APIRET ERROR_INVALID_ADDRESS = 487;

// DosQueryHType: the kind of handle in the low byte of its type.
constexpr ULONG HANDTYPE_FILE = 0x0000;
constexpr ULONG HANDTYPE_DEVICE = 0x0001;
constexpr ULONG HANDTYPE_PIPE = 0x0002;

// DosOpen: fsOpenFlags (what to do when the file is missing, and when it exists).
constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
// fsOpenMode: the DOS open mode's layout in its low byte.
constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
constexpr ULONG OPEN_FLAGS_DASD = 0x8000;
// pulAction
constexpr ULONG FILE_EXISTED = 1;
constexpr ULONG FILE_CREATED = 2;
constexpr ULONG FILE_TRUNCATED = 3;

// File attributes; the high byte of a search mask holds the must-have bits.
constexpr ULONG FILE_NORMAL = 0x0000;
constexpr ULONG FILE_READONLY = 0x0001;
constexpr ULONG FILE_HIDDEN = 0x0002;
constexpr ULONG FILE_SYSTEM = 0x0004;
constexpr ULONG FILE_DIRECTORY = 0x0010;
constexpr ULONG FILE_ARCHIVED = 0x0020;

// DosSetFilePtr
constexpr ULONG FILE_BEGIN = 0;
constexpr ULONG FILE_CURRENT = 1;
constexpr ULONG FILE_END = 2;

// Information levels
constexpr ULONG FIL_STANDARD = 1;

// DosFindFirst
constexpr HDIR HDIR_SYSTEM = 1;
constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;

// DosAllocMem
constexpr ULONG PAG_READ = 0x0001;
constexpr ULONG PAG_WRITE = 0x0002;
constexpr ULONG PAG_EXECUTE = 0x0004;
constexpr ULONG PAG_GUARD = 0x0008;
constexpr ULONG PAG_COMMIT = 0x0010;
constexpr ULONG OBJ_TILE = 0x0040;

// DosQuerySysInfo
constexpr ULONG QSV_TOTPHYSMEM = 17;
constexpr ULONG QSV_TOTRESMEM = 18;
constexpr ULONG QSV_TOTAVAILMEM = 19;
constexpr ULONG QSV_MAXPRMEM = 20;

// DosExit
constexpr ULONG EXIT_THREAD = 0;
constexpr ULONG EXIT_PROCESS = 1;

// Exception codes, flags and handler results.
constexpr ULONG XCPT_GUARD_PAGE_VIOLATION = 0x80000001u;
constexpr ULONG XCPT_UNABLE_TO_GROW_STACK = 0x80010001u;
constexpr ULONG XCPT_ACCESS_VIOLATION = 0xC0000005u;
constexpr ULONG XCPT_IN_PAGE_ERROR = 0xC0000006u;
constexpr ULONG XCPT_ILLEGAL_INSTRUCTION = 0xC000001Cu;
constexpr ULONG XCPT_ARRAY_BOUNDS_EXCEEDED = 0xC0000093u;
constexpr ULONG XCPT_FLOAT_DENORMAL_OPERAND = 0xC0000094u;
constexpr ULONG XCPT_FLOAT_DIVIDE_BY_ZERO = 0xC0000095u;
constexpr ULONG XCPT_FLOAT_INEXACT_RESULT = 0xC0000096u;
constexpr ULONG XCPT_FLOAT_INVALID_OPERATION = 0xC0000097u;
constexpr ULONG XCPT_FLOAT_OVERFLOW = 0xC0000098u;
constexpr ULONG XCPT_FLOAT_STACK_CHECK = 0xC0000099u;
constexpr ULONG XCPT_FLOAT_UNDERFLOW = 0xC000009Au;
constexpr ULONG XCPT_INTEGER_DIVIDE_BY_ZERO = 0xC000009Bu;
constexpr ULONG XCPT_INTEGER_OVERFLOW = 0xC000009Cu;
constexpr ULONG XCPT_PRIVILEGED_INSTRUCTION = 0xC000009Du;
constexpr ULONG XCPT_PROCESS_TERMINATE = 0xC0010001u;
constexpr ULONG XCPT_ASYNC_PROCESS_TERMINATE = 0xC0010002u;
constexpr ULONG XCPT_SIGNAL = 0xC0010003u;
// ExceptionInfo[0] of XCPT_SIGNAL
constexpr ULONG XCPT_SIGNAL_INTR = 1;
constexpr ULONG XCPT_SIGNAL_KILLPROC = 3;
constexpr ULONG XCPT_SIGNAL_BREAK = 4;
// ExceptionInfo[0] of XCPT_ACCESS_VIOLATION; [1] is the address touched
constexpr ULONG XCPT_UNKNOWN_ACCESS = 0;
constexpr ULONG XCPT_READ_ACCESS = 1;
constexpr ULONG XCPT_WRITE_ACCESS = 2;
// fHandlerFlags
constexpr ULONG EH_NONCONTINUABLE = 0x01;
constexpr ULONG EH_UNWINDING = 0x02;
constexpr ULONG EH_EXIT_UNWIND = 0x04;
constexpr ULONG EH_STACK_INVALID = 0x08;
constexpr ULONG EH_NESTED_CALL = 0x10;
constexpr ULONG XCPT_CONTINUE_SEARCH = 0x00000000u;
constexpr ULONG XCPT_CONTINUE_EXECUTION = 0xFFFFFFFFu;

extern "C" {

APIRET OS2_API DosOpen(PCSZ pszFileName, HFILE* pHf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
                       ULONG fsOpenFlags, ULONG fsOpenMode, EAOP2* peaop2);                        // 273
APIRET OS2_API DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual);                 // 281
APIRET OS2_API DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual);         // 282
APIRET OS2_API DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, ULONG* ibActual);                  // 256
APIRET OS2_API DosSetFileSize(HFILE hFile, ULONG cbSize);                                          // 272
APIRET OS2_API DosResetBuffer(HFILE hFile);                                                        // 254
APIRET OS2_API DosClose(HFILE hFile);                                                              // 257
APIRET OS2_API DosDelete(PCSZ pszFile);                                                            // 259
APIRET OS2_API DosMove(PCSZ pszOld, PCSZ pszNew);                                                  // 271

APIRET OS2_API DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);  // 223
APIRET OS2_API DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf,
                              ULONG flOptions);                                                    // 219
APIRET OS2_API DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);         // 279
APIRET OS2_API DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);        // 218
APIRET OS2_API DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr);                              // 224

APIRET OS2_API DosCreateDir(PCSZ pszDirName, EAOP2* peaop2);                                       // 270
APIRET OS2_API DosFindFirst(PCSZ pszPattern, HDIR* phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                            ULONG* pcFileNames, ULONG ulInfoLevel);                                // 264
APIRET OS2_API DosFindClose(HDIR hDir);                                                            // 263
APIRET OS2_API DosQueryCurrentDisk(ULONG* pdisknum, ULONG* plogical);                              // 275
APIRET OS2_API DosQueryCurrentDir(ULONG disknum, BYTE* pBuf, ULONG* pcbBuf);                       // 274

APIRET OS2_API DosGetDateTime(DATETIME* pdt);                                                      // 230
APIRET OS2_API DosGetInfoBlocks(TIB** pptib, PIB** pppib);                                         // 312
APIRET OS2_API DosQueryModuleName(HMODULE hmod, ULONG cbName, PCHAR pch);                          // 320
APIRET OS2_API DosQueryCp(ULONG cb, ULONG* arCP, ULONG* pcCP);                                     // 291
constexpr ULONG CP_UTF8 = 1208;

APIRET OS2_API DosAllocMem(PVOID* ppb, ULONG cb, ULONG flag);                                      // 299
APIRET OS2_API DosFreeMem(PVOID pb);                                                               // 304
APIRET OS2_API DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);                 // 348

[[noreturn]] void OS2_API DosExit(ULONG action, ULONG result);                                     // 234
APIRET OS2_API DosSetExceptionHandler(EXCEPTIONREGISTRATIONRECORD* pERegRec);                      // 354
APIRET OS2_API DosEnterMustComplete(ULONG* pulNesting);                                            // 380

}  // extern "C"

// The base a code address is counted from. On OS/2 the flat address is the report form itself;
// on the 64-bit host an address does not fit 32 bits, so the offset from the program image's
// base stands for it.
#if defined(__OS2__)
inline uintptr_t codeBase() { return 0; }
#else
}  // namespace os2
extern "C" char __executable_start[];  // the host linker's name for the image base
namespace os2 {
inline uintptr_t codeBase() { return reinterpret_cast<uintptr_t>(__executable_start); }
#endif

}  // namespace os2
