// Platform services: everything the runtime and the program need from an operating system.
// Each build implements this in its own directory (w32, os2, dpmi); nothing of an OS shows here.
// Names are zero-terminated. A call that can fail gives a Status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/variants.h"

namespace platform {

// What went wrong, in the terms the program acts on. Each build reads its own codes into these
// in one place (statusOfCode); nothing above the platform looks at a code to decide.
enum class Failure : uint8_t {
    none,
    notFound,      // no such file, or a search that matched nothing
    pathNotFound,  // a directory on the way, or the drive, is not there
    accessDenied,  // read-only, a directory in a file's place, no permission
    inUse,         // another open's sharing or lock is in the way
    exists,        // exclusive creation of a name that is taken
    diskFull,
    other,
};

// The result of a platform call: the kind, and the platform's own code (0 with none) for the
// texts that show it.
struct Status {
    Failure failure = Failure::none;
    int32_t code = 0;

    constexpr bool ok() const { return failure == Failure::none; }
    constexpr bool failed() const { return failure != Failure::none; }
    constexpr bool is(Failure kind) const { return failure == kind; }
};

// The build's own failure code as a Status (0: success); the one place where each build reads
// its codes. action is the action of the open the code answers (openAction, ...), 0 for any
// other call: the same code can mean a missing file to one open and a taken name to another.
Status statusOfCode(uint32_t code, uint16_t action = 0);

// An open file. The value is the build's own handle, widened.
using FileHandle = intptr_t;

// Files. modeWord: high byte openAction (the file must exist) or createAction (created or
// truncated to 0 bytes) or createNewAction (fails when the name exists) or appendAction (the
// file must exist; written with appendFile), low byte the OpenMode (bits 0-1 access, bits 4-6
// sharing).
Status openFile(const char* name, uint16_t modeWord, FileHandle& handle);
Status readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t& done);
Status writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done);
// Writes at the end of the file as it is at that moment, so that what other programs added
// since the open is kept: the only write of a handle opened with appendAction, which reads and
// moves as any other, but is never cut (velkor-w32's cannot be). velkor-w32's handle has FILE_APPEND_DATA without
// FILE_WRITE_DATA, and Windows puts each write at the end in one step; velkor-os2 and
// velkor-dpmi move to the end and then write, two calls between which another program's write
// can still land.
Status appendFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t& done);
Status seekFile(FileHandle handle, uint32_t position);
Status fileSize(FileHandle handle, uint32_t& size);
Status truncateFile(FileHandle handle);  // at the current position
// What was written through the handle is on the disk, not only in the system's cache, when
// this returns: a power cut afterwards cannot take it.
Status flushFile(FileHandle handle);
Status closeFile(FileHandle handle);
Status deleteFile(const char* name);
// Gives the file `from` the name `to` in the same directory, replacing a file of that name.
// Where the platform cannot rename onto an existing name, that file is deleted first.
Status replaceFile(const char* from, const char* to);

// Attributes (read-only 1, hidden 2, system 4, volume 8, directory 16, archive 32).
Status fileAttributes(const char* name, uint32_t& attributes);
Status setFileAttributes(const char* name, uint32_t attributes);

// Last-write time in the packed local DOS form (date in the upper 16 bits).
Status fileTime(FileHandle handle, uint32_t& packed);
Status setFileTime(FileHandle handle, uint32_t packed);

Status createDirectory(const char* name);

// Looks for one entry that matches the pattern and the attribute mask, then closes the search.
// ok when an entry was found.
Status findFirstEntry(const char* pattern, uint32_t attributeMask);

// The absolute form of a non-empty path in the program's form (platform/pathexpansion.h: the
// build's case, a name's trailing dot kept), or false when the platform cannot expand it.
bool fullPath(const char* path, char* result, size_t resultSize);

// The current directory of the current drive, without a trailing backslash (a root keeps
// its own: "Z:\"), in the same form.
bool currentDirectory(char* result, size_t resultSize);

// The local date and time of one reading of the clock: both belong to the same instant, also
// at midnight.
struct LocalDateTime { uint16_t year; uint8_t month, day, hour, minute, second; };
LocalDateTime localDateTime();

// Full path of the running program's file (empty when the platform cannot tell).
void programPath(char* result, size_t resultSize);

// The host beneath the system, where a program runs over stand-ins of its system (the host
// programs): the host directory that a drive's root stands for, and the setting that maps drive
// letters to host directories. On a real system there is none: hostDirectory is false for
// every drive, and driveMapSetting gives hostBeneath false.
// hostDirectory: false when there is no host beneath, or the drive (a letter) is not mapped;
// the directory need not exist.
bool hostDirectory(char drive, char* result, size_t resultSize);
struct DriveMapSetting {
    bool hostBeneath;
    const char* name;  // the setting's name ("" without a host)
    bool set;
    bool wellFormed;   // each entry in its form (a letter, "=", a host directory)
    char text[256];    // as it is set, zero-terminated and cut to fit
};
void driveMapSetting(DriveMapSetting& setting);

// The command line's arguments as one text, as it stands behind the program's name (a DOS
// command tail), zero-terminated and cut to fit; empty when there are none.
void commandArguments(char* result, size_t resultSize);

// True when the console takes UTF-8: velkor-check then shows code page 866 text converted.
bool consoleShowsUtf8();

// Raw bytes, handed on at once. Standard output tells whether every byte went out (a full disk
// or a closed pipe: not), which only velkor-check acts on.
bool writeStandardOutput(const void* bytes, uint32_t count);
void writeStandardError(const void* bytes, uint32_t count);

// Memory blocks of the platform; null when the request cannot be met.
void* allocateBlock(uint32_t size);
void releaseBlock(void* block, uint32_t size);

// Free memory as the platform reports it (capped at 2147483647).
uint32_t freeMemory();

[[noreturn]] void exitProcess(uint32_t exitCode);

// Processor and system faults: the platform calls the handler with the run-time error number,
// the code address of the fault and the platform's exception code (0 when there is none).
using FaultHandler = void (*)(int32_t errorNumber, uint32_t address, uint32_t exceptionCode);
void installFaultHandler(FaultHandler handler);

// The end path has begun: from here on Ctrl-C and Ctrl-Break are ignored, one waiting too, so
// the process ends as the end path ends it. Also called from within a fault's handler.
void ignoreInterruptions();

// The code address, in the build's report form, of a return address taken in the program.
uint32_t codeAddress(const void* returnAddress);

// Writes the fallback line of an unhandled run-time error, made by the runtime, to the build's
// own channel: standard error, or DOS function 09h.
void writeFallbackLine(const char* text, uint32_t length);

}  // namespace platform

// The program's own entry, called by the platform once the process is set up.
extern "C" [[noreturn]] void velkorMain();

// The build's process entry: sets up what the platform needs, then calls velkorMain(). The
// entry point of the real Windows program; main() calls it on the host.
extern "C" [[noreturn]] void velkorStart();
