// Failure codes: one table of failing calls with the host core's Outcome and the code each
// platform hands back for it, the Windows code through velkor-w32's services over the kernel32
// stand-in, the OS/2 return code from the DOSCALLS stand-in, the DOS error code from the DOS one.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dpmi/dos.h"
#include "platform/host/hostfs.h"
#include "platform/os2/doscalls.h"
#include "platform/platform.h"
#include "support/testenv.h"

namespace {

using hostfs::Outcome;

// What a row does, in each platform's own calls.
enum class Op {
    openRead,           // an existing file, for reading
    openReadWrite,      // an existing file, for reading and writing
    create,             // created, or replaced
    createNew,          // only where the name is free
    openAccess3,        // an access code no platform knows
    openSharing5,       // a sharing code past deny-none
    openCompatibility,  // no sharing code: DOS's compatibility mode
    remove,
    attributes,
    makeDirectory,
    search,             // the mask of directoryExists (OS/2 knows no volume label: 55 there)
    searchWithLabels,   // mask 63
    searchNoDirectories,  // mask 0
    readNoHandle,
    closeNoHandle,
    // One platform's own.
    renameToOwnNameInOtherCase,
    currentDirectoryOfDrive3,
    currentDirectoryOfDrive27,
    openFailingEitherWay,
    openOrCreate,
    replaceOnly,
    closeUnknownSearch,
    freeUnknownBlock,
    nameOfAnotherModule,
    systemInformation,
    unknownFunction,
};

// No real result can equal it: Outcomes, return codes and DOS errors in the table are zero or
// more. So a column of none skips the call, and a dispatcher that returns none can match no
// expected value.
constexpr int none = -1;  // the platform has no such call, or the row is not its concern

// The same op and name go to up to four dispatchers, one for each number column. The codes are
// written out and not derived from the Outcome, because one Outcome can end in different codes on
// the same platform.
struct Row {
    const char* what;
    Op op;
    const char* name;
    int host;  // an Outcome, or none
    // For w32 the noMatch Outcome gives 2 when nothing fits the pattern, but 18 when entries
    // fitted and the attribute mask dropped them all. Likewise invalidName gives 123 for a|b but 3
    // for an empty name. A plain Outcome-to-code table could not produce these columns.
    int w32, os2, dos;
};

// Turns an Outcome into the int that Row.host and hostCall use, so that one field can hold either
// an Outcome or none, and both sides of the comparison have the same type.
constexpr int o(Outcome outcome) { return static_cast<int>(outcome); }

// A row that gives a number for a platform needs a case for its op in that platform's switch, or
// the row fails. Names are relative to the fixture's directory unless they carry a drive. The rows
// that expect success only open or search, and the others are refused, so no row changes the files
// and the rows do not depend on their order.
const Row rows[] = {
    {"open a missing file", Op::openRead, "missing.txt", o(Outcome::fileNotFound), 2, 110, 2},
    {"open in a missing directory", Op::openRead, "nodir\\x.txt", o(Outcome::pathNotFound), 3, 3, 3},
    {"create in a missing directory", Op::create, "nodir\\x.txt", o(Outcome::pathNotFound), 3, 3, 3},
    {"a file used as a directory", Op::openRead, "file.txt\\x", o(Outcome::pathNotFound), 3, 3, 3},
    {"open a directory", Op::openRead, "emptydir", o(Outcome::accessDenied), 5, 5, 5},
    {"open a read-only file for writing", Op::openReadWrite, "ro.txt", o(Outcome::accessDenied), 5, 5, 5},
    {"replace a read-only file", Op::create, "ro.txt", o(Outcome::accessDenied), 5, 5, 5},
    {"open a read-only file for reading", Op::openRead, "ro.txt", o(Outcome::ok), 0, 0, 0},
    {"create-new on a file", Op::createNew, "FILE.TXT", o(Outcome::fileExists), 80, 110, 80},
    {"create-new on a directory", Op::createNew, "emptydir", o(Outcome::fileExists), 80, 110, 80},
    {"open with access code 3", Op::openAccess3, "file.txt", none, 12, 12, 12},
    {"open with sharing code 5", Op::openSharing5, "file.txt", none, 12, 87, 12},
    {"open in compatibility mode", Op::openCompatibility, "file.txt", none, 0, 87, 0},
    {"delete a read-only file", Op::remove, "ro.txt", o(Outcome::accessDenied), 5, 5, 5},
    {"delete a directory", Op::remove, "emptydir", o(Outcome::accessDenied), 5, 5, 5},
    {"delete a missing file", Op::remove, "missing.txt", o(Outcome::fileNotFound), 2, 2, 2},
    {"attributes of a missing file", Op::attributes, "missing.txt", o(Outcome::fileNotFound), 2, 2, 2},
    {"attributes in a missing directory", Op::attributes, "nodir\\x", o(Outcome::pathNotFound), 3, 3, 3},
    {"make an existing directory", Op::makeDirectory, "emptydir\\", o(Outcome::alreadyExists), 183, 5, 5},
    {"make the current directory's drive", Op::makeDirectory, "Z:", o(Outcome::alreadyExists), 183, 5, 5},
    {"make the root", Op::makeDirectory, "Z:\\", o(Outcome::alreadyExists), 183, 5, 5},
    {"make a directory in a missing one", Op::makeDirectory, "nodir\\sub", o(Outcome::pathNotFound), 3, 3, 3},
    {"search without a match", Op::search, "emptydir\\*.txt", o(Outcome::noMatch), 2, 18, 18},
    {"search a missing directory", Op::search, "nodir\\*.*", o(Outcome::pathNotFound), 3, 3, 3},
    {"search a file as a directory", Op::search, "file.txt\\*.*", o(Outcome::pathNotFound), 3, 3, 3},
    // What directoryExists asks: "." is there in every directory but a drive's root.
    {"search an empty directory", Op::search, "emptydir\\*.*", o(Outcome::ok), 0, 0, 0},
    {"search an empty drive's root", Op::search, "F:\\*.*", o(Outcome::noMatch), 2, 18, 18},
    // Only "." and ".." are there, and mask 0 lets no directory through.
    {"search sifted to nothing", Op::searchNoDirectories, "emptydir\\*.*", o(Outcome::noMatch), 18, 18, 18},
    {"search for volume labels too", Op::searchWithLabels, "emptydir\\*.*", none, none, 87, none},
    {"read a handle never opened", Op::readNoHandle, "", o(Outcome::invalidHandle), 6, 6, 6},
    {"close a handle never opened", Op::closeNoHandle, "", o(Outcome::invalidHandle), 6, 6, 6},
    {"an invalid character", Op::create, "a|b", o(Outcome::invalidName), 123, 123, 3},
    {"a wildcard outside a search", Op::openRead, "*.txt", o(Outcome::invalidName), 123, 123, 3},
    {"an unmapped drive", Op::openRead, "Q:\\x.txt", o(Outcome::pathNotFound), 3, 3, 3},
    // An empty name is a path not found, as under Wine.
    {"open an empty name", Op::openRead, "", o(Outcome::invalidName), 3, 123, 3},
    {"attributes of an empty name", Op::attributes, "", o(Outcome::invalidName), 3, 123, 3},
    {"delete an empty name", Op::remove, "", o(Outcome::invalidName), 3, 123, 3},
    {"make an empty name", Op::makeDirectory, "", o(Outcome::invalidName), 3, 123, 3},
    {"search an empty name", Op::search, "", o(Outcome::invalidName), 3, 123, 3},
    // DOS names are case-blind: the host would only change the case.
    {"rename a file to its own name in another case", Op::renameToOwnNameInOtherCase, "file.txt", none, none, none, 5},
    {"current directory of an unmapped drive", Op::currentDirectoryOfDrive3, "", none, none, 15, 15},
    {"current directory of drive 27", Op::currentDirectoryOfDrive27, "", none, none, 15, none},
    {"open failing either way", Op::openFailingEitherWay, "file.txt", none, none, 87, none},
    // The two actions the os2 part never asks for.
    {"open or create", Op::openOrCreate, "file.txt", none, none, 87, none},
    {"replace only", Op::replaceOnly, "file.txt", none, none, 87, none},
    {"close a search never begun", Op::closeUnknownSearch, "", none, none, 6, none},
    {"free a block never allocated", Op::freeUnknownBlock, "", none, none, 487, none},
    {"name of another module", Op::nameOfAnotherModule, "", none, none, 6, none},
    {"system information besides memory", Op::systemInformation, "", none, none, 87, none},
    {"a function the stand-in lacks", Op::unknownFunction, "", none, none, none, 1},
};

// Stands for a handle nobody opened in all four dispatchers. The open helpers close what they open
// before they return, so handles do not pile up towards this number, and it still fits the 16-bit
// BX of the DOS calls.
constexpr int unknownHandle = 4000;

// The host core: the Outcome.
int hostCall(Op op, const char* name) {
    int fd = -1;
    std::vector<hostfs::DirEntry> entries;
    uint32_t value = 0;
    char byte = 0;
    // Captures fd by reference: the open call is evaluated as the argument, before this body runs,
    // so fd already holds the new descriptor here. It is closed only after ok, since a refused
    // open gives nothing to close.
    const auto opened = [&](Outcome got) {
        if (got == Outcome::ok) hostfs::close(fd);
        return o(got);
    };
    switch (op) {
        case Op::openRead: return opened(hostfs::open(name, hostfs::Access::read, hostfs::Disposition::openExisting, 0, false, fd));
        case Op::openReadWrite:
            return opened(hostfs::open(name, hostfs::Access::readWrite, hostfs::Disposition::openExisting, 0, false, fd));
        case Op::create:
            return opened(hostfs::open(name, hostfs::Access::readWrite, hostfs::Disposition::createAlways, 0, false, fd));
        case Op::createNew:
            return opened(hostfs::open(name, hostfs::Access::readWrite, hostfs::Disposition::createNew, 0, false, fd));
        case Op::remove: return o(hostfs::remove(name));
        case Op::attributes: return o(hostfs::attributes(name, value));
        case Op::makeDirectory: return o(hostfs::createDirectory(name));
        // 63 has the directory bit 0x10 set, so the "." of emptydir counts as a match and the
        // search gives ok. With mask 0 in the next case the same pattern gives noMatch. Only the
        // Outcome is compared; the entries found are dropped.
        case Op::search: return o(hostfs::findEntries(name, 63, entries));
        case Op::searchNoDirectories: return o(hostfs::findEntries(name, 0, entries));
        case Op::readNoHandle: return o(hostfs::read(unknownHandle, &byte, 1, value));
        case Op::closeNoHandle: return o(hostfs::close(unknownHandle));
        default: break;
    }
    // Reached only when a row expects an Outcome for an op without a case above. The none returned
    // below then differs from the expected value too, so such a row cannot pass unnoticed.
    ADD_FAILURE() << "no host call for this row";
    return none;
}

// velkor-w32's services over the kernel32 stand-in: the Windows code.
int w32Call(Op op, const char* name) {
    platform::FileHandle h = 0;
    uint32_t value = 0;
    char byte = 0;
    // Takes the code before anything else can replace it: the status of the close is not looked
    // at, and a successful open returns its own code, which the table expects to be 0.
    const auto opened = [&](uint16_t modeWord) {
        const platform::Status s = platform::openFile(name, modeWord, h);
        if (s.ok()) platform::closeFile(h);
        return s.code;
    };
    // The high byte of the mode word picks the DOS function (3D open, 3C create, 5B create-new)
    // and the low byte holds access and sharing. 0x3D42 is an open with sharing code 4, deny-none,
    // and access code 2, read and write.
    switch (op) {
        case Op::openRead: return opened(0x3D40);
        case Op::openReadWrite: return opened(0x3D42);
        case Op::create: return opened(0x3C00);
        case Op::createNew: return opened(0x5B00);
        case Op::openAccess3: return opened(0x3D43);
        // 0x50 has 5 in the sharing bits, one past deny-none (0x40), and access code 0, which is
        // valid. The refusal can therefore come only from the sharing code.
        case Op::openSharing5: return opened(0x3D50);
        case Op::openCompatibility: return opened(0x3D00);
        case Op::remove: return platform::deleteFile(name).code;
        case Op::attributes: return platform::fileAttributes(name, value).code;
        case Op::makeDirectory: return platform::createDirectory(name).code;
        case Op::search: return platform::findFirstEntry(name, 63).code;
        case Op::searchNoDirectories: return platform::findFirstEntry(name, 0).code;
        case Op::readNoHandle: return platform::readFile(unknownHandle, &byte, 1, value).code;
        case Op::closeNoHandle: return platform::closeFile(unknownHandle).code;
        default: break;
    }
    ADD_FAILURE() << "no kernel32 call for this row";
    return none;
}

// The DOSCALLS stand-in: the OS/2 return code.
int os2Call(Op op, const char* name) {
    using namespace os2;
    // Under these flags a missing file is a case to fail, so DosOpen gives 110 and not 2.
    // Create-new on an existing file gives 110 as well, through the opposite flag, so for OS/2 the
    // code alone does not tell the two apart. DosDelete, which has no such flags, gives 2 for a
    // missing file.
    constexpr ULONG openIfExists = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    constexpr ULONG readDenyNone = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE;
    constexpr ULONG readWriteDenyNone = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
    // Every open row goes through here, and rows differ only in the action flags and the mode. The
    // size is 0 and the attributes are normal, so neither can be the cause of an error code.
    const auto opened = [&](ULONG flags, ULONG mode) {
        HFILE h = 0;
        ULONG action = 0;
        const APIRET rc = DosOpen(name, &h, &action, 0, FILE_NORMAL, flags, mode, nullptr);
        if (rc == NO_ERROR) DosClose(h);
        return static_cast<int>(rc);
    };
    const auto searched = [&](ULONG mask) {
        // HDIR_CREATE asks DosFindFirst for a new search handle, which it writes back into h. With
        // the constant left in place there would be no handle to pass to DosFindClose.
        HDIR h = HDIR_CREATE;
        FILEFINDBUF3 entry;
        ULONG count = 1;
        const APIRET rc = DosFindFirst(name, &h, mask, &entry, sizeof entry, &count, FIL_STANDARD);
        // A search that found nothing has no handle to close, so its code goes back at once.
        if (rc != NO_ERROR) return static_cast<int>(rc);
        const APIRET closed = DosFindClose(h);
        // A failing close is moved out of the range of the table's codes, the largest of which is
        // 487. A close that failed with 6 would come back as 1006 and show up as a wrong result,
        // not as the code of the search.
        return closed == NO_ERROR ? 0 : static_cast<int>(1000 + closed);
    };
    const auto directoryOf = [](ULONG disk) {
        BYTE buffer[CCHMAXPATH];
        // DosQueryCurrentDir takes the buffer size through this variable, so it has to be set
        // before the call. With room for a full path, the expected 15 comes from the drive number
        // and not from a short buffer.
        ULONG size = sizeof buffer;
        return static_cast<int>(DosQueryCurrentDir(disk, buffer, &size));
    };
    FILESTATUS3 status{};
    ULONG done = 0;
    char byte = 0;
    int block = 0;
    char module[CCHMAXPATH];
    switch (op) {
        case Op::openRead: return opened(openIfExists, readDenyNone);
        case Op::openReadWrite: return opened(openIfExists, readWriteDenyNone);
        case Op::create: return opened(OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, readWriteDenyNone);
        case Op::createNew: return opened(OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS, readWriteDenyNone);
        // 0x43 is deny-none with access code 3. The valid sharing part leaves the access code as
        // the only thing to refuse, which gives 12, while the bad sharing code on the next line
        // gives 87.
        case Op::openAccess3: return opened(openIfExists, 0x43);
        case Op::openSharing5: return opened(openIfExists, 0x50);
        // Without a share flag the sharing code is 0. The Windows and DOS columns accept that as
        // compatibility mode; OS/2 wants a sharing mode stated and answers 87.
        case Op::openCompatibility: return opened(openIfExists, OPEN_ACCESS_READONLY);
        // Both fail actions have the value 0 in OS/2, so flags of 0 mean to fail whether the file
        // exists or not. Such a call could never open anything and is refused as a bad parameter,
        // even though file.txt is there.
        case Op::openFailingEitherWay: return opened(0, readDenyNone);
        case Op::openOrCreate: return opened(OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, readWriteDenyNone);
        case Op::replaceOnly: return opened(OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS, readWriteDenyNone);
        case Op::remove: return static_cast<int>(DosDelete(name));
        case Op::attributes: return static_cast<int>(DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof status));
        case Op::makeDirectory: return static_cast<int>(DosCreateDir(name, nullptr));
        // 55 is 63 without the volume label bit: 63 - 8 = 55. The full 63 is kept for
        // searchWithLabels, which expects 87 for the same pattern that succeeds here.
        case Op::search: return searched(55);
        case Op::searchWithLabels: return searched(63);
        case Op::searchNoDirectories: return searched(0);
        case Op::readNoHandle: return static_cast<int>(DosRead(unknownHandle, &byte, 1, &done));
        case Op::closeNoHandle: return static_cast<int>(DosClose(unknownHandle));
        // Drives count from 1 for A, so 3 is C, which the fixture does not map, and 27 is one past
        // Z. Both end in 15.
        case Op::currentDirectoryOfDrive3: return directoryOf(3);
        case Op::currentDirectoryOfDrive27: return directoryOf(27);
        case Op::closeUnknownSearch: return static_cast<int>(DosFindClose(77));
        // The address of a local variable, which DosAllocMem never returned, so it cannot be the
        // start of an allocated block.
        case Op::freeUnknownBlock: return static_cast<int>(DosFreeMem(&block));
        case Op::nameOfAnotherModule: return static_cast<int>(DosQueryModuleName(99, sizeof module, module));
        // First and last index are the same, so one ULONG is asked for and done has room for it.
        // The 87 is then about the index and not about the buffer size.
        case Op::systemInformation: return static_cast<int>(DosQuerySysInfo(1, 1, &done, sizeof done));
        default: break;
    }
    ADD_FAILURE() << "no DOSCALLS call for this row";
    return none;
}

// The DOS stand-in: the DOS error code of a call with the carry flag set.
int dosCall(Op op, const char* name) {
    using dos::DosRegisters;
    const auto call = [](uint8_t function, uint8_t subFunction = 0) {
        DosRegisters r;
        r.setAx(function, subFunction);
        return r;
    };
    // Takes the registers by value, so the caller's copy keeps its inputs. AX is an error code
    // only while carry is set; after a success it may hold a result, which must not be taken for a
    // code, hence the 0.
    const auto errorOf = [](DosRegisters r) {
        dos::int21(r);
        return r.carry() ? static_cast<int>(r.ax) : 0;
    };
    void* text = const_cast<char*>(name);
    const auto byName = [&](uint8_t function, uint8_t subFunction, uint16_t cx = 0) {
        DosRegisters r = call(function, subFunction);
        r.cx = cx;
        r.dsDx = text;
        return errorOf(r);
    };
    // Does not use errorOf, because on success it needs AX: that is the new handle, which goes
    // into BX for the closing call.
    const auto opened = [&](uint8_t function, uint8_t mode) {
        DosRegisters r = call(function, mode);
        r.dsDx = text;
        dos::int21(r);
        if (r.carry()) return static_cast<int>(r.ax);
        DosRegisters close = call(dos::closeFile);
        close.bx = r.ax;
        dos::int21(close);
        return 0;
    };
    // Count and buffer are valid so that a read can fail only on its handle. The close ignores CX
    // and DS:DX, which lets both rows share this helper.
    const auto byHandle = [&](uint8_t function) {
        DosRegisters r = call(function);
        char byte = 0;
        r.bx = unknownHandle;
        r.cx = 1;
        r.dsDx = &byte;
        return errorOf(r);
    };
    char directory[dos::currentDirectorySize];
    DosRegisters r;
    switch (op) {
        case Op::openRead: return opened(dos::openFile, 0x00);
        case Op::openReadWrite: return opened(dos::openFile, 0x02);
        case Op::create: return opened(dos::createFile, 0);
        case Op::createNew: return opened(dos::createNewFile, 0);
        case Op::openAccess3: return opened(dos::openFile, 0x03);
        case Op::openSharing5: return opened(dos::openFile, 0x50);
        // The same call as openRead: on DOS a mode of 0 is reading with sharing code 0, and that
        // is compatibility mode. The row still counts here, because OS/2 refuses what DOS accepts.
        case Op::openCompatibility: return opened(dos::openFile, 0x00);
        case Op::remove: return byName(dos::deleteFile, 0);
        case Op::attributes: return byName(dos::fileAttributes, 0);
        case Op::makeDirectory: return byName(dos::makeDirectory, 0);
        case Op::search: return byName(dos::findFirst, 0, 63);
        case Op::searchNoDirectories: return byName(dos::findFirst, 0, 0);
        case Op::readNoHandle: return byHandle(dos::readFile);
        case Op::closeNoHandle: return byHandle(dos::closeFile);
        case Op::renameToOwnNameInOtherCase:
            r = call(dos::renameFile);
            r.dsDx = text;
            // The old name, file.txt, is in DS:DX and the new one in ES:DI. They differ only in
            // case, so for DOS the target already exists and the rename ends in 5.
            r.esDi = const_cast<char*>("FILE.TXT");
            return errorOf(r);
        case Op::currentDirectoryOfDrive3:
            r = call(dos::currentDirectory);
            r.dx = 3;
            r.dsSi = directory;
            return errorOf(r);
        case Op::unknownFunction: return errorOf(call(0x99));
        default: break;
    }
    ADD_FAILURE() << "no DOS call for this row";
    return none;
}

// Gives the rows their world: a writable file, a read-only file, an empty directory and an empty
// drive root. A row that names any other file relies on it being absent, so adding files here can
// change what rows such as missing.txt mean.
class FailureCodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::writeFile(dir_ / "file.txt", "x");
        testenv::writeFile(dir_ / "ro.txt", "x");
        // An ASSERT, because with a writable ro.txt the rows that expect 5 for it would fail for
        // the wrong reason, and the replace and delete rows would destroy the file.
        ASSERT_EQ(chmod((dir_ / "ro.txt").c_str(), 0444), 0);
        testenv::makeDirectories(dir_ / "emptydir");
        testenv::makeDirectories(dir_ / "emptyroot");
        // Maps F to a directory of its own, since a drive's root shows no "." while emptydir does.
        // The same pattern therefore finds something in emptydir and nothing in F:\. No other
        // drive is mapped here, which the rows for Q and for drive 3 count on.
        setenv("VELKOR_DRIVES", ("F=" + (dir_ / "emptyroot")).c_str(), 1);
    }

    testenv::TempDir dir_;
    // Must stay below dir_: members are built in order of declaration, so the path exists when
    // this one enters it, and they are destroyed in reverse, so this one goes before the directory
    // does.
    testenv::WorkingDirectory inDir_{dir_.path()};
};

TEST_F(FailureCodesTest, EachOutcomeHasEachPlatformsCode) {
    // EXPECT and not ASSERT throughout, so one wrong code does not hide the rows and platforms
    // after it; the row's text in the message tells which one failed.
    for (const Row& r : rows) {
        if (r.host != none) {
            EXPECT_EQ(hostCall(r.op, r.name), r.host) << r.what << ": the host Outcome";
        }
        if (r.w32 != none) {
            EXPECT_EQ(w32Call(r.op, r.name), r.w32) << r.what << ": the Windows code";
        }
        if (r.os2 != none) {
            EXPECT_EQ(os2Call(r.op, r.name), r.os2) << r.what << ": the OS/2 return code";
        }
        if (r.dos != none) {
            EXPECT_EQ(dosCall(r.op, r.name), r.dos) << r.what << ": the DOS error code";
        }
    }
    EXPECT_EQ(testenv::readFile(dir_ / "ro.txt"), "x") << "a refused replace leaves the file alone";
    // The bar is an ordinary character to a POSIX host, so a create that reached the host
    // unchecked would have left this file behind.
    EXPECT_FALSE(testenv::exists(dir_ / "a|b"));
    EXPECT_TRUE(testenv::isFile(dir_ / "file.txt")) << "a refused rename leaves the file";
}

}  // namespace
