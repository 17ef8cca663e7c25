// The host file-system core: DOS-form names on POSIX the way Wine shows them, attributes,
// read-only rules, packed local times, searches and drive mapping. Its outcomes, with each
// platform's codes: failurecodes_test.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/hostfs.h"
#include "platform/packing.h"
#include "platform/platform.h"
#include "support/testenv.h"

namespace {

using hostfs::Access;
using hostfs::Disposition;
using hostfs::Outcome;

// Runs each test inside a fresh temporary directory as the working directory.
class HostFsTest : public ::testing::Test {
protected:
    // Absolute host path with forward slashes, for checking on the disk itself what a hostfs call
    // did or returned.
    std::string host(const std::string& relative) const { return dir_ / relative; }
    // Full DOS name of something in the test directory. With no argument it is the directory
    // itself, without a trailing backslash. Separators inside relative are not converted, so a
    // nested name has to be passed with backslashes.
    std::string dos(const std::string& relative = "") const {
        return testenv::dosPath(dir_.path()) + (relative.empty() ? "" : "\\" + relative);
    }
    // The ASSERT inside returns only from this helper. When chmod fails the test is marked failed
    // but goes on behind the call.
    void readOnly(const std::string& relative) { ASSERT_EQ(chmod(host(relative).c_str(), 0444), 0); }

    // Must stand before inDir_, whose initializer reads dir_.path(). Members are destroyed in
    // reverse, so inDir_ also ends before the directory it was given.
    testenv::TempDir dir_;
    testenv::WorkingDirectory inDir_{dir_.path()};
};

// Environment variable set for one scope.
class ScopedEnv {
public:
    // Keeps only the pointer to the name, so the name must outlive the object; string literals do.
    // The old value is copied because setenv may invalidate what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv(name, value.c_str(), 1);
        // The C library takes TZ over into its local-time state here; for other variables the call
        // changes nothing.
        tzset();
    }
    // Restores the old value, or removes the variable if there was none, so that unset and set to
    // empty stay apart. Two objects for one variable must end in the reverse order of their
    // making.
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
        tzset();
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

// Opens with sharing 0 and not inheritable. On success the descriptor goes to fdOut and the caller
// has to close it; without fdOut it is closed at once, for tests that want only the outcome. On
// failure fdOut is left untouched.
Outcome openWith(const char* name, Access access, Disposition disposition, int* fdOut = nullptr) {
    int fd = -1;
    const Outcome o = hostfs::open(name, access, disposition, 0, false, fd);
    if (o == Outcome::ok) {
        if (fdOut != nullptr) {
            *fdOut = fd;
        } else {
            hostfs::close(fd);
        }
    }
    return o;
}

TEST_F(HostFsTest, ComponentsNotFoundInTheirCaseAreFoundIgnoringCase) {
    testenv::writeFile(host("FE/FastEcho.CFG"), "config");
    int fd = -1;
    ASSERT_EQ(openWith("fe\\FASTECHO.cfg", Access::read, Disposition::openExisting, &fd), Outcome::ok);
    char buffer[16];
    uint32_t done = 0;
    // The buffer has room for more than the six bytes of the file, so done has to come back as 6.
    // The text is not terminated, which is why the string below is built from done.
    EXPECT_EQ(hostfs::read(fd, buffer, sizeof buffer, done), Outcome::ok);
    EXPECT_EQ(std::string(buffer, done), "config");
    hostfs::close(fd);

    // Creating the upper-case name replaces the file that is there; no second file appears.
    ASSERT_EQ(openWith("FE\\FASTECHO.CFG", Access::readWrite, Disposition::createAlways), Outcome::ok);
    // The snapshot counts directories as well as files, which makes 2 the right size for one file
    // in one directory.
    const testenv::Tree tree = testenv::snapshot(dir_.path());
    EXPECT_EQ(tree.size(), 2u) << "expected FE and FE/FastEcho.CFG only";
    EXPECT_EQ(tree.count("FE/FastEcho.CFG"), 1u);
    EXPECT_EQ(testenv::readFile(host("FE/FastEcho.CFG")), "");

    std::string resolved;
    ASSERT_EQ(hostfs::hostPath("fe\\fastecho.cfg", resolved), Outcome::ok);
    EXPECT_EQ(resolved, host("FE/FastEcho.CFG"));
    EXPECT_EQ(hostfs::remove("fE\\fastecho.CFG"), Outcome::ok);
    EXPECT_FALSE(testenv::exists(host("FE/FastEcho.CFG")));

    // An exact match wins over one that differs in case.
    testenv::writeFile(host("a.txt"), "lower");
    // Needs a host file system that tells case apart; otherwise this write would replace a.txt and
    // the checks below could not hold.
    testenv::writeFile(host("A.TXT"), "upper");
    ASSERT_EQ(hostfs::hostPath("a.txt", resolved), Outcome::ok);
    EXPECT_EQ(resolved, host("a.txt"));
    ASSERT_EQ(hostfs::hostPath("A.TXT", resolved), Outcome::ok);
    EXPECT_EQ(resolved, host("A.TXT"));
    // Neither in its case: the smallest name, whatever order the directory lists them in.
    ASSERT_EQ(hostfs::hostPath("a.Txt", resolved), Outcome::ok);
    // Compared by bytes, 'A' is 65 and 'a' is 97, so A.TXT is the smaller of the two.
    EXPECT_EQ(resolved, host("A.TXT"));
}

TEST_F(HostFsTest, AttributesFollowTypePermissionAndName) {
    testenv::writeFile(host("plain.txt"), "");
    testenv::writeFile(host("ro.txt"), "");
    readOnly("ro.txt");
    testenv::writeFile(host(".dot"), "");
    testenv::makeDirectories(host("sub"));
    // The expected values are sums of bits: 32 for a plain file, 32 + 1 when nobody may write it,
    // 32 + 2 when its name begins with a dot, and 16 for a directory. A trailing "\." and the root
    // of Z: must come out as directories too.
    struct Case {
        const char* name;
        uint32_t expected;
    } cases[] = {{"plain.txt", 32}, {"ro.txt", 33}, {".dot", 34}, {"sub", 16}, {"sub\\.", 16}, {"Z:\\", 16}};
    for (const Case& c : cases) {
        uint32_t got = 0;
        EXPECT_EQ(hostfs::attributes(c.name, got), Outcome::ok) << c.name;
        EXPECT_EQ(got, c.expected) << "attributes of " << c.name;
    }
}

TEST_F(HostFsTest, ReadOnlyClearsEveryWriteBitAndClearingGivesOwnerWriteBack) {
    testenv::writeFile(host("f.txt"), "data");
    ASSERT_EQ(chmod(host("f.txt").c_str(), 0664), 0);
    // 33 is 32 + 1, the read-only bit. The mode was 0664, and taking away the write bits 0222
    // leaves 0444. The name is given in the other case, so the lookup that ignores case is used
    // here too.
    ASSERT_EQ(hostfs::setAttributes("F.TXT", 33), Outcome::ok);
    struct stat st {};
    ASSERT_EQ(stat(host("f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // Refused even though the tests may run as root, who could write it.
    EXPECT_EQ(openWith("f.txt", Access::write, Disposition::openExisting), Outcome::accessDenied);
    EXPECT_EQ(hostfs::remove("f.txt"), Outcome::accessDenied);

    // Without the read-only bit only the owner's write bit comes back: 0444 | 0200 is 0644. The
    // group's write bit from the 0664 at the start is not remembered.
    ASSERT_EQ(hostfs::setAttributes("f.txt", 32), Outcome::ok);
    ASSERT_EQ(stat(host("f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(openWith("f.txt", Access::write, Disposition::openExisting), Outcome::ok);

    // A directory keeps its permissions.
    testenv::makeDirectories(host("d"));
    ASSERT_EQ(chmod(host("d").c_str(), 0755), 0);
    // 17 is 16 + 1, read-only on a directory. The call reports ok and yet the mode stays as it
    // was.
    EXPECT_EQ(hostfs::setAttributes("d", 17), Outcome::ok);
    ASSERT_EQ(stat(host("d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(HostFsTest, PackedTimesAreLocalInTwoSecondSteps) {
    // POSIX zone strings give what must be added to local time to reach UTC, so the minus sign
    // means east. The zone has to be in force before any packed time is converted below.
    ScopedEnv zone("TZ", "VLK-3");  // three hours east of UTC, no daylight saving
    testenv::writeFile(host("t.bin"), "");
    int fd = -1;
    ASSERT_EQ(openWith("t.bin", Access::readWrite, Disposition::openExisting, &fd), Outcome::ok);

    // 2021-06-15 13:14:14 local, written as 10:14:14 UTC.
    const uint32_t packed = packing::packStamp({2021, 6, 15, 13, 14, 14});
    ASSERT_EQ(hostfs::setPackedLocalTime(fd, packed), Outcome::ok);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mtime, 1623752054) << "expected 2021-06-15 10:14:14 UTC";
    uint32_t back = 0;
    ASSERT_EQ(hostfs::packedLocalTime(fd, back), Outcome::ok);
    EXPECT_EQ(back, packed);

    // An odd second is shown as the even second below it.
    hostfs::Timestamp odd{1623752055, 999999999};
    // The time is 13:14:15.999999999 local, almost 13:14:16. The packed form must still give 14
    // seconds, which shows that it cuts down and does not round to the nearest step.
    ASSERT_EQ(hostfs::setFileTimes(fd, nullptr, &odd), Outcome::ok);
    ASSERT_EQ(hostfs::packedLocalTime(fd, back), Outcome::ok);
    EXPECT_EQ(back, packed);

    // Before 1980 there is no packed form; invalid fields have no time.
    hostfs::Timestamp old{157766400, 0};  // 1975
    ASSERT_EQ(hostfs::setFileTimes(fd, nullptr, &old), Outcome::ok);
    EXPECT_EQ(hostfs::packedLocalTime(fd, back), Outcome::invalidParameter);
    // Month 13, 29 February in a year that is not a leap year, second 60 and hour 24. The bit
    // fields of the DOS format have room for all of these (seconds are stored halved, 60 as 30, in
    // five bits), so the values survive packing and setPackedLocalTime has to refuse them itself.
    const uint32_t badFields[] = {
        packing::packStamp({2021, 13, 1, 0, 0, 0}),
        packing::packStamp({2021, 2, 29, 0, 0, 0}),
        packing::packStamp({2021, 1, 1, 0, 0, 60}),
        packing::packStamp({2021, 1, 1, 24, 0, 0}),
    };
    for (uint32_t bad : badFields) EXPECT_EQ(hostfs::setPackedLocalTime(fd, bad), Outcome::invalidParameter) << bad;
    hostfs::close(fd);
}

// Keeps the order of the entries, so comparing the result checks the sorting as well as the names.
std::vector<std::string> names(const std::vector<hostfs::DirEntry>& entries) {
    std::vector<std::string> out;
    for (const hostfs::DirEntry& e : entries) out.push_back(e.name);
    return out;
}

TEST_F(HostFsTest, SearchesListDotEntriesOutsideARootAndSiftByMask) {
    testenv::makeDirectories(host("emptydir"));
    std::vector<hostfs::DirEntry> entries;
    ASSERT_EQ(hostfs::findEntries("emptydir\\*.*", 63, entries), Outcome::ok);
    EXPECT_EQ(names(entries), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(entries[0].attributes, 16u);

    ASSERT_EQ(hostfs::findEntries("Z:\\*.*", 63, entries), Outcome::ok);
    // What the real root holds differs from machine to machine, so only the absence of the two dot
    // entries is checked.
    for (const std::string& n : names(entries)) EXPECT_TRUE(n != "." && n != "..") << "the root listed " << n;

    // One entry for each case: a name with an extension, a dot name, a name without an extension
    // and a directory. In byte order they sort as .hid, README, a.txt, sub, since '.' is below the
    // capitals and those are below the small letters.
    testenv::writeFile(host("mix/a.txt"), "");
    testenv::writeFile(host("mix/.hid"), "");
    testenv::writeFile(host("mix/README"), "");
    testenv::makeDirectories(host("mix/sub"));
    // The mask adds kinds, it does not pick them: plain files are listed even with 0, 2 lets .hid
    // in, and 16 lets in sub along with "." and "..". 63 sets all six low bits. The last row gives
    // only sub because its pattern fits nothing else.
    struct Case {
        const char* pattern;
        uint32_t mask;
        std::vector<std::string> expected;
    } cases[] = {
        {"mix\\*.*", 0, {"README", "a.txt"}},
        {"mix\\*.*", 2, {".hid", "README", "a.txt"}},
        {"mix\\*.*", 16, {".", "..", "README", "a.txt", "sub"}},
        {"mix\\*.*", 63, {".", "..", ".hid", "README", "a.txt", "sub"}},
        {"MIX\\*.TXT", 63, {"a.txt"}},
        {"mix\\read*.*", 63, {"README"}},
        {"mix\\?.txt", 63, {"a.txt"}},
        {"mix\\su?", 16, {"sub"}},
    };
    for (const Case& c : cases) {
        // The vector still holds the result of the search before. The whole list is compared, so
        // findEntries has to replace the old contents and not append to them.
        ASSERT_EQ(hostfs::findEntries(c.pattern, c.mask, entries), Outcome::ok) << c.pattern;
        EXPECT_EQ(names(entries), c.expected) << c.pattern << " with mask " << c.mask;
    }
}

TEST(HostFsPatternTest, DosWildcards) {
    // Case is ignored, and "*.*" also takes names without a dot. "?" stands for exactly one
    // character here, so "febusy.?" refuses febusy.10 and "?.b" refuses ab.b. "*" may run across a
    // dot, as in a.b against "a*b".
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"fastecho.cfg", "*.CFG", true}, {"readme", "*.*", true},        {".", "*.*", true},
        {"readme", "read*.*", true},      {"febusy.0", "febusy.?", true}, {"febusy.10", "febusy.?", false},
        {"ab.b", "?.b", false},           {"a.b", "a*b", true},           {"abc", "a*d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostfs::matchesPattern(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
}

TEST_F(HostFsTest, OtherDrivesAreMappedThroughTheEnvironment) {
    testenv::writeFile(host("c/FE/x.cfg"), "on c");
    testenv::makeDirectories(host("dd"));
    // The second entry has a small letter and a trailing slash. Both must be accepted, and
    // D:\new.txt must still resolve with a single slash between the directory and the name.
    ScopedEnv drives("VELKOR_DRIVES", "C=" + host("c") + ";d=" + host("dd") + "/");
    std::string resolved;
    // "c:fe\X.CFG" has no backslash after the colon and is still taken from the root of the drive.
    // new.txt does not exist: its name is kept as given, so that a file can be created under it.
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"C:\\FE\\x.cfg", host("c/FE/x.cfg")},
        {"c:fe\\X.CFG", host("c/FE/x.cfg")},
        {"D:\\new.txt", host("dd/new.txt")},
        {"C:", host("c")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostfs::hostPath(c.name, resolved), Outcome::ok) << c.name;
        EXPECT_EQ(resolved, c.expected) << c.name;
    }
    // The DOS form of a bare drive gets its root backslash, whereas the host path of the same name
    // above has no trailing slash.
    ASSERT_EQ(hostfs::fullPath("C:", resolved), Outcome::ok);
    EXPECT_EQ(resolved, "C:\\");
    EXPECT_EQ(hostfs::hostPath("Q:\\x", resolved), Outcome::pathNotFound);

    // A mapped root has no "." entry, so an empty one has no entries at all.
    std::vector<hostfs::DirEntry> entries;
    // The directory behind D: is still empty, as D:\new.txt was only resolved and never created.
    // Nothing found is an outcome of its own, not ok with an empty list.
    EXPECT_EQ(hostfs::findEntries("D:\\*.*", 63, entries), Outcome::noMatch);
    ASSERT_EQ(hostfs::findEntries("C:\\*.*", 63, entries), Outcome::ok);
    EXPECT_EQ(names(entries), std::vector<std::string>{"FE"});

    // The change must show in the very next call, without any call to reload the map. The
    // destructor of drives still puts back what was set before the test.
    unsetenv("VELKOR_DRIVES");
    EXPECT_EQ(hostfs::hostPath("C:\\FE\\x.cfg", resolved), Outcome::pathNotFound);
}

// The drive map as the host programs' platform services give it to velkor-check, from the
// reading that also resolves names (OtherDrivesAreMappedThroughTheEnvironment).
TEST_F(HostFsTest, DriveMapServicesReadTheSettingAsNamesAreResolved) {
    // Trailing slashes are cut, empty entries between semicolons are skipped, and the first of two
    // entries for one letter wins. A bad entry makes the whole setting not well formed but does
    // not stop the reading: "1=/one;C=/c" still gives /c for C:.
    const struct {
        const char* map;  // null: not set
        bool wellFormed;
        const char* cDirectory;  // null: C: not mapped
    } cases[] = {
        {nullptr, true, nullptr},
        {"", true, nullptr},
        {"c=/srv/c//;;D=/d;", true, "/srv/c"},
        {"C=/first;C=/second", true, "/first"},
        {"D=/d; C=/c", false, nullptr},  // a blank belongs to the entry, which has no letter
        {"C:/c", false, nullptr},
        {"C=", false, nullptr},
        {"CC=/c", false, nullptr},
        {"1=/one;C=/c", false, "/c"},
    };
    for (const auto& c : cases) {
        const std::string label = c.map == nullptr ? "(not set)" : c.map;
        // Ends with each round, so no row sees the map of the one before. The row that is not set
        // sets nothing and therefore needs an environment without VELKOR_DRIVES.
        std::optional<ScopedEnv> drives;
        if (c.map != nullptr) drives.emplace("VELKOR_DRIVES", c.map);
        platform::DriveMapSetting setting;
        platform::driveMapSetting(setting);
        EXPECT_TRUE(setting.hostBeneath) << label;
        EXPECT_STREQ(setting.name, "VELKOR_DRIVES") << label;
        EXPECT_EQ(setting.set, c.map != nullptr) << label;
        // The text is an empty string, not null, when the variable is missing; only the set field
        // tells that from a variable set to nothing.
        EXPECT_STREQ(setting.text, c.map == nullptr ? "" : c.map) << label;
        EXPECT_EQ(setting.wellFormed, c.wellFormed) << label;
        char directory[64];
        EXPECT_EQ(platform::hostDirectory('c', directory, sizeof directory), c.cDirectory != nullptr) << label;
        // The buffer is not initialized and may be read only when the call has said that it gave a
        // directory.
        if (c.cDirectory != nullptr) {
            EXPECT_STREQ(directory, c.cDirectory) << label;
        }
        // Z: is the host's root in every row, whatever the setting says and even where it is
        // malformed.
        ASSERT_TRUE(platform::hostDirectory('Z', directory, sizeof directory)) << label;
        EXPECT_STREQ(directory, "/") << label;
    }
    // A directory longer than the caller's room is not given.
    ScopedEnv drives("VELKOR_DRIVES", "C=/a/rather/long/directory");
    // Room for seven characters and the terminator, while the directory has 24. The call must
    // refuse and not hand out a shortened path, which would name another place.
    char small[8];
    EXPECT_FALSE(platform::hostDirectory('C', small, sizeof small));
}

TEST_F(HostFsTest, OpensRecordWhatTheyWereGiven) {
    testenv::writeFile(host("f.txt"), "0123456789");
    int fd = -1;
    ASSERT_EQ(hostfs::open("F.txt", Access::read, Disposition::openExisting, 3, true, fd), Outcome::ok);
    const hostfs::OpenRecord* r = hostfs::openRecord(fd);
    ASSERT_NE(r, nullptr);
    // The record keeps the name as the caller wrote it and, apart from it, the host path it
    // resolved to, here in the other case.
    EXPECT_EQ(r->name, "F.txt");
    EXPECT_EQ(r->hostPath, host("f.txt"));
    EXPECT_EQ(r->access, Access::read);
    EXPECT_EQ(r->disposition, Disposition::openExisting);
    EXPECT_EQ(r->sharing, 3u);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "an inheritable descriptor must survive exec";
    EXPECT_EQ(hostfs::lastOpen().sharing, 3u);

    // The other direction of a descriptor is refused as access denied.
    uint32_t done = 0;
    // The descriptor was opened for reading only, so writing and truncating are both refused and
    // the ten bytes stay for the seeks below.
    EXPECT_EQ(hostfs::write(fd, "x", 1, done), Outcome::accessDenied);
    EXPECT_EQ(hostfs::truncate(fd), Outcome::accessDenied);
    uint64_t position = 0;
    EXPECT_EQ(hostfs::seek(fd, -1, hostfs::Origin::begin, position), Outcome::negativeSeek);
    // Three back from the end of ten bytes is position 7.
    ASSERT_EQ(hostfs::seek(fd, -3, hostfs::Origin::end, position), Outcome::ok);
    EXPECT_EQ(position, 7u);
    ASSERT_EQ(hostfs::close(fd), Outcome::ok);
    // Closing drops the record, so r must not be used from here on. fd still holds the old number,
    // and a second close of it has to be refused.
    EXPECT_EQ(hostfs::openRecord(fd), nullptr);
    EXPECT_EQ(hostfs::close(fd), Outcome::invalidHandle);

    ASSERT_EQ(hostfs::open("f.txt", Access::readWrite, Disposition::openExisting, 0, false, fd), Outcome::ok);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // truncate takes no length and cuts at the current position, so this seek decides that four
    // bytes, "0123", remain.
    ASSERT_EQ(hostfs::seek(fd, 4, hostfs::Origin::begin, position), Outcome::ok);
    ASSERT_EQ(hostfs::truncate(fd), Outcome::ok);
    uint64_t bytes = 0;
    ASSERT_EQ(hostfs::size(fd, bytes), Outcome::ok);
    EXPECT_EQ(bytes, 4u);
    hostfs::close(fd);
    EXPECT_EQ(testenv::readFile(host("f.txt")), "0123");
}

TEST(HostFsProgramTest, ProgramPathIsTheExecutableOnDriveZ) {
    char exe[PATH_MAX];
    // readlink writes no terminator, so its return value is the only length there is and the
    // string below is built from it. /proc/self/exe is Linux's link to the running program.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string expected = "Z:" + std::string(exe, static_cast<size_t>(n));
    for (char& c : expected)
        if (c == '/') c = '\\';
    std::string got;
    ASSERT_EQ(hostfs::programPath(got), Outcome::ok);
    EXPECT_EQ(got, expected);
}

}  // namespace

namespace {

// The failures the tests make: the nth call of a kind on a name fails, once or from then on.
TEST_F(HostFsTest, ArmedFailuresFailTheNthCallOfTheirKindAndName) {
    // Armed failures belong to hostfs and not to the fixture, so any left behind would strike in
    // the tests that follow.
    struct Disarm {
        ~Disarm() { hostfs::clearFailures(); }
    } disarm;  // also when a check below fails
    int log = -1, other = -1;
    // Both files are opened before anything is armed; otherwise the failure armed for the first
    // open would strike here.
    ASSERT_EQ(openWith("velkor.log", Access::readWrite, Disposition::createAlways, &log), Outcome::ok);
    ASSERT_EQ(openWith("other.txt", Access::readWrite, Disposition::createAlways, &other), Outcome::ok);
    // Names are matched ignoring case. The writes to the log are a, c and d: the first passes, the
    // second fails and the third passes again, which leaves "ad" in the file.
    hostfs::failCall(hostfs::Call::write, 2, Outcome::diskFull, "VELKOR.LOG");
    hostfs::failCall(hostfs::Call::read, 1, Outcome::failure, "other.txt", true);
    // Armed without a name, so the next open fails whatever file it asks for.
    hostfs::failCall(hostfs::Call::open, 1, Outcome::tooManyOpenFiles);
    uint32_t done = 99;
    char byte = 0;
    EXPECT_EQ(hostfs::write(log, "a", 1, done), Outcome::ok);
    EXPECT_EQ(hostfs::write(other, "b", 1, done), Outcome::ok) << "another name does not count";
    EXPECT_EQ(hostfs::write(log, "c", 1, done), Outcome::diskFull);
    EXPECT_EQ(done, 0u) << "a failed call does nothing";
    EXPECT_EQ(hostfs::write(log, "d", 1, done), Outcome::ok) << "once, unless it persists";
    EXPECT_EQ(hostfs::read(other, &byte, 1, done), Outcome::failure);
    EXPECT_EQ(hostfs::read(other, &byte, 1, done), Outcome::failure) << "a failure that persists";
    EXPECT_EQ(openWith("x.txt", Access::readWrite, Disposition::createAlways), Outcome::tooManyOpenFiles);
    // The failure comes before the host is touched, so even createAlways leaves no file.
    EXPECT_FALSE(testenv::exists(host("x.txt")));
    hostfs::clearFailures();
    // The position stands behind the one byte written, so this read meets the end of the file,
    // which counts as ok and not as a failure.
    EXPECT_EQ(hostfs::read(other, &byte, 1, done), Outcome::ok);
    hostfs::close(log);
    hostfs::close(other);
    EXPECT_EQ(testenv::readFile(host("velkor.log")), "ad");
}

// Every kind of call can be failed by name, and a failed call leaves the file as it was; a close
// that fails still gives the descriptor back.
TEST_F(HostFsTest, EveryKindOfCallCanBeFailed) {
    struct Disarm {
        ~Disarm() { hostfs::clearFailures(); }
    } disarm;
    testenv::writeFile(host("f.txt"), "bytes");
    int fd = -1;
    ASSERT_EQ(openWith("f.txt", Access::readWrite, Disposition::openExisting, &fd), Outcome::ok);
    const std::string name = dos("f.txt");
    const std::string renamed = dos("g.txt");
    const std::string directory = dos("d");
    // Each kind is armed for its first call and is called exactly once below. The path calls pass
    // full DOS names while the armed names are only their tails, such as "\d" for the directory.
    // Calls on the descriptor are matched by the name it was opened with.
    for (hostfs::Call call : {hostfs::Call::remove, hostfs::Call::rename, hostfs::Call::flush, hostfs::Call::seek,
                              hostfs::Call::size, hostfs::Call::truncate, hostfs::Call::attributes, hostfs::Call::times,
                              hostfs::Call::search, hostfs::Call::mkdir})
        hostfs::failCall(call, 1, Outcome::failure,
                         call == hostfs::Call::mkdir ? "\\d" : call == hostfs::Call::search ? "*.*" : "f.txt");
    uint64_t at = 0, bytes = 0;
    uint32_t attributes = 0;
    hostfs::FileTimes times{};
    std::vector<hostfs::DirEntry> entries;
    EXPECT_EQ(hostfs::remove(name.c_str()), Outcome::failure);
    EXPECT_EQ(hostfs::rename(name.c_str(), renamed.c_str(), false), Outcome::failure);
    EXPECT_EQ(hostfs::flush(fd), Outcome::failure);
    EXPECT_EQ(hostfs::seek(fd, 2, hostfs::Origin::begin, at), Outcome::failure);
    EXPECT_EQ(hostfs::size(fd, bytes), Outcome::failure);
    // The failed seek left the position at 0, so a truncate that went through would empty the
    // file, and the comparison with "bytes" below would show it.
    EXPECT_EQ(hostfs::truncate(fd), Outcome::failure);
    EXPECT_EQ(hostfs::attributes(name.c_str(), attributes), Outcome::failure);
    EXPECT_EQ(hostfs::fileTimes(fd, times), Outcome::failure);
    EXPECT_EQ(hostfs::findEntries(dos("*.*").c_str(), 63, entries), Outcome::failure);
    EXPECT_EQ(hostfs::createDirectory(directory.c_str()), Outcome::failure);
    EXPECT_EQ(testenv::readFile(host("f.txt")), "bytes");
    EXPECT_FALSE(testenv::exists(host("g.txt")));
    EXPECT_FALSE(testenv::exists(host("d")));
    // Armed apart and last, because the calls above need the descriptor open.
    hostfs::failCall(hostfs::Call::close, 1, Outcome::failure, "f.txt");
    EXPECT_EQ(hostfs::close(fd), Outcome::failure);
    EXPECT_FALSE(hostfs::isOpen(fd)) << "the descriptor is given back all the same";
}

}  // namespace
