// Path functions, existence tests, directories, deletion, the reserve copy, and the pending I/O
// status that every file operation shares. Calls the platform services only.
#pragma once

#include <cstdint>

#include "platform/variants.h"
#include "runtime/shorttext.h"

// Pending I/O status: 0, the platform's error code, or 103/104/105 for a file used in the wrong
// state. A success never clears it.
int32_t ioStatus();
void setIoStatus(int32_t status);  // keeps the first failure: only sets while the status is 0
void clearIoStatus();
bool ioStatusOk();

// Overwritten by every attribute, time-stamp and directory-search operation.
extern int32_t LastFileError;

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

uint32_t fileAttributes(const ShortText& name);  // 0 when the query fails; sets LastFileError
void setFileAttributes(const ShortText& name, uint32_t attributes);

bool fileExists(const ShortText& name);
bool directoryExists(const ShortText& path);
void makeDirectoryPath(const ShortText& path);
bool deleteFile(const ShortText& name);
bool createEmptyFile(const ShortText& name);

uint32_t copyBufferSize();
bool copyFile(const ShortText& source, const ShortText& destination);
// The same with another build's values (its copy-buffer limit and open modes), for tests.
uint32_t copyBufferSize(const platform::BuildValues& build);
bool copyFile(const ShortText& source, const ShortText& destination, const platform::BuildValues& build);

// The name exactly as the platform gets it (the build's longest name applies): a pointer into
// holder, valid while holder lives.
const char* platformName(const ShortText& name, ShortText& holder, bool isDirectory = false);
const char* platformName(const ShortText& name, ShortText& holder, bool isDirectory,
                         const platform::BuildValues& build);
