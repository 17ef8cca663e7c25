// The heap meter in both directions: growth of the bytes in use, and fall of the free memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/variants.h"
#include "runtime/memory.h"
#include "util/heapmeter.h"

namespace {

std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }

// The free-memory direction reads the platform's figure; a fixed memory size for the host
// stand-in makes that figure move only with our own blocks.
class HostMemoryCap {
public:
    HostMemoryCap() { setenv("VELKOR_HOST_MEMORY", "1000000000", 1); }
    ~HostMemoryCap() { unsetenv("VELKOR_HOST_MEMORY"); }
    HostMemoryCap(const HostMemoryCap&) = delete;
    HostMemoryCap& operator=(const HostMemoryCap&) = delete;
};

class HeapMeterTest : public ::testing::TestWithParam<const platform::BuildValues*> {
protected:
    const platform::BuildValues& build() const { return *GetParam(); }
    HostMemoryCap cap;
    // Above the small-block limit, so it is a platform block of its own in every mode.
    static constexpr uint32_t blockSize = 100000;
};

TEST_P(HeapMeterTest, EverythingGivenBackShowsZero) {
    HeapMeter meter;
    meter.start(build());
    void* block = mem::allocate(blockSize);
    mem::release(block);
    meter.stop(build());
    EXPECT_EQ(meter.difference(), 0);
    EXPECT_EQ(str(meter.differenceText()), "0");
}

TEST_P(HeapMeterTest, AKeptBlockShowsAtLeastItsSize) {
    HeapMeter meter;
    meter.start(build());
    void* block = mem::allocate(blockSize);
    meter.stop(build());
    mem::release(block);
    EXPECT_GE(meter.difference(), static_cast<int32_t>(blockSize));
}

TEST_P(HeapMeterTest, ABlockFreedAfterStartShowsANegativeFigure) {
    void* block = mem::allocate(blockSize);
    HeapMeter meter;
    meter.start(build());
    mem::release(block);
    meter.stop(build());
    EXPECT_LE(meter.difference(), -static_cast<int32_t>(blockSize));
}

INSTANTIATE_TEST_SUITE_P(BothDirections, HeapMeterTest,
                         ::testing::Values(&platform::w32Values, &platform::dpmiValues),
                         [](const auto& p) { return std::string(p.param->programName + 7); });

TEST(HeapMeterOwnBuildTest, DifferenceMeasuresOnceAndThenStaysPut) {
    HeapMeter meter;
    meter.start();
    void* kept = mem::allocate(64);
    const int32_t first = meter.difference();
    void* more = mem::allocate(100000);
    const int32_t second = meter.difference();
    mem::release(more);
    mem::release(kept);
    EXPECT_TRUE(meter.stopped);
    EXPECT_GE(first, 64);
    EXPECT_EQ(second, first) << "a second call measured again";
}

TEST(HeapMeterOwnBuildTest, FigureTextHasDigitGroups) {
    struct Row {
        int32_t figure;
        const char* text;
    };
    const Row rows[] = {{0, "0"}, {999, "999"}, {1234567, "1,234,567"}, {-1234, "-1,234"}, {-999, "-999"}};
    for (const Row& r : rows) {
        HeapMeter meter;
        meter.recorded = r.figure;
        meter.stopped = true;
        EXPECT_EQ(str(meter.differenceText()), r.text) << "figure " << r.figure;
    }
}

}  // namespace
