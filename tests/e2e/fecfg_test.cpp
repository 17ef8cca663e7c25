// The fastecho.cfg fixture builder puts every field at its fixed offset, independently of the
// programs that the end-to-end cases check against its images.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "fecfg/fecfg.h"

namespace {

// Takes the bytes as numbers, so that zero bytes, which would end a string literal, can stand in
// an expected value.
std::string le(std::initializer_list<int> bytes) {
    std::string text;
    for (const int b : bytes) text += static_cast<char>(b);
    return text;
}

TEST(FixtureBuilder, PlacesHeaderFieldsBlocksAndRecordsAtTheirOffsets) {
    fecfg::Config config;
    config.skipBytes = 100;
    config.precedingRecordCount = 3;
    config.precedingRecordSize = 200;
    config.busyFlagDirectory = "C:\\FE";
    const std::string full(52, 'd');
    config.areas = {{"FIDO.SYSOP", 0x27, "C:\\MSG\\SYSOP", "Sysops"}, {"X", 0x5F, "", full}};
    config.trailing = "tail";
    const std::string image = config.build();

    // Header, skip block and preceding records come before the table: 4644 + 100 + 3 * 200 = 5344.
    const size_t table = 4644 + 100 + 600;
    ASSERT_EQ(image.size(), table + 2 * 190 + 4);
    EXPECT_EQ(config.tableOffset(), table);
    EXPECT_EQ(config.declaredTableOffset(), table);
    EXPECT_EQ(config.descriptionPosition(1), table + 190 + 138);

    EXPECT_EQ(image.substr(6, 2), le({3, 0}));
    // The explicit length of 6 takes in the closing zero byte; without it the string would stop
    // after five characters.
    EXPECT_EQ(image.substr(908, 6), std::string("C:\\FE\0", 6));
    EXPECT_EQ(image.substr(4638, 2), le({200, 0}));
    EXPECT_EQ(image.substr(4640, 4), le({100, 0, 0, 0}));
    // The parts no setting fills hold a letter of their own, H, S, P or R, so a field written too
    // far or at a wrong offset shows up as a broken run.
    EXPECT_EQ(image.substr(0, 6), std::string(6, 'H'));
    EXPECT_EQ(image.substr(4644, 100), std::string(100, 'S'));
    EXPECT_EQ(image.substr(4744, 600), std::string(600, 'P'));

    // The pieces checked here cover a record without a gap: 62 + 1 + 19 + 56 + 52 = 190 bytes.
    const std::string first = image.substr(table, 190);
    EXPECT_EQ(first.substr(0, 62), "FIDO.SYSOP" + std::string(52, '\0'));
    EXPECT_EQ(first[62], '\x27');
    EXPECT_EQ(first.substr(63, 19), std::string(19, 'R'));
    EXPECT_EQ(first.substr(82, 56), "C:\\MSG\\SYSOP" + std::string(44, '\0'));
    EXPECT_EQ(first.substr(138, 52), "Sysops" + std::string(46, '\0'));
    EXPECT_EQ(image.substr(table + 190 + 138, 52), full);  // no zero byte left
    EXPECT_EQ(image.substr(table + 380), "tail");
}

TEST(FixtureBuilder, ReadsBackWhatItBuilt) {
    fecfg::Config config;
    // With no preceding records set, the table starts at 4644 + 7 = 4651, the offset expected
    // below.
    config.skipBytes = 7;
    config.busyFlagDirectory = "Z:\\tmp\\fe";
    config.areas = {{"A", 0x11, "t", ""}, {"B", 0x00, "", std::string(52, 'x')}};
    config.trailing = std::string(189, 'q');  // a part-record is no record
    const std::string image = config.build();

    const fecfg::Header header = fecfg::readHeader(image);
    EXPECT_EQ(header.skipBytes, 7u);
    EXPECT_EQ(header.busyFlagDirectory, "Z:\\tmp\\fe");
    EXPECT_EQ(header.tableOffset, 4651u);
    const auto records = fecfg::readRecords(image);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "A");
    EXPECT_EQ(records[0].codes, 0x11);
    EXPECT_EQ(records[0].text82, "t");
    EXPECT_EQ(records[0].description, "");
    EXPECT_EQ(records[1].description, std::string(52, 'x'));
    EXPECT_EQ(fecfg::descriptionFieldOf(image, 1), std::string(52, 'x'));

    // The first description is empty, so bytes 138 and 139 of its record change from zero. Ranges
    // are half-open and end at 140; the two appended bytes form a second range that starts at the
    // old size.
    std::string changed = image;
    changed[4651 + 138] = 'n';
    changed[4651 + 139] = 'o';
    changed += "zz";
    const auto ranges = fecfg::differingRanges(image, changed);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], std::make_pair(uint64_t{4651 + 138}, uint64_t{4651 + 140}));
    EXPECT_EQ(ranges[1], std::make_pair(uint64_t{image.size()}, uint64_t{image.size() + 2}));
}

// Each text is one byte longer than its field: 63 for 62, 57 for 56 and 53 for 52. The other texts
// fit, so only the long one can cause the throw.
TEST(FixtureBuilder, RefusesTextsLongerThanTheirFields) {
    const auto tooLong = [](fecfg::Area area) {
        fecfg::Config config;
        config.areas = {std::move(area)};
        EXPECT_THROW(config.build(), std::invalid_argument);
    };
    tooLong({std::string(63, 'N'), 0, "", ""});
    tooLong({"N", 0, std::string(57, 'T'), ""});
    tooLong({"N", 0, "", std::string(53, 'D')});
}

}  // namespace
