// Calls the host stand-ins fail on purpose (VELKOR_HOST_FAIL, see platform/host/hostfs.h), in
// the runs of the three host programs: a read of the echolist or of the area table that fails
// after its open, and a log line whose write fails while the one before it went out.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "harness.h"

namespace {

using e2e::Scene;

const std::string bone = testenv::cp866("Официальная конфеpенция эхобекбона R50");

// One area, its description empty before the run and bone after it.
fecfg::Config oneArea(const Scene& s, const std::string& description = "") {
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {{"R50.BONE", 0x11, "Z:\\FE\\MSG\\R50BONE", description}};
    return config;
}

std::string arrange(Scene& s) {
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + ",R50EC,2:50/1,\r\n");
    s.logTo("velkor.log", "velkor.log");
    return s.fastecho(oneArea(s));
}

// A read error is no end of the echolist: the run stops as for an echolist it cannot open,
// having written no description, and lets go of the flag. The failure persists, as a bad
// disk's does.
void echolistReadFails(Scene& s) {
    const std::string image = arrange(s);
    s.environment("VELKOR_HOST_FAIL", "read:1+:failure:echo.lst");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to open file echo.lst");
    s.expectReserveCopy(image);
}

// Many areas, the first of them in the buffer the header comes in with, the rest behind it.
fecfg::Config manyAreas(const Scene& s) {
    fecfg::Config config;
    config.busyFlagDirectory = s.dos("fe");
    for (int i = 0; i < 41; ++i) config.areas.push_back({"AREA." + std::to_string(i), 0, "", ""});
    return config;
}

std::string echolistOf(const fecfg::Config& config, const std::string& between = "") {
    std::string list;
    for (const fecfg::Area& area : config.areas) list += "," + area.name + ",Text of " + area.name + "\r\n" + between;
    return list;
}

// The echolist fails after its first buffer, whose lines are read and warned about: what
// stands behind them is not known, so no description is written.
void echolistReadFailsLater(Scene& s) {
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist echo.lst"});
    const fecfg::Config config = manyAreas(s);
    s.file("echo.lst", "BAD LINE\r\n" + echolistOf(config, "; " + std::string(1000, '-') + "\r\n"));
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(config);
    s.environment("VELKOR_HOST_FAIL", "read:2:failure:echo.lst");
    s.logStart("fe\\fastecho.bak");
    s.logWarning("[file echo.lst, line 1] - unknown shit");
    s.logFatal("unable to open file echo.lst");
    s.expectReserveCopy(image);
}

// The copy reads fastecho.cfg twice, the header's read brings the first areas: the fourth read
// is the area table's own. A table that cannot be read whole is a file that cannot be opened:
// the run stops before its scan, with the flag let go and fastecho.cfg as it was.
void areaTableReadFails(Scene& s) {
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist echo.lst"});
    const fecfg::Config config = manyAreas(s);
    s.file("echo.lst", echolistOf(config));
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(config);
    s.environment("VELKOR_HOST_FAIL", "read:4:failure:fastecho.cfg");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to open file fe\\fastecho.cfg");
    s.expectReserveCopy(image);
}

void configReadFailsInTheCopy(Scene& s) {
    arrange(s);
    s.environment("VELKOR_HOST_FAIL", "read:1+:failure:fastecho.cfg");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

// The copy reads fastecho.cfg twice (its bytes, then the end); the third read is the run's own:
// a file that cannot be read is one that cannot be opened, and the copy made for it goes.
void configReadFailsAfterTheCopy(Scene& s) {
    arrange(s);
    s.environment("VELKOR_HOST_FAIL", "read:3:failure:fastecho.cfg");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to open file fe\\fastecho.cfg");
}

// A log line goes out in one write: when the second one fails, the log holds the first whole
// and nothing of the second, and the lines after it go out again.
void secondLogLineFails(Scene& s) {
    const std::string image = arrange(s);
    s.environment("VELKOR_HOST_FAIL", "write:2:diskFull:velkor.log");
    s.outBanner();
    s.out("  opening log-file: velkor.log");
    s.logFileOnly('>', s.title() + " started:");
    s.outWarning("Unable to write to file \"velkor.log\"");
    s.out("  making reserve copy of fastecho.cfg - fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", oneArea(s, bone).build());
    s.expectReserveCopy(image);
}

const e2e::Case cases[] = {
    {"EcholistReadFails", echolistReadFails},
    {"EcholistReadFailsAfterItsFirstBuffer", echolistReadFailsLater},
    {"AreaTableReadFails", areaTableReadFails},
    {"ConfigReadFailsInTheCopy", configReadFailsInTheCopy},
    {"ConfigReadFailsAfterTheCopy", configReadFailsAfterTheCopy},
    {"SecondLogLineFails", secondLogLineFails},
};

class InjectedFailures : public e2e::CaseRun {};

TEST_P(InjectedFailures, Transcript) { playAndCheck(); }

INSTANTIATE_TEST_SUITE_P(HostPrograms, InjectedFailures, e2e::hostPrograms(cases), e2e::caseTestName);

}  // namespace
