// Our own declarations of what velkor-dpmi calls below its services, side by side: the DOS
// functions of interrupt 21h, the two DPMI host services for faults, and what the extender's
// KERNEL start-up hands over. On the host, platform/host/dos.cpp stands in for all of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The registers of an interrupt 21h call. Byte registers are the halves of their words.
// On DOS the far pointers DS:DX, DS:SI and ES:DI are a selector and the offset in DX, SI or
// DI; the host stand-in carries each as a plain pointer instead and ignores DX, SI and DI
// where a pointer is meant.
struct DosRegisters {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    uint16_t flags = 0;
    void* dsDx = nullptr;
    void* dsSi = nullptr;
    void* esDi = nullptr;

    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax & 0xFFu); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFFu); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFFu); }
    void setAx(uint8_t high, uint8_t low) { ax = static_cast<uint16_t>(high << 8 | low); }
    void setCx(uint8_t high, uint8_t low) { cx = static_cast<uint16_t>(high << 8 | low); }
    void setDx(uint8_t high, uint8_t low) { dx = static_cast<uint16_t>(high << 8 | low); }
    // A failed function sets the carry flag and leaves the DOS error code in AX.
    bool carry() const { return (flags & carryFlag) != 0; }

    static constexpr uint16_t carryFlag = 1;
};

// Function numbers (AH) of the calls the build makes.
enum Function : uint8_t {
    displayString = 0x09,       // DS:DX text ending in '$', to standard output
    currentDrive = 0x19,        // AL = drive, 0 for A:
    setTransferArea = 0x1A,     // DS:DX: the 43-byte area that 4Eh fills
    getDate = 0x2A,             // CX year, DH month, DL day, AL day of the week
    getTime = 0x2C,             // CH hour, CL minute, DH second, DL hundredths
    getVersion = 0x30,          // AL major, AH minor
    makeDirectory = 0x39,       // DS:DX name
    createFile = 0x3C,          // CX attributes, DS:DX name; AX handle, read and write
    openFile = 0x3D,            // AL OpenMode, DS:DX name; AX handle
    closeFile = 0x3E,           // BX handle
    readFile = 0x3F,            // BX handle, CX count, DS:DX buffer; AX bytes read
    writeFile = 0x40,           // BX handle, CX count, DS:DX bytes; AX written; CX 0 cuts the file
    deleteFile = 0x41,          // DS:DX name
    seekFile = 0x42,            // AL origin (0 start, 1 current, 2 end), BX, CX:DX offset; DX:AX
    fileAttributes = 0x43,      // AL 0 get (CX out) or 1 set (CX in), DS:DX name
    currentDirectory = 0x47,    // DL drive (0 current, 1 A:), DS:SI 64-byte buffer
    exitProcess = 0x4C,         // AL exit code
    findFirst = 0x4E,           // CX attribute mask, DS:DX pattern; fills the transfer area
    renameFile = 0x56,          // DS:DX name, ES:DI new name; fails with 5 when that name exists
    fileDateTime = 0x57,        // AL 0 get or 1 set, BX handle, CX time, DX date
    createNewFile = 0x5B,       // like 3Ch, but fails with 80 when the name exists
    commitFile = 0x68,          // BX handle: its buffers and directory entry go to the disk (DOS 3.3)
};

// DOS error codes the build looks at.
constexpr uint16_t errorInvalidFunction = 1;
constexpr uint16_t errorFileNotFound = 2;
constexpr uint16_t errorPathNotFound = 3;
constexpr uint16_t errorAccessDenied = 5;
constexpr uint16_t errorInvalidHandle = 6;
constexpr uint16_t errorInvalidAccess = 12;
constexpr uint16_t errorInvalidDrive = 15;
constexpr uint16_t errorNoMoreFiles = 18;
constexpr uint16_t errorSharingViolation = 32;
constexpr uint16_t errorLockViolation = 33;
constexpr uint16_t errorDiskFull = 39;  // DOS 4 and later
constexpr uint16_t errorFileExists = 80;

// What function 4Eh leaves in the transfer area.
struct FindData {
    uint8_t reserved[21];  // the search state of DOS
    uint8_t attributes;
    uint8_t time[2];
    uint8_t date[2];
    uint8_t size[4];
    char name[13];  // 8.3, zero-terminated
};
static_assert(sizeof(FindData) == 43);

constexpr size_t currentDirectorySize = 64;  // what function 47h may write

void int21(DosRegisters& registers);

// DPMI host services (interrupt 31h): function 0203h sets the handler of a processor
// exception. The handler is called with the fault's frame and must not return; on DOS the
// frame holds CS:EIP, here the address of the faulting instruction.
enum Exception : uint8_t {
    divideError = 0x00,
    overflow = 0x04,
    boundRange = 0x05,
    invalidOpcode = 0x06,
    stackFault = 0x0C,
    generalProtection = 0x0D,
    pageFault = 0x0E,
    floatingPointError = 0x10,
};
struct ExceptionFrame {
    uint8_t exception;
    uint32_t errorCode;
    const void* instruction;
};
using ExceptionHandler = void (*)(const ExceptionFrame& frame);
void setExceptionHandler(uint8_t exception, ExceptionHandler handler);

// Function 25h: the handler of a software interrupt; the build sets interrupt 23h, Ctrl-C.
// On DOS the address goes in DS:DX; here it is a plain function pointer.
constexpr uint8_t ctrlCInterrupt = 0x23;
using InterruptHandler = void (*)();
void setInterruptVector(uint8_t interrupt, InterruptHandler handler);

// Start-up (the extender's KERNEL). The environment block: zero-terminated strings, an empty
// string, and from DOS 3.0 on a word count (1) and the path of the program's file. On DOS its
// selector stands at offset 2Ch of the program segment prefix; here it is a plain pointer.
const char* environmentBlock();

// The command tail at offset 80h of the program segment prefix: a count byte, then that many
// characters, then a CR. On DOS it is reached through the prefix's selector; here a pointer.
const uint8_t* commandTail();

// Function 6601h: the active code page (BX). The host stand-in gives 65001 for a UTF-8 locale.
uint16_t activeCodePage();
constexpr uint16_t utf8CodePage = 65001;

// The address from which code offsets are counted: the start of the program's code.
const void* codeBase();

// Runs entry on the program's own stack of stackBytes. On DOS the loader sets the stack up
// from the executable's header; the host stand-in makes a region with room below the
// program's part for its own calls and a guard page under all of it (see host/dos.cpp).
[[noreturn]] void startProgram(void (*entry)(), uint32_t stackBytes);

}  // namespace dos
