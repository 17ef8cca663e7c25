// The dates of the log and of the error file, with the stand-ins' clock set by the test
// (VELKOR_HOST_CLOCK): a day in December, and a run that passes midnight at the turn of the year,
// where a date and a time taken from two readings would date a line with the day before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fecfg/fecfg.h"
#include "harness.h"
#include "support/testenv.h"

namespace {

// The date and time of each line of a log ("M DD Mon YY HH:MM:SS K.T. ..."), in order.
std::vector<std::string> datesOf(const std::string& log) {
    std::vector<std::string> dates;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.size() > 20) dates.push_back(line.substr(2, 18));
        at = end + 2;
    }
    return dates;
}

class Clock : public testing::TestWithParam<size_t> {
protected:
    const e2e::Program& program() const { return e2e::programs().at(GetParam()); }

    // A run with a log and two descriptions to write, and the clock set.
    testenv::Result run(const std::string& clock, const std::vector<std::pair<std::string, std::string>>& more = {}) {
        const std::string exe = dir / program().build->programName;
        testenv::copyFile(program().file, exe);
        testenv::writeFile(dir / "Velkor.cfg", "FastechoCfg fe\\fastecho.cfg\r\nLogFile velkor.log\r\nEcholist echo.lst\r\n");
        testenv::writeFile(dir / "echo.lst", ",AREA.1,First\r\n,AREA.2,Second\r\n");
        fecfg::Config config;
        config.busyFlagDirectory = testenv::dosPath(dir / "fe");
        config.areas = {{"AREA.1", 0, "", ""}, {"AREA.2", 0, "", ""}};
        testenv::writeFile(dir / "fe/fastecho.cfg", config.build());
        testenv::Command command;
        command.argv = {exe};
        command.workingDirectory = dir.path();
        command.environment = {{"VELKOR_HOST_CLOCK", clock}};
        command.environment.insert(command.environment.end(), more.begin(), more.end());
        return testenv::run(command);
    }

    testenv::TempDir dir;
};

// December has its name in the log, as every other month.
TEST_P(Clock, DecemberInTheLog) {
    const testenv::Result r = run("2026-12-15 10:20:30+1us");
    ASSERT_EQ(r.how(), "exit code 0") << r.out;
    const std::vector<std::string> dates = datesOf(testenv::readFile(dir / "velkor.log"));
    ASSERT_EQ(dates.size(), 6u) << testenv::readFile(dir / "velkor.log");
    for (const std::string& date : dates) EXPECT_EQ(date, "15 Dec 26 10:20:30");
}

// Each reading of the clock a millisecond after the one before, from a millisecond before
// midnight: every line is dated with one moment, the last second of the old day or the first of
// the new one, never the old day with the new time, and never back in time. At the turn of the
// year every part of the date changes; within a year the year stays.
TEST_P(Clock, Midnight) {
    const struct {
        const char* clock;
        const char* before;
        const char* after;
    } cases[] = {
        {"2026-12-31 23:59:59.999+1ms", "31 Dec 26 23:59:59", "01 Jan 27 00:00:00"},
        {"2026-06-30 23:59:59.999+1ms", "30 Jun 26 23:59:59", "01 Jul 26 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        const testenv::Result r = run(c.clock);
        ASSERT_EQ(r.how(), "exit code 0") << r.out;
        const std::vector<std::string> dates = datesOf(testenv::readFile(dir / "velkor.log"));
        ASSERT_EQ(dates.size(), 6u) << testenv::readFile(dir / "velkor.log");
        bool passed = false;
        for (const std::string& date : dates) {
            EXPECT_TRUE(date == c.before || date == c.after) << date;
            if (date == c.before) {
                EXPECT_FALSE(passed) << "a line dated before the one above it";
            }
            passed = passed || date == c.after;
        }
        EXPECT_TRUE(passed) << "the run passed midnight";
        std::remove((dir / "velkor.log").c_str());
    }
}

// Each reading a whole minute, hour, month or year after the one before: the second stays 30
// and another field moves from line to line, and every line shows its own moment, never the
// text of the line before.
TEST_P(Clock, EachLineShowsItsOwnReading) {
    for (const char* clock : {"2026-03-10 10:20:30+60000ms", "2026-03-10 10:20:30+3600000ms",
                              "2026-01-10 10:20:30+2678400000ms", "2026-01-10 10:20:30+31536000000ms"}) {
        SCOPED_TRACE(clock);
        const testenv::Result r = run(clock);
        ASSERT_EQ(r.how(), "exit code 0") << r.out;
        const std::string log = testenv::readFile(dir / "velkor.log");
        const std::vector<std::string> dates = datesOf(log);
        ASSERT_EQ(dates.size(), 6u) << log;
        for (size_t i = 0; i < dates.size(); ++i) {
            EXPECT_TRUE(dates[i].ends_with(":30")) << dates[i];
            if (i > 0) {
                EXPECT_NE(dates[i], dates[i - 1]) << log;
            }
        }
        std::remove(std::string(dir / "velkor.log").c_str());
    }
}

// The error file of a run-time error carries the date of the clock too.
TEST_P(Clock, DecemberInTheErrorFile) {
    const testenv::CaseDrive drive = testenv::caseDrive(dir.path());
    // A heap too small for the area list: run-time error 203.
    const testenv::Result r = run("2026-12-24 18:00:05+1us", {drive.environment, {"VELKOR_HOST_MEMORY", "65536"}});
    ASSERT_EQ(r.how(), "exit code 203") << r.out;
    const std::string file = testenv::readFile(drive.errorFile);
    EXPECT_TRUE(file.starts_with("----- 24 Dec 26 18:00:05 -----\r\n")) << testenv::printable(file);
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, Clock, testing::ValuesIn(e2e::hostProgramIndexes()), e2e::programLabel);

}  // namespace
