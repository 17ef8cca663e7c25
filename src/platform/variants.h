// Everything in which the three programs differ, as one table of facts.
// No platform code: the per-build services read their row, and the tests read all three.
#pragma once

#include <cstdint>

namespace platform {

enum class Build : uint8_t { w32, os2, dpmi };

// How the language support layer reports a run-time error that no handler took.
enum class FallbackLine : uint8_t {
    standardErrorWithThread,  // "Runtime error N at XXXXXXXX ... TID=1." on standard error
    dosFixedWidth,            // "Runtime error 000 at 0000:0000." on standard output
};

struct BuildValues {
    Build build;
    const char* titleTag;          // between "Velkor " and " ver 0.3"
    const char* programName;       // file name of the program, without extension
    uint16_t echolistMode;         // mode word of the echolist BufferedFile
    uint16_t configMode;           // mode word of fastecho.cfg
    uint8_t textReadMode;          // OpenMode of openTextForRead
    uint8_t textAppendMode;        // OpenMode of openTextForAppend
    uint8_t copySourceMode;        // OpenMode of the source in copyFile
    uint8_t createMode;            // OpenMode of every create
    uint32_t longestFileName;      // longer names are cut before they reach the platform
    uint32_t longestDirectoryName; // likewise, for a directory to create
    uint32_t copyBufferLimit;      // upper bound of copyBufferSize
    int32_t listCapacity;          // ItemList items; growing past it is run-time error 214
    uint32_t searchMask;           // attribute mask of directoryExists
    bool heapFigureIsFreeMemory;   // the heap meter measures the fall of free memory
    bool upcasesFullPath;          // fullPath turns a-z into A-Z
    FallbackLine fallbackLine;
    bool renamesOntoAFile;         // replaceFile takes the name of an existing file in one step
};

// Mode word: high byte is the action, low byte the OpenMode.
constexpr uint16_t openAction = 0x3D00;
constexpr uint16_t createAction = 0x3C00;
constexpr uint16_t createNewAction = 0x5B00;  // fails when the file exists
// Opens an existing file for appendFile (platform.h). No DOS function: DOS and OS/2 open it as
// 3Dh does and move to the end before each write.
constexpr uint16_t appendAction = 0xAD00;

constexpr BuildValues w32Values{
    .build = Build::w32,
    .titleTag = "[W32]",
    .programName = "velkor-w32",
    .echolistMode = 0x3D40,
    .configMode = 0x3D42,
    .textReadMode = 0x40,
    .textAppendMode = 0x42,
    .copySourceMode = 0x40,
    .createMode = 0x42,
    .longestFileName = 255,
    .longestDirectoryName = 255,
    .copyBufferLimit = 262144,
    .listCapacity = 134217728,
    .searchMask = 63,
    .heapFigureIsFreeMemory = false,
    .upcasesFullPath = false,
    .fallbackLine = FallbackLine::standardErrorWithThread,
    .renamesOntoAFile = true,
};

constexpr BuildValues os2Values{
    .build = Build::os2,
    .titleTag = "[OS2]",
    .programName = "velkor-os2",
    .echolistMode = 0x3D40,
    .configMode = 0x3D42,
    .textReadMode = 0x40,
    .textAppendMode = 0x42,
    .copySourceMode = 0x40,
    .createMode = 0x42,
    .longestFileName = 255,
    .longestDirectoryName = 255,
    .copyBufferLimit = 262144,
    .listCapacity = 134217728,
    .searchMask = 55,
    .heapFigureIsFreeMemory = false,
    .upcasesFullPath = false,
    .fallbackLine = FallbackLine::standardErrorWithThread,
    .renamesOntoAFile = false,
};

constexpr BuildValues dpmiValues{
    .build = Build::dpmi,
    .titleTag = "[DPMI]",
    .programName = "velkor-dpmi",
    .echolistMode = 0x3D00,
    .configMode = 0x3D02,
    .textReadMode = 0x00,
    .textAppendMode = 0x02,
    .copySourceMode = 0x40,
    .createMode = 0x02,
    .longestFileName = 79,
    .longestDirectoryName = 127,
    .copyBufferLimit = 65528,
    .listCapacity = 16380,
    .searchMask = 63,
    .heapFigureIsFreeMemory = true,
    .upcasesFullPath = true,
    .fallbackLine = FallbackLine::dosFixedWidth,
    .renamesOntoAFile = false,
};

constexpr const BuildValues* allBuilds[] = {&w32Values, &os2Values, &dpmiValues};

// The row of the program being built; defined once in each platform directory.
const BuildValues& thisBuild();

}  // namespace platform
