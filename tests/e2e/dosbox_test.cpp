// velkor-dpmi's DOS stand-in held against the DOS of DOSBox, where sysops keep their tosser.
// One table of interrupt 21h calls is written as CASES.DAT; INT21.COM (tests/dos/int21table.asm)
// runs it in DOSBox on a directory mounted as C:, dos::int21 runs it here on a copy of that
// directory mapped as C: by VELKOR_DRIVES, and the result lines are compared one by one. The
// differences that stay are stated in the table, each with what both sides answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dpmi/dos.h"
#include "platform/dpmi/fullpath.h"
#include "platform/packing.h"
#include "support/testenv.h"

#ifndef VELKOR_SOURCE_DIR
#error "VELKOR_SOURCE_DIR names the source tree, whose tests/dos holds the DOS program"
#endif

namespace {

// A record of CASES.DAT, 128 bytes: AL, AH, BX, CX, DX (words little-endian), the flags, the
// handle slot, what DX, SI and DI point at, the kind of result, two unused bytes, the first
// name (64 bytes) and the second (48). AH 0 ends the table.
constexpr size_t recordSize = 128, firstName = 16, secondName = 80;
constexpr uint8_t useSlot = 1;     // BX is the handle kept in the slot
constexpr uint8_t keepHandle = 2;  // AX of a call that succeeds goes into the slot
enum Pointer : uint8_t { value, first, second, buffer };  // the buffer is also the transfer area
// What a result line shows after the carry: AX when the call failed (nothing for fullName,
// whose stand-in side has no code), else by kind: nothing, "handle" (the numbers differ between
// systems), AX, DX:AX, CX, CX and DX, AX and the text in the buffer, that text alone, the entry
// found (attribute, size, name), the full name, or the program's path from the environment.
enum Kind : uint8_t { status, handle, count, position, cxOut, cxDx, readText, text, found, fullName, programPath };

struct Call {
    std::string what;
    uint8_t ah = 0, al = 0;
    uint16_t bx = 0, cx = 0, dx = 0;
    uint8_t flags = 0, slot = 0;
    Pointer dsDx = value, dsSi = value, esDi = value;
    Kind kind = status;
    std::string name1, name2;
    // A difference that stays, explained in the DOS stand-in's opening comment: DOSBox's line
    // ('#' stands for any hex digit) and the stand-in's. asRoot: DOSBox answers so only when
    // run as root, since it leaves permission checks to the host.
    std::string dosbox, standIn;
    bool asRoot = false;

    Call differs(std::string dosboxLine, std::string standInLine, bool onlyAsRoot = false) const {
        Call c = *this;
        c.dosbox = std::move(dosboxLine);
        c.standIn = std::move(standInLine);
        c.asRoot = onlyAsRoot;
        return c;
    }
};

Call make(std::string what, uint8_t ah, uint8_t al) {
    Call c;
    c.what = std::move(what);
    c.ah = ah;
    c.al = al;
    return c;
}
Call byName(std::string what, uint8_t ah, uint8_t al, const std::string& name, Kind kind = status) {
    Call c = make(std::move(what), ah, al);
    c.dsDx = first;
    c.name1 = name;
    c.kind = kind;
    return c;
}
Call onHandle(std::string what, uint8_t ah, uint8_t al, uint8_t slot, Kind kind = status) {
    Call c = make(std::move(what), ah, al);
    c.flags = useSlot;
    c.slot = slot;
    c.kind = kind;
    return c;
}
Call opening(std::string what, uint8_t ah, uint8_t mode, const std::string& name, uint8_t slot = 0) {
    Call c = byName(std::move(what), ah, mode, name, handle);
    c.flags = keepHandle;
    c.slot = slot;
    return c;
}
Call openFile(std::string what, uint8_t mode, const std::string& name, uint8_t slot = 0) {
    return opening(std::move(what), dos::openFile, mode, name, slot);
}
Call createFile(std::string what, const std::string& name, uint8_t slot = 0) {
    return opening(std::move(what), dos::createFile, 0, name, slot);
}
Call createNewFile(std::string what, const std::string& name, uint8_t slot = 0) {
    return opening(std::move(what), dos::createNewFile, 0, name, slot);
}
Call closeFile(std::string what, uint8_t slot = 0) { return onHandle(std::move(what), dos::closeFile, 0, slot); }
Call readFile(std::string what, uint16_t count, uint8_t slot = 0) {
    Call c = onHandle(std::move(what), dos::readFile, 0, slot, readText);
    c.cx = count;
    c.dsDx = buffer;
    return c;
}
Call writeFile(std::string what, const std::string& bytes, uint8_t slot = 0) {
    Call c = onHandle(std::move(what), dos::writeFile, 0, slot, count);
    c.cx = static_cast<uint16_t>(bytes.size());
    c.dsDx = first;
    c.name1 = bytes;
    return c;
}
Call truncateFile(std::string what, uint8_t slot = 0) {
    Call c = onHandle(std::move(what), dos::writeFile, 0, slot, count);
    c.dsDx = buffer;
    return c;
}
Call seekFile(std::string what, uint8_t origin, uint32_t offset, uint8_t slot = 0) {
    Call c = onHandle(std::move(what), dos::seekFile, origin, slot, position);
    c.cx = static_cast<uint16_t>(offset >> 16);
    c.dx = static_cast<uint16_t>(offset & 0xFFFF);
    return c;
}
Call getTime(std::string what, uint8_t slot = 0) { return onHandle(std::move(what), dos::fileDateTime, 0, slot, cxDx); }
Call setTime(std::string what, uint16_t time, uint16_t date, uint8_t slot = 0) {
    Call c = onHandle(std::move(what), dos::fileDateTime, 1, slot);
    c.cx = time;
    c.dx = date;
    return c;
}
Call deleteFile(std::string what, const std::string& name) { return byName(std::move(what), dos::deleteFile, 0, name); }
Call renameFile(std::string what, const std::string& from, const std::string& to) {
    Call c = byName(std::move(what), dos::renameFile, 0, from);
    c.esDi = second;
    c.name2 = to;
    return c;
}
Call getAttributes(std::string what, const std::string& name) {
    return byName(std::move(what), dos::fileAttributes, 0, name, cxOut);
}
Call setAttributes(std::string what, const std::string& name, uint16_t attributes) {
    Call c = byName(std::move(what), dos::fileAttributes, 1, name);
    c.cx = attributes;
    return c;
}
Call makeDirectory(std::string what, const std::string& name) {
    return byName(std::move(what), dos::makeDirectory, 0, name);
}
Call findFirst(std::string what, const std::string& pattern, uint16_t mask) {
    Call c = byName(std::move(what), dos::findFirst, 0, pattern, found);
    c.cx = mask;
    return c;
}
Call directoryOf(std::string what, uint8_t drive) {
    Call c = make(std::move(what), dos::currentDirectory, 0);
    c.dx = drive;
    c.dsSi = buffer;
    c.kind = text;
    return c;
}
// Function 60h (truename) in DOSBox; velkor-dpmi builds the full name itself from 19h and 47h
// (platform/dpmi/fullpath.h), and that code is what the stand-in side runs.
constexpr uint8_t trueName = 0x60;
// DOS's own form of a full name, as 60h gives it: upper case, trailing dots dropped.
constexpr pathexpansion::Rules dosForm{true, pathexpansion::TrailingDots::dropped};
Call fullPath(std::string what, const std::string& name) {
    Call c = make(std::move(what), trueName, 0);
    c.dsSi = first;
    c.esDi = buffer;
    c.name1 = name;
    c.kind = fullName;
    return c;
}

// 2001-02-03 04:05:06 and 2010-11-12 13:14:16 in the packed form: time in CX, date in DX.
constexpr uint16_t packedTime(uint32_t h, uint32_t m, uint32_t s) {
    return static_cast<uint16_t>(packing::packStamp({1980, 0, 0, h, m, s}));
}
constexpr uint16_t packedDate(uint32_t y, uint32_t m, uint32_t d) {
    return static_cast<uint16_t>(packing::packStamp({y, m, d, 0, 0, 0}) >> 16);
}

// The files every run starts from: host names in upper, lower and mixed case, a name longer
// than 8.3, a read-only file, a directory named like a file, a file with a known time stamp.
void makeFixture(const std::string& dir) {
    testenv::writeFile(dir + "/FASTECHO.CFG", "tosser config");
    testenv::writeFile(dir + "/lower.cfg", "lower case");
    testenv::writeFile(dir + "/Mixed.Cfg", "Mixed Case");
    testenv::writeFile(dir + "/longfilename.config", "long name");
    testenv::writeFile(dir + "/readonly.cfg", "read only");
    testenv::setWritable(dir + "/readonly.cfg", false);
    testenv::writeFile(dir + "/fe/areas.bbs", "areas");
    testenv::makeDirectories(dir + "/SEM");
    testenv::makeDirectories(dir + "/DIR.CFG");
    testenv::writeFile(dir + "/stamped.txt", "stamped");
    testenv::setModificationTime(dir + "/stamped.txt", testenv::localTime(2001, 2, 3, 4, 5, 6));
}

std::vector<Call> table() {
    const uint16_t t1 = packedTime(13, 14, 16), d1 = packedDate(2010, 11, 12);
    return {
        // 3Dh: names as DOS users write them, over host names in every case.
        openFile("open an upper-case name", 0x00, "C:\\FASTECHO.CFG"),
        readFile("read it", 40),
        closeFile("close it"),
        openFile("open in lower case", 0x00, "C:\\fastecho.cfg"), closeFile("close"),
        openFile("open a lower-case host name in upper case", 0x00, "C:\\LOWER.CFG"), readFile("read", 40), closeFile("close"),
        openFile("open a mixed-case host name", 0x00, "C:\\mIXED.cFG"), readFile("read", 40), closeFile("close"),
        openFile("open a missing file", 0x00, "C:\\MISSING.CFG"),
        openFile("open in a missing directory", 0x00, "C:\\NODIR\\X.CFG"),
        openFile("open a directory", 0x00, "C:\\SEM"),
        openFile("open a directory named like a file", 0x02, "C:\\DIR.CFG"),
        openFile("open a file as a directory", 0x00, "C:\\FASTECHO.CFG\\X"),
        openFile("open a read-only file for reading", 0x00, "C:\\READONLY.CFG"), closeFile("close"),
        openFile("open a read-only file for writing", 0x01, "C:\\READONLY.CFG").differs("0 handle", "1 0005", true), closeFile("close"),
        openFile("open a read-only file for reading and writing", 0x42, "C:\\READONLY.CFG").differs("0 handle", "1 0005", true), closeFile("close"),
        openFile("open with access code 3", 0x03, "C:\\FASTECHO.CFG").differs("1 0005", "1 000C"),
        openFile("open with a name longer than 8.3", 0x00, "C:\\longfilename.config").differs("1 0002", "0 handle"), closeFile("close"),
        openFile("open the long name cut to 8.3", 0x00, "C:\\LONGFILE.CON"), closeFile("close"),
        openFile("open with a four-letter extension", 0x00, "C:\\FASTECHO.CFGX").differs("0 handle", "1 0002"), closeFile("close"),
        openFile("open with a trailing dot", 0x00, "C:\\FASTECHO.CFG.").differs("1 0002", "0 handle"), closeFile("close"),
        openFile("open through ..", 0x00, "C:\\FE\\..\\FASTECHO.CFG"), closeFile("close"),
        openFile("open through .", 0x00, "C:\\.\\FE\\.\\AREAS.BBS"), closeFile("close"),
        openFile("open with / as separator", 0x00, "C:/FE/AREAS.BBS"), closeFile("close"),
        openFile("open on the drive's current directory", 0x00, "C:FE\\AREAS.BBS"), closeFile("close"),
        openFile("open relative to the current directory", 0x00, "FE\\AREAS.BBS"), closeFile("close"),
        openFile("open on an unmapped drive", 0x00, "E:\\X.CFG"),
        openFile("open with a wildcard", 0x00, "C:\\FAST*.CFG").differs("1 0002", "1 0003"),
        openFile("open an empty name", 0x00, "").differs("1 0002", "1 0003"),
        // Sharing: the first open denies all, the second asks for reading.
        openFile("open denying others", 0x12, "C:\\FASTECHO.CFG", 0),
        openFile("open again while denied", 0x40, "C:\\FASTECHO.CFG", 1),
        closeFile("close the second", 1), closeFile("close the first", 0),
        openFile("open not inherited", 0xC0, "C:\\FASTECHO.CFG"), closeFile("close"),
        openFile("open with sharing code 5", 0x50, "C:\\FASTECHO.CFG").differs("0 handle", "1 000C"), closeFile("close"),

        // 3Ch, then the handle functions on the new file.
        createFile("create a new file", "C:\\NEW.TXT"),
        writeFile("write", "hello world"),
        seekFile("seek: where am I", 1, 0),
        seekFile("seek to 5", 0, 5),
        truncateFile("cut the file there"),
        seekFile("seek to the end", 2, 0),
        seekFile("seek back from the end", 2, 0xFFFFFFFEu),
        seekFile("seek before the start", 1, 0xFFFFFFF0u).differs("0 00000005", "1 0019"),
        seekFile("seek to the start", 0, 0),
        readFile("read what is left", 40),
        readFile("read at the end", 40),
        setTime("set the time stamp", t1, d1),
        getTime("get it back").differs("0 CX=#### DX=####", "0 CX=69C8 DX=3D6C"),
        closeFile("close"),
        closeFile("close it again"),
        createFile("create over an existing file", "C:\\lower.cfg"), readFile("nothing is left", 40), closeFile("close"),
        createFile("create on a directory", "C:\\SEM").differs("1 0002", "1 0005"),
        createFile("create in a missing directory", "C:\\NODIR\\NEW.TXT"),
        createFile("create a lower-case name", "C:\\new2.txt"), closeFile("close"),
        createFile("create through / and ..", "C:/FE/../NEW3.TXT"), closeFile("close"),
        createFile("create with a trailing dot", "C:\\NEW4."), closeFile("close"),

        // 5Bh.
        createNewFile("create-new a new name", "C:\\FE\\FRESH.TXT"), closeFile("close"),
        createNewFile("create-new an existing name", "C:\\FASTECHO.CFG"),
        createNewFile("create-new an existing name in another case", "C:\\fe\\fresh.txt"),
        createNewFile("create-new a directory's name", "C:\\SEM").differs("1 0002", "1 0050"),
        createNewFile("create-new a read-only file's name", "C:\\READONLY.CFG"),
        createNewFile("create-new in a missing directory", "C:\\NODIR\\FRESH.TXT"),

        // 57h on a file whose host time stamp is known.
        openFile("open the stamped file", 0x00, "C:\\STAMPED.TXT"), getTime("its time stamp"), closeFile("close"),

        // 4Eh.
        findFirst("find a name", "C:\\FASTECHO.CFG", 0),
        findFirst("find a lower-case host name", "C:\\LOWER.CFG", 0),
        findFirst("find a mixed-case host name", "C:\\mixed.cfg", 0),
        findFirst("find with *", "C:\\FAST*.*", 0),
        findFirst("find with ?", "C:\\FASTECHO.?FG", 0),
        findFirst("find *.BBS", "C:\\FE\\*.BBS", 0),
        findFirst("find a lone *", "C:\\FE\\*", 0),
        findFirst("find a long host name", "C:\\LONG*.*", 0).differs("0 A=20 S=00000009 [LONGFI~1.CON]", "0 A=20 S=00000009 [LONGFILENAME]"),
        findFirst("find a read-only file", "C:\\READONLY.CFG", 0).differs("0 A=20 S=00000009 [READONLY.CFG]", "0 A=21 S=00000009 [READONLY.CFG]"),
        findFirst("find the stamped file", "C:\\STAMPED.TXT", 0),
        findFirst("find without a match", "C:\\*.XYZ", 0x16),
        findFirst("find in a missing directory", "C:\\NODIR\\*.*", 0x16),
        findFirst("find a directory without its bit", "C:\\SEM", 0),
        findFirst("find a directory with its bit", "C:\\SEM", 0x10).differs("0 A=10 S=######## [SEM]", "0 A=10 S=00000000 [SEM]"),
        findFirst("find . in an empty directory", "C:\\SEM\\*.*", 0x10).differs("0 A=10 S=######## [.]", "0 A=10 S=00000000 [.]"),
        findFirst("find in an empty directory without directories", "C:\\SEM\\*.*", 0),
        findFirst("find with /", "C:/FE/AREAS.BBS", 0),
        findFirst("find through ..", "C:\\SEM\\..\\FE\\AREAS.BBS", 0),
        findFirst("find on the drive's current directory", "C:FE\\*.BBS", 0),

        // 43h.
        getAttributes("attributes of a file", "C:\\FASTECHO.CFG"),
        getAttributes("attributes of a lower-case host name", "C:\\LOWER.CFG"),
        getAttributes("attributes of a directory", "C:\\SEM").differs("0 CX=0030", "0 CX=0010"),
        getAttributes("attributes of a read-only file", "C:\\READONLY.CFG").differs("0 CX=0020", "0 CX=0021"),
        getAttributes("attributes of a missing file", "C:\\MISSING.CFG"),
        getAttributes("attributes in a missing directory", "C:\\NODIR\\X").differs("1 0002", "1 0003"),
        getAttributes("attributes with a trailing dot", "C:\\FE.").differs("0 CX=0030", "0 CX=0010"),
        getAttributes("attributes with /", "C:/FE/AREAS.BBS"),
        setAttributes("make a file read-only", "C:\\NEW.TXT", 0x21),
        getAttributes("see it read-only", "C:\\NEW.TXT").differs("0 CX=0020", "0 CX=0021"),
        openFile("open it for writing", 0x01, "C:\\NEW.TXT").differs("0 handle", "1 0005"), closeFile("close"),
        setAttributes("make it writable again", "C:\\NEW.TXT", 0x20),
        getAttributes("see it writable", "C:\\NEW.TXT"),
        setAttributes("set the attributes of a missing file", "C:\\MISSING.CFG", 0x20),

        // 41h.
        deleteFile("delete a missing file", "C:\\MISSING.CFG"),
        deleteFile("delete in a missing directory", "C:\\NODIR\\X.CFG").differs("1 0002", "1 0003"),
        deleteFile("delete a directory", "C:\\SEM").differs("1 0002", "1 0005"),
        deleteFile("delete a file", "C:\\NEW.TXT"),
        deleteFile("delete a file in another case", "C:\\new3.txt"),

        // 56h.
        renameFile("rename a file", "C:\\new2.txt", "C:\\RENAMED.TXT"),
        renameFile("rename onto an existing file", "C:\\RENAMED.TXT", "C:\\FASTECHO.CFG"),
        renameFile("rename a missing file", "C:\\MISSING.CFG", "C:\\OTHER.CFG"),
        renameFile("rename into a missing directory", "C:\\RENAMED.TXT", "C:\\NODIR\\X.TXT").differs("1 0002", "1 0003"),
        renameFile("rename into another directory", "C:\\RENAMED.TXT", "C:\\FE\\MOVED.TXT"),
        renameFile("rename onto a directory", "C:\\FE\\MOVED.TXT", "C:\\SEM"),
        renameFile("rename to a lower-case name", "C:\\FE\\MOVED.TXT", "C:\\FE\\moved2.txt"),
        renameFile("rename to its own name in another case", "C:\\FE\\moved2.txt", "C:\\FE\\MOVED2.TXT"),

        // 39h.
        makeDirectory("make a directory", "C:\\NEWDIR"),
        makeDirectory("make an existing directory", "C:\\SEM"),
        makeDirectory("make a directory over a file", "C:\\FASTECHO.CFG").differs("1 0003", "1 0005"),
        makeDirectory("make a directory in a missing one", "C:\\NODIR\\SUB"),
        makeDirectory("make a lower-case directory", "C:\\fe\\sem"),
        makeDirectory("make a directory with a trailing \\", "C:\\NEWDIR2\\").differs("1 0003", "0"),

        // 47h.
        directoryOf("current directory of C:", 3),
        directoryOf("current directory of D:", 4),
        directoryOf("current directory of an unmapped drive", 5),

        // The full name.
        fullPath("full name of a plain name", "C:\\FE\\AREAS.BBS"),
        fullPath("full name in lower case", "c:\\fe\\areas.bbs"),
        fullPath("full name through ..", "C:\\FE\\..\\FASTECHO.CFG"),
        fullPath("full name through .", "C:\\.\\FE\\.\\X"),
        fullPath("full name with /", "C:/FE/AREAS.BBS"),
        fullPath("full name with a trailing dot", "C:\\FE\\AREAS.").differs("0 [C:\\FE\\AREAS.]", "0 [C:\\FE\\AREAS]"),
        fullPath("full name of a directory with \\", "C:\\FE\\").differs("0 [C:\\FE]", "0 [C:\\FE\\]"),
        fullPath("full name on the drive's current directory", "C:FE\\X.CFG"),
        fullPath("full name in a missing directory", "C:\\NODIR\\X.CFG"),
        fullPath("full name longer than 8.3", "C:\\longfilename.config").differs("0 [C:\\LONGFILE.CON]", "0 [C:\\LONGFILENAME.CONFIG]"),

        // Last, as DOSBox does them: the read-only file is written over, then gone.
        createFile("create over a read-only file", "C:\\READONLY.CFG").differs("0 handle", "1 0005", true), closeFile("close"),
        deleteFile("delete a read-only file", "C:\\READONLY.CFG").differs("0", "1 0005"),
    };
}

std::string records(const std::vector<Call>& calls) {
    std::string out;
    for (const Call& c : calls) {
        std::string r(recordSize, '\0');
        auto word = [&](size_t at, uint16_t v) {
            r[at] = static_cast<char>(v & 0xFF);
            r[at + 1] = static_cast<char>(v >> 8);
        };
        r[0] = static_cast<char>(c.al);
        r[1] = static_cast<char>(c.ah);
        word(2, c.bx);
        word(4, c.cx);
        word(6, c.dx);
        r[8] = static_cast<char>(c.flags);
        r[9] = static_cast<char>(c.slot);
        r[10] = static_cast<char>(c.dsDx);
        r[11] = static_cast<char>(c.dsSi);
        r[12] = static_cast<char>(c.esDi);
        r[13] = static_cast<char>(c.kind);
        if (c.name1.size() >= secondName - firstName || c.name2.size() >= recordSize - secondName)
            throw std::logic_error("a name too long for the record: " + c.what);
        r.replace(firstName, c.name1.size(), c.name1);
        r.replace(secondName, c.name2.size(), c.name2);
        out += r;
    }
    return out + std::string(recordSize, '\0');
}

std::string hex(uint32_t v, int digits) {
    char text[9];
    std::snprintf(text, sizeof text, "%0*X", digits, v);
    return text;
}

std::string textAt(const uint8_t* bytes) { return reinterpret_cast<const char*>(bytes); }

// The line INT21.COM writes for a call.
std::string lineOf(uint8_t kind, bool carry, uint16_t ax, uint16_t cx, uint16_t dx, const uint8_t* area) {
    std::string line(1, carry ? '1' : '0');
    if (carry) return kind == fullName ? line : line + " " + hex(ax, 4);
    switch (kind) {
        case handle: return line + " handle";
        case count: return line + " " + hex(ax, 4);
        case position: return line + " " + hex(dx, 4) + hex(ax, 4);
        case cxOut: return line + " CX=" + hex(cx, 4);
        case cxDx: return line + " CX=" + hex(cx, 4) + " DX=" + hex(dx, 4);
        case readText: return line + " " + hex(ax, 4) + " [" + textAt(area) + "]";
        case text:
        case fullName: return line + " [" + textAt(area) + "]";
        case programPath: throw std::logic_error("the stand-in's program path is velkor-dpmi's own");
        case found: {
            const uint32_t size = packing::littleEndian(area + 26, 4);
            return line + " A=" + hex(area[21], 2) + " S=" + hex(size, 8) + " [" + textAt(area + 30) + "]";
        }
        default: return line;
    }
}

// The table run through the stand-in, from the same records that INT21.COM reads.
std::vector<std::string> runOnStandIn(const std::string& table) {
    std::vector<std::string> lines;
    uint16_t handles[4] = {};
    alignas(8) uint8_t area[recordSize + 1] = {};  // one byte more: every text ends in it
    dos::DosRegisters setArea;
    setArea.setAx(dos::setTransferArea, 0);
    setArea.dsDx = area;
    dos::int21(setArea);
    for (size_t at = 0; at + recordSize <= table.size(); at += recordSize) {
        uint8_t rec[recordSize];
        std::memcpy(rec, table.data() + at, recordSize);
        if (rec[1] == 0) break;
        std::memset(area, 0, sizeof area);
        auto word = [&](size_t i) { return static_cast<uint16_t>(packing::littleEndian(rec + i, 2)); };
        auto pointer = [&](uint8_t p) -> void* {
            return p == first ? rec + firstName : p == second ? rec + secondName : p == buffer ? area : nullptr;
        };
        dos::DosRegisters r;
        r.ax = word(0);
        r.bx = (rec[8] & useSlot) != 0 ? handles[rec[9] & 3] : word(2);
        r.cx = word(4);
        r.dx = word(6);
        r.dsDx = pointer(rec[10]);
        r.dsSi = pointer(rec[11]);
        r.esDi = pointer(rec[12]);
        if (r.ah() == trueName) {
            if (!dpmi::expandPath(static_cast<const char*>(r.dsSi), dosForm, static_cast<char*>(r.esDi), recordSize))
                r.flags |= dos::DosRegisters::carryFlag;
        } else {
            dos::int21(r);
        }
        if (!r.carry() && (rec[8] & keepHandle) != 0) handles[rec[9] & 3] = r.ax;
        lines.push_back(lineOf(rec[13], r.carry(), r.ax, r.cx, r.dx, area));
    }
    return lines;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Empty when DOSBox and nasm are there; otherwise why the comparison cannot run.
std::string whyNoDosBox() {
    for (const char* tool : {"dosbox", "nasm"})
        if (testenv::findOnPath(tool).empty()) return std::string(tool) + " is not installed (scripts/test installs it)";
    return {};
}

// INT21.COM assembled into dir/d, with the table beside it; the directory.
std::string prepareTools(const testenv::TempDir& dir, const std::string& table) {
    const std::string tools = dir / "d";
    testenv::makeDirectories(tools);
    const testenv::Result assembled = testenv::run(
        {{"nasm", "-f", "bin", "-o", tools + "/INT21.COM", VELKOR_SOURCE_DIR "/tests/dos/int21table.asm"}, "", {}, std::chrono::seconds(60)});
    if (assembled.exitCode != 0) throw std::runtime_error("nasm: " + assembled.how() + "\n" + assembled.err);
    testenv::writeFile(tools + "/CASES.DAT", table);
    return tools;
}

// DOSBox with drive C: mounted on drive and D: on the tools; commands run from C:\ and leave the
// result lines in D:\OUT.TXT.
std::vector<std::string> runInDosBox(const testenv::TempDir& dir, const std::string& drive, const std::string& commands) {
    const std::string tools = dir / "d";
    testenv::writeFile(dir / "dosbox.conf",
                       "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
                       "[speaker]\npcspeaker=false\n[autoexec]\n"
                       "mount c \"" + drive + "\"\nmount d \"" + tools + "\"\nc:\n" + commands + "exit\n");
    const testenv::Result ran = testenv::run({{"dosbox", "-conf", dir / "dosbox.conf", "-noconsole", "-exit"},
                                              dir.path(),
                                              {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", dir.path()}},
                                              std::chrono::seconds(60)});
    if (ran.exitCode != 0 || !testenv::isFile(tools + "/OUT.TXT"))
        throw std::runtime_error("dosbox: " + ran.how() + "\n" + ran.out + ran.err);
    return linesOf(testenv::readFile(tools + "/OUT.TXT"));
}

// '#' in the pattern stands for one hex digit.
bool matches(const std::string& line, const std::string& pattern) {
    if (line.size() != pattern.size()) return false;
    for (size_t i = 0; i < line.size(); ++i)
        if (pattern[i] == '#' ? std::isxdigit(static_cast<unsigned char>(line[i])) == 0 : line[i] != pattern[i])
            return false;
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(DosBoxTest, Int21TableAnswersAsDosBoxDoes) {
    const std::string why = whyNoDosBox();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::vector<Call> calls = table();
    const std::string data = records(calls);
    testenv::TempDir dir("vk-dbx-");

    makeFixture(dir / "dosbox");
    prepareTools(dir, data);
    const std::vector<std::string> dosbox = runInDosBox(dir, dir / "dosbox", "d:\\INT21.COM > d:\\OUT.TXT\n");

    makeFixture(dir / "host");
    std::vector<std::string> standIn;
    {
        testenv::WorkingDirectory inDrive(dir / "host");  // relative names meet the same files
        setenv("VELKOR_DRIVES", ("C=" + (dir / "host") + ";D=" + (dir / "d")).c_str(), 1);
        standIn = runOnStandIn(data);
    }

    ASSERT_EQ(dosbox.size(), calls.size()) << "INT21.COM stopped early";
    ASSERT_EQ(standIn.size(), calls.size());
    const bool root = geteuid() == 0;
    size_t openedBy[4] = {};  // the call that last filled each handle slot
    std::string listing;
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        listing += std::to_string(i) + " " + c.what + " " + c.name1 + ": " + dosbox[i] + " | " + standIn[i] + "\n";
        const std::string where = "case " + std::to_string(i) + ", " + c.what + " " + c.name1 + " " + c.name2;
        if ((c.flags & keepHandle) != 0) openedBy[c.slot] = i;
        const Call& opener = calls[openedBy[c.slot]];
        if (!c.dosbox.empty()) {
            EXPECT_EQ(standIn[i], c.standIn) << where << " (the stand-in)";
            if (!c.asRoot || root) {
                EXPECT_TRUE(matches(dosbox[i], c.dosbox)) << where << " (DOSBox): " << dosbox[i];
            }
        } else if (c.ah == dos::closeFile && !opener.dosbox.empty()) {
            // The close after an open that differs: it closes what that open gave.
            auto closing = [](const std::string& opened) { return opened == "0 handle" ? "0" : "1 0006"; };
            EXPECT_EQ(standIn[i], closing(standIn[openedBy[c.slot]])) << where << " (the stand-in)";
            EXPECT_EQ(dosbox[i], closing(dosbox[openedBy[c.slot]])) << where << " (DOSBox)";
        } else {
            EXPECT_EQ(standIn[i], dosbox[i]) << where;
        }
    }
    if (HasFailure()) ADD_FAILURE() << "every case, DOSBox | the stand-in:\n" << listing;

    // The files both DOSes leave, matched without regard to case: the same bytes, and the same
    // names, but that DOSBox makes new names in upper case, has written over and deleted the
    // read-only file, and has not made NEWDIR2\.
    const testenv::Tree inDosBox = testenv::snapshot(dir / "dosbox"), onHost = testenv::snapshot(dir / "host");
    std::map<std::string, std::string> dosboxNames;
    for (const auto& [path, entry] : inDosBox) dosboxNames[lower(path)] = path;
    const std::map<std::string, std::string> upcasedByDosBox = {{"fe/moved2.txt", "fe/MOVED2.TXT"}, {"fe/sem", "fe/SEM"}};
    for (const auto& [path, entry] : onHost) {
        const auto there = dosboxNames.find(lower(path));
        if (path == "readonly.cfg" || path == "NEWDIR2") {
            EXPECT_EQ(there, dosboxNames.end()) << path;
            continue;
        }
        ASSERT_NE(there, dosboxNames.end()) << path << " is not in DOSBox's directory";
        const auto upcased = upcasedByDosBox.find(path);
        EXPECT_EQ(there->second, upcased == upcasedByDosBox.end() ? path : upcased->second);
        EXPECT_EQ(inDosBox.at(there->second), entry) << path;
        dosboxNames.erase(there);
    }
    for (const auto& [name, path] : dosboxNames) ADD_FAILURE() << path << " is only in DOSBox's directory";
}

// The program's path as each DOS gives it, for a program in a mixed-case host directory of
// the mounted drive: DOSBox names it in upper case (as DOS names every file), velkor-dpmi keeps
// the host's case, which "parsing config:" shows.
TEST(DosBoxTest, ProgramPathOnAMountedDrive) {
    const std::string why = whyNoDosBox();
    if (!why.empty()) GTEST_SKIP() << why;
    testenv::TempDir dir("vk-dbx-");
    Call path = make("the program's path", dos::getVersion, 0);
    path.kind = programPath;
    const std::string tools = prepareTools(dir, records({path}));
    testenv::makeDirectories(dir / "c/Fido");
    testenv::copyFile(tools + "/INT21.COM", dir / "c/Fido/int21.com");
    const std::vector<std::string> dosbox = runInDosBox(dir, dir / "c", "cd fido\nint21 > d:\\OUT.TXT\n");
    EXPECT_EQ(dosbox, std::vector<std::string>{"0 [C:\\FIDO\\INT21.COM]"});

    testenv::copyFile(VELKOR_BIN_DIR "/velkor-dpmi", dir / "c/Fido/velkor-dpmi");
    const testenv::Result run =
        testenv::run({{dir / "c/Fido/velkor-dpmi"}, dir.path(), {{"VELKOR_DRIVES", "C=" + (dir / "c")}}, std::chrono::seconds(30)});
    EXPECT_NE(run.out.find("  parsing config: C:\\Fido\\Velkor.cfg\r\n"), std::string::npos) << run.out;
}

}  // namespace
