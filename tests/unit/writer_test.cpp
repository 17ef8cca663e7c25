// The description writer: the 52-byte fields byte for byte, UpcaseFirstDescChar, the count,
// and that nothing but queued fields changes. Runs over the host kernel32 stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "run/run.h"
#include "runtime/memory.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

std::string programPath(const fs::path& host) {
    std::string s = "Z:" + host.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Header and records full of bytes that are never zero, so that any stray write shows; each
// description field starts out as 52 non-zero bytes.
std::string configImage(const std::vector<std::string>& names, uint32_t skip, const std::string& flagDirectory) {
    std::string image(ConfigHeaderSize + skip + names.size() * AreaRecordSize, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = char(0x21 + (i * 13) % 200);
    image[4640] = char(skip & 0xFF);
    image[4641] = char(skip >> 8);
    image[4642] = image[4643] = 0;
    image[6] = image[7] = 0;
    image.replace(BusyFlagDirectoryOffset, flagDirectory.size() + 1, flagDirectory + '\0');
    for (size_t n = 0; n < names.size(); ++n)
        image.replace(ConfigHeaderSize + skip + n * AreaRecordSize, names[n].size() + 1, names[n] + '\0');
    return image;
}

size_t fieldAt(uint32_t skip, int32_t area) {
    return ConfigHeaderSize + skip + size_t(area) * AreaRecordSize + DescriptionFieldOffset;
}

std::string zeros(size_t n) { return std::string(n, '\0'); }

class WriterTest : public ::testing::Test {
protected:
    static constexpr uint32_t skip = 300;

    void SetUp() override {
        char pattern[] = "/tmp/velkor-writer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        run().log = Logger::open(ShortText(), ShortText(), 0);
        before = mem::bytesInUse();
    }
    void TearDown() override {
        mem::destroy(run().updates);
        if (run().config != nullptr) FastechoConfig::release(run().config);
        EXPECT_EQ(mem::bytesInUse(), before) << "blocks left behind";
        Logger::close(run().log);
        run() = ::Run{};
        fs::remove_all(dir);
    }
    static ::Run& run() { return theRun(); }

    // The state the scan leaves: areas loaded, descriptions set, the UpdateList filled.
    std::string prepare(const std::vector<std::string>& descriptions, const std::vector<int32_t>& queue) {
        std::vector<std::string> names;
        for (size_t n = 0; n < descriptions.size(); ++n) names.push_back("AREA." + std::to_string(n));
        const std::string image = configImage(names, skip, programPath(dir));
        std::ofstream(dir / "fastecho.cfg", std::ios::binary) << image;
        run().config = FastechoConfig::open(ShortText(programPath(dir / "fastecho.cfg").c_str()));
        EXPECT_EQ(run().config->state(), FastechoConfig::ready);
        run().config->loadAreas();
        EXPECT_EQ(run().config->areas().count(), int32_t(descriptions.size()));
        for (size_t n = 0; n < descriptions.size(); ++n)
            setHeapText(run().config->areas().at(int32_t(n)).description,
                        ShortText(descriptions[n].data(), uint32_t(descriptions[n].size())));
        run().updates = mem::create<UpdateList>(16, 1);
        for (int32_t i : queue) {
            UpdateItem* item = mem::create<UpdateItem>();
            item->areaIndex = i;
            run().updates->append(item);
        }
        return image;
    }
    std::string write() {
        testing::internal::CaptureStdout();
        writeDescriptions();
        return testing::internal::GetCapturedStdout();
    }

    fs::path dir;
    uint32_t before = 0;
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
        std::string expected = prepare(descriptions, queue);
        run().settings.upcaseFirstDescChar = upcase;
        run().descriptionsAdded = 0;
        std::string console;
        for (size_t n = 0; n < std::size(cases); ++n) {
            expected.replace(fieldAt(skip, int32_t(n)), DescriptionFieldSize, upcase ? cases[n].upcased : cases[n].written);
            console += "  > AREA." + std::to_string(n) + "\r\n";
        }
        console += "  > AREA.2\r\n";

        EXPECT_EQ(write(), console);
        EXPECT_EQ(run().descriptionsAdded, uint32_t(queue.size()));
        EXPECT_EQ(run().config, nullptr);
        EXPECT_EQ(run().updates, nullptr);
        const std::string after = readAll(dir / "fastecho.cfg");
        ASSERT_EQ(after.size(), expected.size());
        for (size_t n = 0; n < std::size(cases); ++n) {
            SCOPED_TRACE("field of area " + std::to_string(n));
            EXPECT_EQ(after.substr(fieldAt(skip, int32_t(n)), DescriptionFieldSize),
                      expected.substr(fieldAt(skip, int32_t(n)), DescriptionFieldSize));
        }
        EXPECT_TRUE(after == expected) << "bytes outside the queued fields changed";
    }
}

TEST_F(WriterTest, OnlyQueuedFieldsChange) {
    const std::string image = prepare({"one", "two", "three", "four"}, {3, 1});
    std::string expected = image;
    expected.replace(fieldAt(skip, 1), DescriptionFieldSize, "two" + zeros(49));
    expected.replace(fieldAt(skip, 3), DescriptionFieldSize, "four" + zeros(48));

    EXPECT_EQ(write(), "  > AREA.3\r\n  > AREA.1\r\n");
    EXPECT_EQ(run().descriptionsAdded, 2u);
    const std::string after = readAll(dir / "fastecho.cfg");
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != expected[i]) FAIL() << "byte " << i << " is " << int(uint8_t(after[i])) << ", expected "
                                             << int(uint8_t(expected[i]));
}

TEST_F(WriterTest, EmptyListStillClosesAndRemovesTheFlag) {
    const std::string image = prepare({"one"}, {});
    std::ofstream(dir / "febusy.0").close();
    run().holdsBusyFlag = true;
    EXPECT_EQ(write(), "");
    EXPECT_EQ(run().descriptionsAdded, 0u);
    EXPECT_EQ(run().config, nullptr);
    EXPECT_FALSE(fs::exists(dir / "febusy.0"));
    EXPECT_TRUE(readAll(dir / "fastecho.cfg") == image);
}

TEST_F(WriterTest, FlagThisRunDidNotMakeStays) {
    prepare({"one"}, {0});
    std::ofstream(dir / "febusy.0") << "theirs";
    run().holdsBusyFlag = false;
    EXPECT_EQ(write(), "  > AREA.0\r\n");
    EXPECT_EQ(readAll(dir / "febusy.0"), "theirs");
}

}  // namespace
