// The description writer: the 52-byte fields of the plan byte for byte, as descriptionField
// makes them with UpcaseFirstDescChar, the count, and that nothing but planned fields changes. Runs over the host kernel32 stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "run/run.h"
#include "update/writer.h"
#include "runtime/memory.h"
#include "fecfg/fecfg.h"
#include "support/testenv.h"
#include "text/text.h"

namespace {

// Built by count, because a literal of zero bytes would be taken as empty.
std::string zeros(size_t n) { return std::string(n, '\0'); }

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = Logger::open(ShortText(), ShortText(), 0);
        before = mem::bytesInUse();
    }
    void TearDown() override {
        mem::destroy(plan);
        if (config != nullptr) FastechoConfig::release(config);
        EXPECT_EQ(mem::bytesInUse(), before) << "blocks left behind";
        Logger::close(log);
    }

    // The state the scan leaves: areas loaded, the plan made of the descriptions for the areas
    // of queue. Every field starts out as 52 non-zero bytes, and the table lies behind a skip
    // block and preceding records, so that a write at a wrong position shows.
    std::string prepare(const std::vector<std::string>& descriptions, const std::vector<int32_t>& queue,
                        bool upcaseFirst = false) {
        layout = fecfg::Config{};
        layout.skipBytes = 300;
        layout.precedingRecordCount = 2;
        layout.precedingRecordSize = 190;
        layout.busyFlagDirectory = testenv::dosPath(dir.path());
        for (size_t n = 0; n < descriptions.size(); ++n)
            layout.areas.push_back({"AREA." + std::to_string(n), 0, "", std::string(DescriptionFieldSize, 'Z')});
        const std::string image = layout.build();
        testenv::writeFile(dir / "fastecho.cfg", image);
        if (config != nullptr) FastechoConfig::release(config);
        mem::destroy(plan);
        config = FastechoConfig::open(ShortText(testenv::dosPath(dir / "fastecho.cfg").c_str()));
        EXPECT_EQ(config->state(), FastechoConfig::ready);
        config->loadAreas();
        EXPECT_EQ(config->areas().count(), int32_t(descriptions.size()));
        plan = mem::create<UpdatePlan>();
        for (int32_t i : queue) {
            const std::string& text = descriptions[size_t(i)];
            descriptionField(text.data(), uint32_t(text.size()), upcaseFirst, plan->add(i).field);
        }
        return image;
    }
    size_t fieldAt(size_t area) const { return size_t(layout.descriptionPosition(area)); }
    // The writer's console lines; the count in added. The file is closed afterwards, as the
    // run does, so that it is read back as the writes left it.
    std::string write() {
        testing::internal::CaptureStdout();
        added = writeDescriptions(*config, *plan, *log);
        const std::string out = testing::internal::GetCapturedStdout();
        FastechoConfig::release(config);
        return out;
    }
    std::string file() const { return testenv::readFile(dir / "fastecho.cfg"); }

    testenv::TempDir dir;
    fecfg::Config layout;
    uint32_t before = 0;
    FastechoConfig* config = nullptr;
    UpdatePlan* plan = nullptr;
    Logger* log = nullptr;
    uint32_t added = 0;
};

struct FieldCase {
    std::string description;
    std::string written;    // the 52 bytes with UpcaseFirstDescChar off
    std::string upcased;    // and on
};

TEST_F(WriterTest, FieldsHoldAtMost51CharactersThenZeros) {
    const std::string sixty = "sixty characters of text, which is more than the field holds";
    ASSERT_EQ(sixty.size(), 60u);
    const std::string fiftyOne = sixty.substr(0, 51);
    const FieldCase cases[] = {
        {sixty, fiftyOne + zeros(1), "S" + fiftyOne.substr(1) + zeros(1)},
        {fiftyOne, fiftyOne + zeros(1), "S" + fiftyOne.substr(1) + zeros(1)},
        {"ten chars.", "ten chars." + zeros(42), "Ten chars." + zeros(42)},
        {"", zeros(52), zeros(52)},
        {" leading blank", " leading blank" + zeros(38), " leading blank" + zeros(38)},
        {"1st", "1st" + zeros(49), "1st" + zeros(49)},
        {"\xA0\xE0\xF1", "\xA0\xE0\xF1" + zeros(49), "\x80\xE0\xF1" + zeros(49)},  // cp866 small a
        {"\xE0x", "\xE0x" + zeros(50), "\x90x" + zeros(50)},                       // small er
        {"\xF1x", "\xF1x" + zeros(50), "\xF0x" + zeros(50)},                       // small io
        {"\xB3x", "\xB3x" + zeros(50), "\xB3x" + zeros(50)},                       // box drawing
        {"\xF2x", "\xF2x" + zeros(50), "\xF2x" + zeros(50)},                       // 242 stays
        {"Already", "Already" + zeros(45), "Already" + zeros(45)},
    };
    std::vector<std::string> descriptions;
    std::vector<int32_t> queue;
    for (const FieldCase& c : cases) {
        queue.push_back(int32_t(descriptions.size()));
        descriptions.push_back(c.description);
    }
    queue.push_back(2);  // queued twice: written twice with the same text

    for (bool upcase : {false, true}) {
        SCOPED_TRACE(upcase ? "UpcaseFirstDescChar on" : "UpcaseFirstDescChar off");
        std::string expected = prepare(descriptions, queue, upcase);
        std::string console;
        for (size_t n = 0; n < std::size(cases); ++n) {
            expected.replace(fieldAt(n), DescriptionFieldSize, upcase ? cases[n].upcased : cases[n].written);
            console += "  > AREA." + std::to_string(n) + "\r\n";
        }
        console += "  > AREA.2\r\n";

        EXPECT_EQ(write(), console);
        EXPECT_EQ(added, uint32_t(queue.size()));
        const std::string after = file();
        ASSERT_EQ(after.size(), expected.size());
        for (size_t n = 0; n < std::size(cases); ++n) {
            SCOPED_TRACE("field of area " + std::to_string(n));
            EXPECT_EQ(after.substr(fieldAt(n), DescriptionFieldSize),
                      expected.substr(fieldAt(n), DescriptionFieldSize));
        }
        EXPECT_TRUE(after == expected) << "outside the fields: " << testenv::firstDifference(expected, after);
    }
}

TEST_F(WriterTest, OnlyQueuedFieldsChange) {
    // The queue runs against the file order, and areas 0 and 2 have new texts in memory without
    // being queued, so their fields must keep the Z bytes.
    const std::string image = prepare({"one", "two", "three", "four"}, {3, 1});
    std::string expected = image;
    expected.replace(fieldAt(1), DescriptionFieldSize, "two" + zeros(49));
    expected.replace(fieldAt(3), DescriptionFieldSize, "four" + zeros(48));

    // The console follows the queue and not the position in the file.
    EXPECT_EQ(write(), "  > AREA.3\r\n  > AREA.1\r\n");
    EXPECT_EQ(added, 2u);
    const std::string after = file();
    EXPECT_TRUE(after == expected) << testenv::firstDifference(expected, after);
}

// A 16-bit count would report 1 here.
TEST_F(WriterTest, SummaryCountsPast65535) {
    // Area 0 is queued 65537 times, which is 65536 + 1.
    prepare({"one"}, std::vector<int32_t>(65537, 0));
    const std::string console = write();
    EXPECT_EQ(added, 65537u);
    size_t lines = 0;
    // Moving on by one character is enough, as two of these lines can't overlap.
    for (size_t at = console.find("  > AREA.0\r\n"); at != std::string::npos; at = console.find("  > AREA.0\r\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 65537u);

    testing::internal::CaptureStdout();
    HeapMeter meter;
    meter.start();
    printSummary(log, added, meter);
    const std::string summary = testing::internal::GetCapturedStdout();
    // Compares only what precedes a possible memory leak note. Without one, find gives npos and
    // substr returns the whole text.
    EXPECT_EQ(summary.substr(0, summary.find("[memory leak")),
              "  description(s) were added to 65537 area(s)\r\nVelkor [W32] ver 0.3 finished.\r\n");
    // printSummary closes the log and clears the caller's pointer.
    EXPECT_EQ(log, nullptr);
    // The byte figure from SetUp was also taken with a logger open, so TearDown compares like with
    // like.
    log = Logger::open(ShortText(), ShortText(), 0);  // for the fixture to close
}

TEST_F(WriterTest, EmptyListWritesNothing) {
    // The area has a new text in memory, but with nothing queued the file must stay identical, Z
    // bytes included.
    const std::string image = prepare({"one"}, {});
    EXPECT_EQ(write(), "");
    EXPECT_EQ(added, 0u);
    EXPECT_TRUE(file() == image);
}

}  // namespace
