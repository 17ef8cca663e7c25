// The heap meter as each build reads it: the growth of the bytes in use, or (velkor-dpmi)
// the fall of the free memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run/heapmeter.h"
#include "runtime/memory.h"

namespace {

std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }

// The free-memory direction reads the platform's figure; a fixed memory size for the host
// stand-in makes that figure move only with our own blocks.
class HeapMeterTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("VELKOR_HOST_MEMORY", "1000000000", 1); }
    void TearDown() override { unsetenv("VELKOR_HOST_MEMORY"); }
    // Above the small-block limit, so it is a platform block of its own in every mode.
    static constexpr uint32_t blockSize = 100000;
};

TEST_F(HeapMeterTest, EverythingGivenBackShowsZero) {
    HeapMeter meter;
    meter.start();
    void* block = mem::allocate(blockSize);
    mem::release(block);
    meter.stop();
    EXPECT_EQ(meter.difference(), 0);
    EXPECT_EQ(str(meter.differenceText()), "0");
}

TEST_F(HeapMeterTest, AKeptBlockShowsAtLeastItsSize) {
    HeapMeter meter;
    meter.start();
    void* block = mem::allocate(blockSize);
    meter.stop();
    mem::release(block);
    EXPECT_GE(meter.difference(), static_cast<int32_t>(blockSize));
}

TEST_F(HeapMeterTest, ABlockFreedAfterStartShowsANegativeFigure) {
    void* block = mem::allocate(blockSize);
    HeapMeter meter;
    meter.start();
    mem::release(block);
    meter.stop();
    EXPECT_LE(meter.difference(), -static_cast<int32_t>(blockSize));
}

}  // namespace
