// The local clock of each build's part: one reading gives the host's local date and time.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/platform.h"
#include "platform/variants.h"
#include "support/testenv.h"

namespace {

TEST(Clock, OneReadingIsTheHostsLocalDateAndTime) {
    const std::time_t before = testenv::clockNow();
    const platform::LocalDateTime now = platform::localDateTime();
    const std::time_t after = testenv::clockNow();
    struct tm fields {};
    fields.tm_year = now.year - 1900;
    fields.tm_mon = now.month - 1;
    fields.tm_mday = now.day;
    fields.tm_hour = now.hour;
    fields.tm_min = now.minute;
    fields.tm_sec = now.second;
    fields.tm_isdst = -1;
    const std::time_t got = mktime(&fields);
    EXPECT_GE(got, before) << platform::thisBuild().programName;
    EXPECT_LE(got, after) << platform::thisBuild().programName;
}

}  // namespace
