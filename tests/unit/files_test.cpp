// Path text, existence tests, directories, deletion, creation and the reserve copy.
// Runs on the w32 services over the host kernel32 stand-in; what differs between the builds
// is in perbuild/files_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/host/hostfs.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "support/status.h"
#include "support/testenv.h"

namespace {

// Checks the file helpers against real files in temporary directories. A test prepares its files
// through testenv under their host paths, hands the helper the DOS spelling of the same paths, and
// then looks at the disk again from the host side, so a wrong answer and a wrong effect both show.
// FilesTest notes the heap use and clears the pending I/O status before the test body, and
// afterwards requires the same heap use and no pending failure. CopyTest builds on it with a
// time-stamped source and one helper that opens, copies and closes. Tests that change process-wide
// limits or user rights do so in a child process and report through its exit code.
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }
ShortText st(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

// Runs body in a child process and gives its exit code (-1 when it did not exit).
template <class Body>
int inChild(Body body) {
    const pid_t pid = fork();
    // _exit ends the child without running destructors or exit handlers, so the child does not
    // tear down the fixture it shares with the parent. An EXPECT in the body would be recorded
    // only in the child; results have to travel in the exit code, of which the low 8 bits arrive.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit code lies between 0 and 255, so -1 for a child killed by a signal cannot be mistaken
    // for a result of the body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A failure left pending by some earlier operation.
constexpr platform::Status denied{platform::Failure::accessDenied, 5};

TEST(PendingIoStatus, KeepsTheFirstFailureUntilCleared) {
    clearIoStatus();
    EXPECT_TRUE(ioStatusOk());
    setIoStatus(platform::Status{});
    EXPECT_TRUE(ioStatusOk());
    setIoStatus(denied);
    // Neither a later failure nor a later success may replace the pending one: after these calls
    // the status must still be the access denial, not the notFound and not the empty status.
    setIoStatus(platform::Status{platform::Failure::notFound, 2});
    setIoStatus(platform::Status{});
    EXPECT_FALSE(ioStatusOk());
    EXPECT_EQ(ioStatus(), denied);
    clearIoStatus();
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(ioStatus(), platform::Status{});
}

TEST(PathText, AddTrailingBackslash) {
    // The two lengths sit on either side of the limit: 254 characters and the backslash make 255,
    // which still fits, while a path of 255 comes back unchanged and without a separator.
    const std::string full(255, 'x');
    const std::string almost(254, 'x');
    const struct {
        std::string path, expected;
    } cases[] = {
        {"", "\\"},
        {"C:", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:\\FE", "C:\\FE\\"},
        {"fe/flags", "fe/flags\\"},
        {"C:/FE/", "C:/FE/"},  // "/" separates as "\\" does
        {almost, almost + "\\"},
        {full, full},  // the appended character does not fit
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(addTrailingBackslash(st(c.path))), c.expected) << "path '" << c.path << "'";
}

TEST(PathText, DirectoryOfAndPathBeside) {
    const struct {
        std::string path, directory;
    } cases[] = {
        {"C:\\FE\\fastecho.cfg", "C:\\FE\\"},
        {"C:fastecho.cfg", "C:"},
        {"fastecho.cfg", ""},
        {"", ""},
        {"C:\\", "C:\\"},
        {"\\\\server\\share\\file", "\\\\server\\share\\"},
        {"C:/FE/FASTECHO.CFG", "C:/FE/"},  // "/" separates as "\\" does
        {"fe/flags\\febusy.0", "fe/flags\\"},
        {"C:\\FE/sem", "C:\\FE/"},
        {"C:\\FE\\X:Y", "C:\\FE\\X:"},  // whichever of the two comes later
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(directoryOf(st(c.path))), c.directory) << "path '" << c.path << "'";
        // The directory keeps its separator or drive colon, so the new name is simply appended:
        // C:fastecho.cfg gives C:fastecho.bak, still relative to the drive's current directory,
        // and a bare name gives a bare name.
        EXPECT_EQ(str(pathBeside(st(c.path), "fastecho.bak")), c.directory + "fastecho.bak") << "path '" << c.path << "'";
    }
}

TEST(PathText, ProgramDirectoryIsTheDirectoryOfTheRunningFile) {
    char self[PATH_MAX] = {};
    // readlink does not terminate what it writes. The array starts out zeroed and its last byte is
    // held back, so the text ends properly even at full length.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string host = self;
    // Cuts the file name and the slash before it; the expectation puts the separator back as a
    // backslash, since programDirectory() returns its path with one at the end.
    host = host.substr(0, host.rfind('/'));
    EXPECT_EQ(str(programDirectory()), testenv::dosPath(host) + "\\");
}

class FilesTest : public ::testing::Test {
protected:
    // The pending status outlives a single test, so it is cleared here before the body runs. A
    // derived fixture that overrides SetUp must call this one, or TearDown compares against an
    // inUse of 0.
    void SetUp() override {
        clearIoStatus();
        inUse = mem::bytesInUse();
    }
    // Applies to the derived fixture too: a helper that keeps a block or leaves a failure pending
    // fails the test even when the body checks neither. A test that sets a failure itself relies
    // on the helper under test to clear it.
    void TearDown() override {
        EXPECT_TRUE(ioStatusOk()) << "pending I/O status " << ioStatus();
        EXPECT_EQ(mem::bytesInUse(), inUse) << "blocks left behind";
        clearIoStatus();
    }
    // The host spelling is for preparing and inspecting files, the DOS spelling below for the
    // helpers under test. Host names are matched with their case, so these must be written exactly
    // as created.
    std::string host(const std::string& relative) const { return dir / relative; }
    std::string dos(const std::string& relative) const { return testenv::dosPath(dir / relative); }

    testenv::TempDir dir;
    uint32_t inUse = 0;
};

TEST_F(FilesTest, FileExists) {
    testenv::writeFile(host("file.txt"), "x");
    testenv::writeFile(host("ro.txt"), "x");
    testenv::setWritable(host("ro.txt"), false);
    testenv::writeFile(host(".hidden"), "");
    testenv::makeDirectories(host("flags/febusy.0"));
    const struct {
        std::string name;
        bool exists;
    } cases[] = {
        {"file.txt", true},   {"FILE.TXT", true}, {"ro.txt", true},       {".hidden", true},
        {"flags", false},     {"flags\\febusy.0", false},  // a directory is not a file
        {"missing.txt", false}, {"nodir\\file.txt", false},
    };
    // FILE.TXT has to find file.txt, as names are compared without regard to case, and neither the
    // read-only attribute nor a leading dot may hide a file.
    for (const auto& c : cases) EXPECT_EQ(fileExists(st(dos(c.name))), c.exists) << c.name;
}

TEST_F(FilesTest, FileExistsWhenItsAttributesAreDeniedToUs) {
    // Only a user without root's rights meets access denial: the check runs in a child that
    // gives them up, on a file in a directory it may list but not search.
    testenv::writeFile(host("locked/f.txt"), "x");
    // The child's new user must be able to pass through the temporary directory itself, or the
    // denial would come from there and not from locked.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(host("locked").c_str(), 0644), 0);
    const std::string name = dos("locked\\f.txt");
    const int code = inChild([&] {
        // The group goes first: once the user id is given up, the process no longer has the right
        // to change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
        uint32_t attributes = 0;
        // Asked separately so that the result means something: if the attributes were readable or
        // failed in another way, the code is 3 and the answer of fileExists() proves nothing about
        // denial.
        const bool refused = fileAttributes(st(name), attributes).is(platform::Failure::accessDenied);
        const bool exists = fileExists(st(name));
        return refused ? (exists ? 1 : 2) : 3;
    });
    // Search permission returns before the expectation, so the file can be reached again whatever
    // the outcome.
    chmod(host("locked").c_str(), 0755);
    EXPECT_EQ(code, 1) << "1: exists, its attributes denied; 2: not existing; 3: another failure; 10: no setuid";
}

TEST_F(FilesTest, DirectoryExists) {
    testenv::makeDirectories(host("empty"));
    testenv::writeFile(host("full/a.txt"), "x");
    testenv::writeFile(host("file.txt"), "x");
    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {dos("empty"), true},  // "." is found
        {dos("empty") + "\\", true},
        {dos("full"), true},
        {dos("FULL"), true},
        {dos("file.txt"), false},
        {dos("missing"), false},
        {"Z:\\", true},
        {"", true},  // the root of the current drive
    };
    for (const auto& c : cases) EXPECT_EQ(directoryExists(st(c.path)), c.exists) << c.path;
}

TEST_F(FilesTest, MakeDirectoryPath) {
    testenv::writeFile(host("file.txt"), "x");
    makeDirectoryPath(st(dos("FE\\FLAGS")));
    EXPECT_TRUE(testenv::isDirectory(host("FE/FLAGS")));

    {
        // The relative paths below are resolved against the temporary directory only within this
        // block.
        testenv::WorkingDirectory in(dir.path());
        makeDirectoryPath("FLAGS");
        makeDirectoryPath("fe\\deeper\\");
        makeDirectoryPath("sem/flags/busy");  // each level, at "/" as at "\\"
    }
    EXPECT_TRUE(testenv::isDirectory(host("sem/flags/busy")));
    EXPECT_TRUE(testenv::isDirectory(host("FLAGS")));
    EXPECT_TRUE(testenv::isDirectory(host("FE/deeper")));

    // Existing directories, and a path through a file, change nothing. The failed creations
    // are not left pending; the status is cleared after the attempts.
    const testenv::Tree before = testenv::snapshot(dir.path());
    makeDirectoryPath(st(dos("FE\\FLAGS")));
    EXPECT_TRUE(ioStatusOk());
    // Set beforehand so that the check after the call proves a clearing. Without it, a call that
    // never touched the status would pass as well.
    setIoStatus(denied);
    makeDirectoryPath(st(dos("file.txt\\sub")));
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(testenv::snapshot(dir.path()), before);
}

TEST_F(FilesTest, DeleteFile) {
    testenv::writeFile(host("a.txt"), "x");
    testenv::writeFile(host("ro.txt"), "x");
    testenv::setWritable(host("ro.txt"), false);
    testenv::makeDirectories(host("sub"));

    setIoStatus(denied);  // a failure pending from elsewhere does not stop it
    EXPECT_TRUE(deleteFile(st(dos("A.TXT"))));
    EXPECT_TRUE(ioStatusOk());
    EXPECT_FALSE(testenv::exists(host("a.txt")));

    // The same name again, now gone: a refused deletion is told by the return value alone and
    // leaves nothing pending. The read-only file and the directory below are refused in the same
    // way and must stay.
    EXPECT_FALSE(deleteFile(st(dos("a.txt"))));
    EXPECT_TRUE(ioStatusOk());
    EXPECT_FALSE(deleteFile(st(dos("ro.txt"))));
    EXPECT_TRUE(ioStatusOk());
    EXPECT_TRUE(testenv::exists(host("ro.txt")));
    EXPECT_FALSE(deleteFile(st(dos("sub"))));
    EXPECT_TRUE(testenv::isDirectory(host("sub")));
}

TEST_F(FilesTest, CreateEmptyFile) {
    testenv::writeFile(host("old.txt"), "old contents");
    testenv::writeFile(host("ro.txt"), "keep");
    testenv::setWritable(host("ro.txt"), false);

    EXPECT_TRUE(createEmptyFile(st(dos("new.txt"))));
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(testenv::readFile(host("new.txt")), "");
    // An existing file that may be written is emptied, and that counts as success.
    EXPECT_TRUE(createEmptyFile(st(dos("old.txt"))));
    EXPECT_EQ(testenv::readFile(host("old.txt")), "");

    EXPECT_FALSE(createEmptyFile(st(dos("nodir\\x.txt"))));
    EXPECT_TRUE(ioStatusOk());
    EXPECT_FALSE(testenv::exists(host("nodir")));
    // The refusal has to come before the file is cut to length 0, which is why the contents are
    // compared and not just the result.
    EXPECT_FALSE(createEmptyFile(st(dos("ro.txt"))));
    EXPECT_TRUE(ioStatusOk());
    EXPECT_EQ(testenv::readFile(host("ro.txt")), "keep");
}

// Bytes that differ at every position within a copy block, so a block out of place shows.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    // The first term alone would repeat every 256 bytes; the second shifts it along. Byte 0 is 0
    // and byte 256 is 1, as 256 * 131 leaves 0 in the low 8 bits and 256 / 251 adds 1. Two places
    // 65536 bytes apart differ by 5 or 6.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 251) & 0xFF);
    return s;
}

class CopyTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // DOS time stamps count in steps of two seconds, so 10:20:31 cannot be kept and a copy
        // shows 10:20:30. An even second would not reveal the rounding.
        stamp = testenv::localTime(2021, 5, 6, 10, 20, 31);  // an odd second
    }
    // The order matters: writing gives the file a new modification time, so the stamp is set after
    // it, and write permission goes last because the writing needs it. A second call needs the
    // file writable again.
    void source(const std::string& bytes, bool readOnly = false) {
        testenv::writeFile(host("fastecho.cfg"), bytes);
        testenv::setModificationTime(host("fastecho.cfg"), stamp);
        if (readOnly) testenv::setWritable(host("fastecho.cfg"), false);
    }
    // The reserve copy as the run makes it: through an open of the source, under a free name.
    bool copy(const std::string& source = "fastecho.cfg", const std::string& destination = "fastecho.$00") {
        platform::FileHandle in = 0;
        const uint16_t mode = platform::openAction | platform::thisBuild().copySourceMode;
        // False stands for a source that did not open as well as for a taken name or a failed
        // copy. Tests that must tell these apart call copyToNewFile() themselves.
        if (platform::openFile(dos(source).c_str(), mode, in) != 0) return false;
        bool made = false;
        const CopyResult result = copyToNewFile(in, st(dos(source)), st(dos(destination)), handedBack, made);
        platform::closeFile(in);
        return result == CopyResult::copied;
    }

    std::time_t stamp = 0;
    uint32_t handedBack = 0;  // the source's attributes, as the copy hands them back
};

TEST_F(CopyTest, CopiesBytesAttributesAndTimeStamp) {
    // Taken from the buffer size in force, so the copy crosses two block borders and ends in a
    // part block whatever that size is. With a buffer of 65536 bytes it would be 143417 bytes.
    const uint32_t blocks = 2 * copyBufferSize() + 12345;  // several blocks and a part block
    const struct {
        const char* what;
        std::string bytes;
        bool readOnly;
    } cases[] = {
        {"empty source", "", false},
        {"several blocks", pattern(blocks), false},
        {"read-only source", pattern(5000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        source(c.bytes, c.readOnly);
        // The previous case's copy still holds the name, and the copy takes only a free one.
        unlink(host("fastecho.$00").c_str());
        setIoStatus(denied);  // a failure pending from elsewhere does not stop it

        EXPECT_TRUE(copy());
        EXPECT_TRUE(ioStatusOk());
        EXPECT_EQ(testenv::readFile(host("fastecho.$00")), c.bytes);
        EXPECT_EQ(testenv::modificationTime(host("fastecho.$00")), stamp - 1) << "to the even second below";
        // The attributes are reported to the caller through handedBack; the source itself must
        // keep its own, as the next lines check.
        EXPECT_EQ((handedBack & attrReadOnly) != 0, c.readOnly);
        EXPECT_EQ(testenv::isWritableByOwner(host("fastecho.cfg")), !c.readOnly) << "source attributes";
        EXPECT_EQ(testenv::modificationTime(host("fastecho.cfg")), stamp) << "source time stamp";
        EXPECT_EQ(testenv::readFile(host("fastecho.cfg")), c.bytes);

        // The next case writes the same source file again.
        testenv::setWritable(host("fastecho.cfg"), true);
    }
}

TEST_F(CopyTest, SourceAttributesNeverChangeNotEvenForAMoment) {
    // A stop in the middle of the copy must never leave a read-only config writable: the
    // kernel reports every change of the source's mode while the copy runs.
    source(pattern(3 * copyBufferSize() + 1), true);
    // Non-blocking, so that the read below returns -1 at once when no event is waiting instead of
    // hanging the test. The watch starts after source(), whose own changes of time and mode would
    // otherwise be reported.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, host("fastecho.cfg").c_str(), IN_ATTRIB), 0);
    EXPECT_TRUE(copy());
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the source's attributes were changed";
    close(watch);
    EXPECT_EQ(handedBack & attrReadOnly, attrReadOnly) << "the copy still hands them back";
    testenv::setWritable(host("fastecho.cfg"), true);
}

TEST_F(CopyTest, CopyToNewFileTakesOnlyAFreeName) {
    source("config", true);
    // Through an open the caller holds, wherever its file pointer stands: from the start.
    platform::FileHandle in = 0;
    ASSERT_EQ(platform::openFile(dos("fastecho.cfg").c_str(), platform::openAction | 0x40, in), 0);
    // A copy that started at the file pointer would hold "fig" instead of "config".
    ASSERT_EQ(platform::seekFile(in, 3), 0);
    uint32_t attributes = 0;
    bool made = false;
    EXPECT_EQ(copyToNewFile(in, st(dos("fastecho.cfg")), st(dos("fastecho.$00")), attributes, made),
              CopyResult::copied);
    EXPECT_TRUE(made);
    EXPECT_EQ(attributes & attrReadOnly, attrReadOnly) << "the source's attributes, handed back";
    EXPECT_TRUE(testenv::isWritableByOwner(host("fastecho.$00"))) << "and not given: the copy is still to be renamed";
    EXPECT_EQ(testenv::readFile(host("fastecho.$00")), "config");
    EXPECT_EQ(testenv::modificationTime(host("fastecho.$00")), stamp - 1);

    // Reset because the successful copy set it: the checks below then show that a refused call
    // does not claim a file it did not create.
    made = false;
    testenv::makeDirectories(host("fastecho.$02"));
    // A directory takes a name just as a file does. The open source is used again here, although
    // the first copy has already read it through.
    for (const char* taken : {"fastecho.$00", "fastecho.$02"}) {
        EXPECT_EQ(copyToNewFile(in, st(dos("fastecho.cfg")), st(dos(taken)), attributes, made), CopyResult::nameTaken)
            << taken;
        EXPECT_FALSE(made) << taken;
    }
    EXPECT_EQ(testenv::readFile(host("fastecho.$00")), "config");
    // A missing directory is a failure and not a taken name, so trying another name in it would
    // not help.
    EXPECT_EQ(copyToNewFile(in, st(dos("fastecho.cfg")), st(dos("nodir\\fastecho.$00")), attributes, made),
              CopyResult::failed);
    EXPECT_FALSE(made);
    platform::closeFile(in);
    testenv::setWritable(host("fastecho.cfg"), true);
}

// Only a creation refused for a taken name counts as one; a failure of another kind leaves the
// name free, though the name's own look-up would then find nothing there either.
TEST_F(CopyTest, CopyToNewFileTellsATakenNameByTheKindOfFailure) {
    // Clears the armed failure however the test is left, including the early return of a failed
    // ASSERT, so that it cannot strike in a later test.
    struct Disarm {
        ~Disarm() { hostfs::clearFailures(); }
    } disarm;
    source("config");
    platform::FileHandle in = 0;
    ASSERT_TRUE(platform::openFile(dos("fastecho.cfg").c_str(), platform::openAction | 0x40, in).ok());
    const struct {
        hostfs::Outcome outcome;
        CopyResult result;
    } cases[] = {
        {hostfs::Outcome::fileExists, CopyResult::nameTaken},
        {hostfs::Outcome::diskFull, CopyResult::failed},
        {hostfs::Outcome::accessDenied, CopyResult::failed},
        {hostfs::Outcome::failure, CopyResult::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        // The source is already open by now, so the failure named here meets the creation of the
        // destination.
        hostfs::failCall(hostfs::Call::open, 1, c.outcome, "fastecho.$00");
        uint32_t attributes = 0;
        bool made = false;
        EXPECT_EQ(copyToNewFile(in, st(dos("fastecho.cfg")), st(dos("fastecho.$00")), attributes, made), c.result);
        EXPECT_FALSE(made);
        EXPECT_FALSE(testenv::exists(host("fastecho.$00")));
        EXPECT_TRUE(ioStatusOk());
        // Each case starts with its own failure only.
        hostfs::clearFailures();
    }
    platform::closeFile(in);
}

// A copy that the platform cannot put on the disk is no copy: a power cut could still take it.
TEST_F(CopyTest, CopyThatCannotBeFlushedLeavesNoDestination) {
    source(pattern(5000));
    // The 5000 bytes can all be written and only the flush fails, so success of the writes alone
    // must not count as a copy.
    hostfs::failCall(hostfs::Call::flush, 1, hostfs::Outcome::failure, "fastecho.$00");
    EXPECT_FALSE(copy());
    hostfs::clearFailures();
    EXPECT_FALSE(testenv::exists(host("fastecho.$00"))) << "the half-flushed copy is deleted";
}

TEST_F(CopyTest, ReplaceFile) {
    const struct {
        const char* what;
        bool targetReadOnly, targetIsDirectory, sourceThere;
        bool replaced;
    } cases[] = {
        {"over a file", false, false, true, true},
        {"over a read-only file", true, false, true, true},
        {"onto a free name", false, false, true, true},
        {"over a directory", false, true, true, false},
        {"from a missing file", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::TempDir here;
        const std::string from = here / "fastecho.$00", to = here / "fastecho.bak";
        if (c.sourceThere) testenv::writeFile(from, "new copy");
        // The case with a free target is recognised by its description: changing that text here or
        // in the table alone would put an old copy in its way.
        if (c.targetIsDirectory) {
            testenv::makeDirectories(to);
        } else if (std::string(c.what) != "onto a free name") {
            testenv::writeFile(to, "old copy");
            if (c.targetReadOnly) testenv::setWritable(to, false);
        }
        // Both outcomes, replaced or refused, must end with the status cleared.
        setIoStatus(denied);
        EXPECT_EQ(replaceFile(st(testenv::dosPath(from)), st(testenv::dosPath(to))), c.replaced);
        EXPECT_TRUE(ioStatusOk());
        if (c.replaced) {
            EXPECT_EQ(testenv::readFile(to), "new copy");
            EXPECT_FALSE(testenv::exists(from));
        } else if (c.targetIsDirectory) {
            EXPECT_TRUE(testenv::isDirectory(to));
            // A refused replacement must leave the new copy under its waiting name, not lose it.
            EXPECT_EQ(testenv::readFile(from), "new copy");
        } else {
            EXPECT_EQ(testenv::readFile(to), "old copy");
            EXPECT_EQ(testenv::isWritableByOwner(to), !c.targetReadOnly) << "a failed replacement keeps the attribute";
        }
        if (testenv::exists(to) && !testenv::isDirectory(to)) testenv::setWritable(to, true);
    }
}

TEST_F(CopyTest, SameNameInAnotherCaseTouchesNothing) {
    testenv::makeDirectories(host("FE"));
    testenv::writeFile(host("FE/FASTECHO.CFG"), "config");
    testenv::setModificationTime(host("FE/FASTECHO.CFG"), stamp);
    testenv::setWritable(host("FE/FASTECHO.CFG"), false);
    const testenv::Tree before = testenv::snapshot(dir.path());

    // Both spellings name one file, so the destination counts as taken. A creation that overwrote
    // it would empty the config before a byte was read.
    EXPECT_FALSE(copy("FE\\FASTECHO.CFG", "fe\\fastecho.cfg"));
    EXPECT_EQ(testenv::snapshot(dir.path()), before);
    EXPECT_FALSE(testenv::isWritableByOwner(host("FE/FASTECHO.CFG")));
    EXPECT_EQ(testenv::modificationTime(host("FE/FASTECHO.CFG")), stamp);
}

TEST_F(CopyTest, DestinationInMissingDirectoryRestoresTheSource) {
    source("config", true);
    // The creation fails after the source has been opened, and the read-only attribute must still
    // be there afterwards.
    EXPECT_FALSE(copy("fastecho.cfg", "nodir\\fastecho.$00"));
    EXPECT_FALSE(testenv::exists(host("nodir")));
    EXPECT_FALSE(testenv::isWritableByOwner(host("fastecho.cfg")));
    EXPECT_EQ(testenv::readFile(host("fastecho.cfg")), "config");
    testenv::setWritable(host("fastecho.cfg"), true);
}

TEST_F(CopyTest, DiskFullDuringTheCopyLeavesNoDestination) {
    // 196708 bytes, well past the limit of 100000 set below, so the failure comes with part of the
    // copy already written.
    const std::string bytes = pattern(3 * 65536 + 100);
    source(bytes, true);
    const int code = inChild([&] {
        // Writes past 100000 bytes fail as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // Set in the child because the limit stays with its process and would bind the later
        // tests. SIGXFSZ is ignored so that a write past the limit returns an error; by default
        // the signal ends the process.
        const rlimit limit{100000, 100000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        const bool copied = copy();
        // Expected is 2: the copy reported as not made, and no failure pending. What the child did
        // to the files is visible to the parent, which checks them below.
        return (copied ? 1 : 0) | (ioStatusOk() ? 2 : 0);
    });
    EXPECT_EQ(code, 2) << "bit 0: copy reported complete; bit 1: nothing pending; 10: no limit";
    EXPECT_FALSE(testenv::exists(host("fastecho.$00")));
    EXPECT_FALSE(testenv::isWritableByOwner(host("fastecho.cfg"))) << "source attributes";
    EXPECT_EQ(testenv::readFile(host("fastecho.cfg")), bytes);
    testenv::setWritable(host("fastecho.cfg"), true);
}

TEST_F(CopyTest, NoBufferIsRunTimeError203WithNothingTouched) {
    source("config", true);
    // The statement runs in a process of its own, so the refused request and the exit do not reach
    // this one. It must end with code 203 and the message on stderr; a copy() that merely returned
    // false would fail the test.
    EXPECT_EXIT(
        {
            mem::failRequest(1);
            copy();
        },
        ::testing::ExitedWithCode(203), "Runtime error 203");
    // No destination may appear, so the buffer has to be obtained before the new file is created.
    EXPECT_FALSE(testenv::exists(host("fastecho.$00")));
    EXPECT_FALSE(testenv::isWritableByOwner(host("fastecho.cfg")));
    testenv::setWritable(host("fastecho.cfg"), true);
}

// A heap with less room than the build's copy buffer: the copy takes a smaller buffer, and
// the copy is whole.
TEST_F(CopyTest, SmallHeapCopiesThroughASmallerBuffer) {
    // Three times the room left below, so the copy cannot pass in one piece.
    const std::string bytes = pattern(300000);
    source(bytes);
    // Lifts the cap even when the ASSERT below leaves the test early; later tests would otherwise
    // run with the small heap.
    struct Uncap {
        ~Uncap() { unsetenv("VELKOR_HOST_MEMORY"); }
    } uncap;
    // The stand-in's figure is the cap less the blocks it has handed out.
    setenv("VELKOR_HOST_MEMORY", "1000000000", 1);
    // What is already handed out is added to the new cap, leaving 100000 bytes free. If
    // freeMemory() gives 999990000, live is 10000 and the cap becomes 110000.
    const uint64_t live = 1000000000u - platform::freeMemory();
    setenv("VELKOR_HOST_MEMORY", std::to_string(live + 100000).c_str(), 1);
    // Without this the copy might run with its usual buffer and the test would show nothing.
    ASSERT_LT(copyBufferSize(), platform::thisBuild().copyBufferLimit);
    EXPECT_TRUE(copy());
    unsetenv("VELKOR_HOST_MEMORY");
    EXPECT_EQ(testenv::readFile(host("fastecho.$00")), bytes);
}

}  // namespace
