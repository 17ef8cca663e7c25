// FastechoConfig: header, table position, area records, release; the busy flag.
// Runs on the w32 services over the host kernel32 stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fastecho/fastechoconfig.h"
#include "platform/host/hostfs.h"
#include "runtime/memory.h"
#include "fecfg/fecfg.h"
#include "support/testenv.h"
#include "text/text.h"

namespace {

using fecfg::Area;
using fecfg::Bytes;

// Copies by the stored length and does not look for a zero. An empty text, which the list stores
// as null, comes out as "", so tests can compare it with the text they put in.
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }
std::string str(const RecordText& t) { return std::string(t.chars(), t.length()); }

Area area(const std::string& name, uint8_t codes = 0, const std::string& text82 = "",
          const std::string& description = "") {
    return Area{name, codes, text82, description};
}

fecfg::Config withAreas(std::vector<Area> areas) {
    fecfg::Config c;
    c.areas = std::move(areas);
    return c;
}

class FastechoConfigTest : public ::testing::Test {
protected:
    // The count is taken before a test opens anything, so whatever is in use beyond it after the
    // release in TearDown was left by the configuration.
    void SetUp() override { before = mem::bytesInUse(); }
    void TearDown() override {
        // Tests that release by themselves leave config null, because release clears the pointer
        // it is given. This call then gets null and has to do nothing with it.
        FastechoConfig::release(config);
        EXPECT_EQ(mem::bytesInUse(), before) << "release left blocks behind";
    }
    ShortText cfgName() const { return ShortText(testenv::dosPath(dir / "fastecho.cfg").c_str()); }
    // Overwrites config without releasing the old one. A test that opens several images must
    // release between them, or the earlier object is lost and the byte count in TearDown fails.
    FastechoConfig* openImage(const Bytes& image) {
        testenv::writeFile(dir / "fastecho.cfg", image);
        config = FastechoConfig::open(cfgName());
        return config;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        config->areas().forEach([&](const AreaEntry& e) { out.push_back(str(e.name)); });
        return out;
    }

    testenv::TempDir dir;
    uint32_t before = 0;
    FastechoConfig* config = nullptr;
};

// One image and what open and loadAreas must make of it. The fields after state are compared only
// if open ends in ready, so for a cut header they have no effect.
struct LoadCase {
    const char* what;
    fecfg::Config config;
    size_t cut;     // bytes taken off the end of the image
    uint8_t state;  // after open
    uint32_t tableOffset;  // 0: a sum past 2^32-1, which has no position to compare
    bool reachable;
    std::vector<std::string> names;
};

// Header fields that point elsewhere, with the records placed right behind the header, where
// a position computed in 32 bits would wrap to.
fecfg::Config pointingAt(uint32_t skip, uint16_t count, uint16_t size) {
    fecfg::Config c = withAreas({area("ONE"), area("TWO"), area("THREE")});
    c.skipBytes = skip;
    c.precedingRecordCount = count;
    c.precedingRecordSize = size;
    // Only the header claims the skipped bytes and records; the image holds none of them. A table
    // position that wrapped round to the end of the header would therefore find ONE, TWO and
    // THREE, where the cases expect an empty list.
    c.skipBlockLength = 0;
    c.precedingLength = 0;
    return c;
}

TEST_F(FastechoConfigTest, HeaderLocatesTheTableAndEveryWholeRecordLoads) {
    fecfg::Config offsetExample = withAreas({area("FIRST"), area("SECOND")});
    // The table begins behind the header, the skipped bytes and the preceding records: 4644 + 100
    // + 3 * 200 = 5344.
    offsetExample.skipBytes = 100;
    offsetExample.precedingRecordCount = 3;
    offsetExample.precedingRecordSize = 200;
    fecfg::Config partRecord = withAreas({area("ONE"), area("TWO"), area("THREE")});
    // Less than a whole record behind the third one. It must neither become a fourth entry nor
    // turn the load into a failure.
    partRecord.trailing = Bytes(50, 'T');

    // In the product case 65535 * 65535 + 0x1FFFF is exactly 2^32, so with the header's 4644 a
    // 32-bit sum would wrap to 4644, right where the records lie. In the next case the sum wraps
    // to 0. The last two cases sit on either side of the signed 32-bit limit: 0x7FFFFFFF can be
    // reached, 0x80000000 cannot, though it is still reported as the offset.
    const LoadCase cases[] = {
        {"one byte short of a header", fecfg::Config{}, 1, 2, 0, false, {}},
        {"a header and nothing behind it", fecfg::Config{}, 0, 0, 4644, true, {}},
        {"skip 100 and 3 records of 200 before the table", offsetExample, 0, 0, 4644 + 700, true,
         {"FIRST", "SECOND"}},
        {"three records and 50 bytes more", partRecord, 0, 0, 4644, true, {"ONE", "TWO", "THREE"}},
        {"a table position past the end of the file", pointingAt(1000, 0, 0), 0, 0, 5644, true, {}},
        {"a product that carries the sum past 2^32-1", pointingAt(0x1FFFF, 65535, 65535), 0, 0, 0, false, {}},
        {"a sum of exactly 2^32", pointingAt(0xFFFFFFFFu - 4644 + 1, 0, 0), 0, 0, 0, false, {}},
        {"the last position a seek reaches", pointingAt(0x7FFFFFFFu - 4644, 0, 0), 0, 0, 0x7FFFFFFFu, true, {}},
        {"a position of 2^31", pointingAt(0x80000000u - 4644, 0, 0), 0, 0, 0x80000000u, false, {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = c.config.build();
        openImage(image.substr(0, image.size() - c.cut));
        EXPECT_EQ(config->state(), c.state);
        if (c.state == FastechoConfig::ready) {
            if (c.tableOffset != 0) {
                EXPECT_EQ(config->areaTableOffset(), c.tableOffset);
            }
            EXPECT_EQ(config->areaTableReachable(), c.reachable);
            // Holds for an unreachable table too: it loads as an empty one and not as an error.
            // After the load the state is shortRead even on success, so the return value, not the
            // state, tells whether the load worked.
            EXPECT_TRUE(config->loadAreas()) << "the end of the file is the end of the table";
            EXPECT_EQ(config->state(), FastechoConfig::shortRead);
            EXPECT_EQ(names(), c.names);
        }
        FastechoConfig::release(config);
        EXPECT_EQ(config, nullptr);
    }
}

// A read that fails within the table is no end of it: the load says so, with the records
// before it in the list. The header's read of 32 KiB brings the first 148 records along.
TEST_F(FastechoConfigTest, ReadThatFailsInTheTableIsNoEndOfIt) {
    // Clears the injected failure even if an ASSERT leaves the test early; otherwise it would stay
    // armed for the tests that follow.
    struct Disarm {
        ~Disarm() { hostfs::clearFailures(); }
    } disarm;
    std::vector<Area> areas;
    for (int i = 0; i < 200; ++i) areas.push_back(area("AREA." + std::to_string(i)));
    const Bytes image = withAreas(areas).build();
    // The first read, the header's, goes through, so open still ends in ready; the second, which
    // loadAreas needs for the rest of the table, fails. Of the first 32768 bytes 4644 are header,
    // and the other 28124 hold 148 whole records.
    hostfs::failCall(hostfs::Call::read, 2, hostfs::Outcome::failure, "fastecho.cfg");
    openImage(image);
    ASSERT_EQ(config->state(), FastechoConfig::ready);
    EXPECT_FALSE(config->loadAreas());
    EXPECT_TRUE(config->file().error().failed());
    EXPECT_EQ(names().size(), 148u);
    FastechoConfig::release(config);

    hostfs::clearFailures();
    openImage(image);
    EXPECT_TRUE(config->loadAreas());
    EXPECT_EQ(names().size(), 200u);
}

// open returns an object even when it fails, since the state has to be read from it, and that
// object needs its release like any other. The second half shows that an existing file is refused
// too if it cannot be written.
TEST_F(FastechoConfigTest, FileThatCannotBeOpenedForWritingGivesState1) {
    config = FastechoConfig::open(ShortText(testenv::dosPath(dir / "absent.cfg").c_str()));
    EXPECT_EQ(config->state(), FastechoConfig::openFailed);
    FastechoConfig::release(config);

    testenv::writeFile(dir / "fastecho.cfg", fecfg::Config{}.build());
    testenv::setWritable(dir / "fastecho.cfg", false);
    config = FastechoConfig::open(cfgName());
    EXPECT_EQ(config->state(), FastechoConfig::openFailed);
}

TEST_F(FastechoConfigTest, RecordTextsEndAtZeroOrAtTheirBounds) {
    fecfg::Config c = withAreas({area("FIDO.SYSOP", 0x5F, "Other text", "Sysops"), area("FULL"),
                                 area("NODESC", 0, "", Bytes(DescriptionFieldSize, 'D'))});
    Bytes image = c.build();
    // A record without a single zero byte: each text runs to the end of the record.
    Bytes full(AreaRecordSize, '\0');
    for (size_t i = 0; i < full.size(); ++i) full[i] = char(0x21 + (i * 7) % 90);
    full[62] = 0x27;
    // Overwrites the second record, FULL, and leaves its neighbours as built. A name that ran past
    // its own record would pick up bytes of the third.
    image.replace(c.tableOffset() + AreaRecordSize, AreaRecordSize, full);
    openImage(image);
    ASSERT_EQ(config->state(), FastechoConfig::ready);
    config->loadAreas();
    ASSERT_EQ(config->areas().count(), 3);

    const AreaEntry& a = config->areas().at(0);
    EXPECT_EQ(str(a.name), "FIDO.SYSOP");
    EXPECT_EQ(str(a.description), "Sysops");

    const AreaEntry& b = config->areas().at(1);
    // With no zero to stop it, the name takes in the whole record, the description's bytes
    // included; the two texts may overlap.
    EXPECT_EQ(str(b.name), full);
    EXPECT_EQ(str(b.description), full.substr(DescriptionFieldOffset));

    EXPECT_EQ(str(config->areas().at(2).description), Bytes(DescriptionFieldSize, 'D'));
}

// The record is empty in every text and still counts as an entry: only the end of the file ends
// the table, not a blank record.
TEST_F(FastechoConfigTest, EmptyTextsAreStoredAsNull) {
    openImage(withAreas({area("")}).build());
    config->loadAreas();
    ASSERT_EQ(config->areas().count(), 1);
    const AreaEntry& e = config->areas().at(0);
    EXPECT_TRUE(e.name.isNull());
    EXPECT_TRUE(e.description.isNull());
}

TEST_F(FastechoConfigTest, ManyAreasLoadInFileOrder) {
    fecfg::Config c;
    for (int n = 0; n < 1000; ++n) c.areas.push_back(area("AREA" + std::to_string(n)));
    openImage(c.build());
    config->loadAreas();
    ASSERT_EQ(config->areas().count(), 1000);
    EXPECT_EQ(str(config->areas().at(0).name), "AREA0");
    EXPECT_EQ(str(config->areas().at(999).name), "AREA999");
}

// Texts of every length, odd and even, over several blocks of the list's storage, each read
// back whole; a load again leaves nothing behind at the release (the fixture counts the bytes).
TEST_F(FastechoConfigTest, EveryTextOfALargeTableReadsBackAndIsFreed) {
    fecfg::Config c;
    // Makes a text of exactly the given length that starts with its number: text(7, 12) is
    // "7:JKLMNOPQRS". The shortest length asked for is 5, which just holds "2999:", so the number
    // is never cut and a mixed-up entry shows.
    const auto text = [](int n, size_t length) {
        std::string t = std::to_string(n) + ":";
        while (t.size() < length) t += char('A' + (n + t.size()) % 26);
        return t.substr(0, length);
    };
    constexpr int count = 3000;
    for (int n = 0; n < count; ++n)
        c.areas.push_back(area(text(n, 5 + n % 50), 0, text(n, 6 + n % 47), n % 3 == 0 ? "" : text(n, 5 + n % 47)));
    openImage(c.build());
    // The first load runs to the end of the file, so the second must go back to the start of the
    // table, and it must replace the list: the count stays 3000 and does not become 6000.
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(config->loadAreas());
        ASSERT_EQ(config->areas().count(), count);
        for (int n = 0; n < count; ++n) {
            const AreaEntry& e = config->areas().at(n);
            ASSERT_EQ(str(e.name), c.areas[n].name) << n;
            ASSERT_EQ(str(e.description), c.areas[n].description) << n;
            ASSERT_EQ(e.description.isNull(), n % 3 == 0) << n;
        }
    }
}

fecfg::Config flagIn(const std::string& directory) {
    fecfg::Config c;
    c.busyFlagDirectory = directory;
    return c;
}

TEST_F(FastechoConfigTest, BusyFlagPath) {
    // A backslash is added only where the directory does not end in one. An empty directory still
    // gets it, so the flag then lies in the root of the current drive.
    struct {
        std::string directory;
        std::string flag;
    } const cases[] = {
        {"C:\\FE", "C:\\FE\\febusy.0"},
        {"C:\\FE\\", "C:\\FE\\febusy.0"},
        {"", "\\febusy.0"},
        {"fe\\flags", "fe\\flags\\febusy.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        openImage(flagIn(c.directory).build());
        EXPECT_EQ(str(config->busyFlagDirectory()), c.directory);
        EXPECT_EQ(str(config->busyFlagPath()), c.flag);
        FastechoConfig::release(config);
    }
    // A directory text without a zero stops at 255 characters, inside the header.
    Bytes image = fecfg::Config{}.build();
    image.replace(BusyFlagDirectoryOffset, ConfigHeaderSize - BusyFlagDirectoryOffset,
                  Bytes(ConfigHeaderSize - BusyFlagDirectoryOffset, 'F'));
    openImage(image);
    EXPECT_EQ(str(config->busyFlagDirectory()), Bytes(255, 'F'));
}

TEST_F(FastechoConfigTest, CreatingTheFlagMakesMissingDirectories) {
    const std::string flag = dir / "fe/sem/flags/febusy.0";
    openImage(flagIn(testenv::dosPath(dir / "fe/sem/flags")).build());
    // Asking for the flag in a directory that is not there is a plain no, and it comes before the
    // creation because creating is what makes the directories.
    EXPECT_FALSE(config->busyFlagExists());
    bool made = false;
    EXPECT_EQ(config->createBusyFlag(made), FastechoConfig::FlagCreation::created);
    EXPECT_TRUE(made);
    ASSERT_TRUE(testenv::isFile(flag));
    EXPECT_EQ(testenv::readFile(flag), "");
    EXPECT_TRUE(config->busyFlagExists());
}

TEST_F(FastechoConfigTest, FlagOfAnotherProgramIsFoundAndKept) {
    testenv::writeFile(dir / "febusy.0", "theirs");
    openImage(flagIn(testenv::dosPath(dir.path())).build());
    EXPECT_TRUE(config->busyFlagExists());
    // Creation never takes over a flag that is there, whenever it appeared.
    bool made = false;
    // made tells the caller whether the flag is its own to remove later. Here the file was there
    // first, so it stays false and the contents are left untouched.
    EXPECT_EQ(config->createBusyFlag(made), FastechoConfig::FlagCreation::foundFile);
    EXPECT_FALSE(made) << "the flag is not this program's to remove";
    EXPECT_EQ(testenv::readFile(dir / "febusy.0"), "theirs");
}

TEST_F(FastechoConfigTest, DirectoryNamedLikeTheFlagIsNoFlag) {
    testenv::makeDirectories(dir / "febusy.0");
    openImage(flagIn(testenv::dosPath(dir.path())).build());
    EXPECT_FALSE(config->busyFlagExists());
    bool made = false;
    // The name is taken, but by something that is not a flag. The result is therefore failed and
    // not foundFile, which would report a busy program that does not exist.
    EXPECT_EQ(config->createBusyFlag(made), FastechoConfig::FlagCreation::failed);
    EXPECT_FALSE(made);
    EXPECT_TRUE(testenv::isDirectory(dir / "febusy.0"));
}

}  // namespace
