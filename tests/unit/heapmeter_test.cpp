// The heap meter's parts that every build shares: one measurement, and the figure's text.
// The readings themselves are in perbuild/heapmeter_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "run/heapmeter.h"
#include "runtime/memory.h"

namespace {

// Runs a real meter around heap blocks to show that its first reading stands, then sets recorded
// and stopped by hand so that differenceText() writes out a chosen figure.
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }

TEST(HeapMeterTest, DifferenceMeasuresOnceAndThenStaysPut) {
    HeapMeter meter;
    meter.start();
    void* kept = mem::allocate(64);
    const int32_t first = meter.difference();
    // Large enough to show in a second reading, so equal figures mean the first one was kept.
    void* more = mem::allocate(100000);
    const int32_t second = meter.difference();
    mem::release(more);
    mem::release(kept);
    EXPECT_TRUE(meter.stopped);
    EXPECT_GE(first, 64);
    EXPECT_EQ(second, first) << "a second call measured again";
}

TEST(HeapMeterTest, FigureTextHasDigitGroups) {
    struct Row {
        int32_t figure;
        const char* text;
    };
    // The sign is not counted as a digit: -999 gets no comma, -1234 gets one.
    const Row rows[] = {{0, "0"}, {999, "999"}, {1234567, "1,234,567"}, {-1234, "-1,234"}, {-999, "-999"}};
    for (const Row& r : rows) {
        HeapMeter meter;
        meter.recorded = r.figure;
        meter.stopped = true;
        EXPECT_EQ(str(meter.differenceText()), r.text) << "figure " << r.figure;
    }
}

}  // namespace
