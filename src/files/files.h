// Path functions, existence tests, directories, deletion, the reserve copy, and the pending I/O
// status that every file operation shares. Calls the platform services only.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "runtime/shorttext.h"

// A failure of the file layer itself, with the run-time I/O error's number as its code (101, a
// write the platform took only in part; 103/104/105, a file used in the wrong state).
constexpr platform::Status ioError(int32_t number) { return platform::Status{platform::Failure::other, number}; }

// Pending I/O status: the first failure of the file operations since it was cleared; a later
// result, failed or not, leaves it as it is.
platform::Status ioStatus();
void setIoStatus(platform::Status status);
void clearIoStatus();
bool ioStatusOk();

// The directory of the running program's file, with its trailing backslash; set at start-up.
extern ShortText ProgramDir;

constexpr uint32_t attrReadOnly = 1;
constexpr uint32_t attrHidden = 2;
constexpr uint32_t attrSystem = 4;
constexpr uint32_t attrVolume = 8;
constexpr uint32_t attrDirectory = 16;
constexpr uint32_t attrArchive = 32;

ShortText addTrailingBackslash(const ShortText& path);
ShortText directoryOf(const ShortText& path);
ShortText pathBeside(const ShortText& referencePath, const ShortText& fileName);
ShortText programDirectory();
ShortText fullPath(const ShortText& path);
// Whether two names are one, as the systems compare names: blind to the case of letters.
bool sameName(const ShortText& a, const ShortText& b);

// attributes is 0 when the query fails.
platform::Status fileAttributes(const ShortText& name, uint32_t& attributes);
platform::Status setFileAttributes(const ShortText& name, uint32_t attributes);

bool fileExists(const ShortText& name);
// The last-write time of a file in the packed local form, read through a read-only open;
// false when the file cannot be opened.
bool fileTimeOf(const ShortText& name, uint32_t& packed);
bool directoryExists(const ShortText& path);
void makeDirectoryPath(const ShortText& path);
bool deleteFile(const ShortText& name);
// An empty file, created or truncated, on the disk (its name too) when this gives true.
bool createEmptyFile(const ShortText& name);

uint32_t copyBufferSize();
// The bytes and the time stamp of a file this program holds open for reading (read from its
// start, through the open it has, so that no second open can meet the sharing of the first),
// into a name that must be free, so that two programs cannot copy into one file. The source's
// own attributes are never changed, and the copy is done only once it is on the disk. The
// attributes of sourceName are handed back rather than given, so that the copy can still be
// renamed or deleted (a read-only one could not be everywhere). made turns true the moment the new file exists, and
// false again if the failed copy deletes it: a run-time error in between still leaves the
// caller knowing whether the file is theirs.
enum class CopyResult : uint8_t { copied, nameTaken, failed };
CopyResult copyToNewFile(platform::FileHandle source, const ShortText& sourceName, const ShortText& destination,
                         uint32_t& attributes, bool& made);

// True when the file opens for reading as a copy's source does.
bool fileOpensForReading(const ShortText& name);

// Gives the file `from` the name `to` in the same directory; a file of that name, read-only
// or not, is replaced. True when it is done; on failure a file of that name is kept as it was
// (on platforms that delete it first, unless the deletion was all that could be done).
bool replaceFile(const ShortText& from, const ShortText& to);

// The file a one-step operation of the file layer makes while it works (a copy, a file being
// created). A run-time error in between leaves it open, and an open file cannot be deleted on
// every platform: the end of a run closes it with closeHeldFiles.
void holdFile(platform::FileHandle handle);
void closeHeldFile();  // a failure is left in the pending I/O status
void closeHeldFiles();

// The name exactly as the platform gets it (the build's longest name applies): a pointer into
// holder, valid while holder lives.
const char* platformName(const ShortText& name, ShortText& holder, bool isDirectory = false);
