// velkor-areas run as a user runs it: the exact listing of a fastecho.cfg, the file left as it
// was (also when it is read-only), and a short file refused.
#include <gtest/gtest.h>

#include <string>

#include "fecfg/fecfg.h"
#include "support/testenv.h"

#ifndef VELKOR_AREAS
#error "VELKOR_AREAS names the velkor-areas program"
#endif

namespace {

// Starts the listing program as a separate process and checks its exit code, both output streams
// and the file it was given. sampleConfig() describes an image, build() turns it into bytes, a
// test writes those to a temporary directory, and listAreas() runs the program on the result. The
// tests share no state: each makes its own directory and files, so their order does not matter.
testenv::Result listAreas(const std::string& file) {
    return testenv::run({{VELKOR_AREAS, file}, "", {}, std::chrono::seconds(30)});
}

// Behind a skip block and preceding records; an empty description, a full 52-byte field with
// no zero byte, a description of one blank (not empty), and a part-record at the end.
fecfg::Config sampleConfig() {
    fecfg::Config config;
    // 10 skip bytes and 2 records of 100 bytes put the table at 4644 + 10 + 200 = 4854, the number
    // the listing test expects.
    config.skipBytes = 10;
    config.precedingRecordCount = 2;
    config.precedingRecordSize = 100;
    config.busyFlagDirectory = "C:\\FE\\SEM";
    config.areas = {
        {"R50.SYSOP", 0x21, "C:\\FE\\MSG\\R50SYSOP", "Region 2:50 official Sysop echo"},
        {"CRIMEA.TALK", 0x01, "C:\\FE\\MSG\\CRIMEA", ""},
        {"SU.TALKS", 0x01, "C:\\FE\\MSG\\SUTALKS", std::string(52, 'x')},
        {"X", 0x01, "C:\\FE\\MSG\\X", " "},
    };
    // 20 bytes are fewer than the 190 of a record, so the reader stops before them and the listing
    // has four rows, not five.
    config.trailing = std::string(20, 'T');
    return config;
}

TEST(VelkorAreas, ListsIndexNameEmptinessAndDescription) {
    testenv::TempDir dir;
    const std::string file = dir / "fastecho.cfg";
    testenv::writeFile(file, sampleConfig().build());

    const testenv::Result result = listAreas(file);
    ASSERT_EQ(result.exitCode, 0) << result.how() << ": " << result.err;
    EXPECT_EQ(result.err, "");
    // The name column is as wide as the longest name, the 11 characters of CRIMEA.TALK. An empty
    // description ends its row at "yes", while the one-blank description of X counts as text, so
    // its row ends in the five separating blanks plus its own.
    EXPECT_EQ(result.out, file + ": 4 area(s) from byte 4854, 1 without a description, busy flag in \"C:\\FE\\SEM\"\n"
                                 "    #  area         empty  description\n"
                                 "    0  R50.SYSOP    no     Region 2:50 official Sysop echo\n"
                                 "    1  CRIMEA.TALK  yes\n"
                                 "    2  SU.TALKS     no     " + std::string(52, 'x') + "\n"
                                 "    3  X            no      \n");
}

TEST(VelkorAreas, ReadsOnly) {
    testenv::TempDir dir;
    const std::string file = dir / "fastecho.cfg";
    const std::string image = sampleConfig().build();
    testenv::writeFile(file, image);
    const std::time_t stamp = testenv::localTime(2001, 2, 3, 4, 5, 6);
    testenv::setModificationTime(file, stamp);
    // Comes after the file is written and stamped, since the test itself needs to write it first.
    testenv::setWritable(file, false);

    const testenv::Result result = listAreas(file);
    EXPECT_EQ(result.exitCode, 0) << "a read-only fastecho.cfg is listed: " << result.how() << ": " << result.err;
    EXPECT_EQ(testenv::readFile(file), image) << "the bytes of fastecho.cfg changed";
    EXPECT_EQ(testenv::modificationTime(file), stamp) << "the time stamp of fastecho.cfg changed";
    EXPECT_EQ(testenv::snapshot(dir.path()).size(), 1u) << "velkor-areas left a file beside fastecho.cfg";
}

TEST(VelkorAreas, RefusesWhatIsNoFastechoCfg) {
    testenv::TempDir dir;
    const struct {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"a short file", std::string(fecfg::headerSize - 1, 'H'), "has 4643 bytes, less than its 4644-byte header"},
        {"a missing file", "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const std::string file = dir / (std::string(c.what) + ".cfg");
        // Empty bytes mark the missing-file case: nothing is created, so the program fails on
        // opening.
        if (!c.bytes.empty()) testenv::writeFile(file, c.bytes);
        const testenv::Result result = listAreas(file);
        EXPECT_EQ(result.exitCode, 1) << c.what << ": " << result.how();
        EXPECT_EQ(result.out, "") << c.what;
        // Only a part of the message is compared, because the program also prints the path, which
        // lies in a temporary directory.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.what << ": got '" << result.err << "', expected it to hold '" << c.error << "'";
    }
}

}  // namespace
