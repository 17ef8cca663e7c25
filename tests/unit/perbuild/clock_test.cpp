// The local clock of each build's part: one reading gives the host's local date and time.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/platform.h"
#include "platform/variants.h"

namespace {

TEST(Clock, OneReadingIsTheHostsLocalDateAndTime) {
    const std::time_t before = std::time(nullptr);
    const platform::LocalDateTime now = platform::localDateTime();
    const std::time_t after = std::time(nullptr);
    struct tm fields {};
    fields.tm_year = now.year - 1900;
    fields.tm_mon = now.month - 1;
    fields.tm_mday = now.day;
    fields.tm_hour = now.hour;
    fields.tm_min = now.minute;
    fields.tm_sec = now.second;
    fields.tm_isdst = -1;
    const std::time_t got = mktime(&fields);
    EXPECT_GE(got, before - 1) << platform::thisBuild().programName;
    EXPECT_LE(got, after + 1) << platform::thisBuild().programName;
}

}  // namespace
