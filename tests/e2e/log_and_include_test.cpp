// A log that cannot be written and an INCLUDE that would never end, in the runs of every
// program: Z:\dev\full opens and refuses every write as a full disk does, Z:\dev\zero has no
// end and no size.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "harness.h"

namespace {

using e2e::Scene;

const std::string bone = testenv::cp866("Официальная конфеpенция эхобекбона R50");
const std::string hubs = testenv::cp866("Технические вопросы эхохождения в R50");

fecfg::Config smallConfig(const Scene& s) {
    fecfg::Config config;
    config.skipBytes = 100;
    config.busyFlagDirectory = s.dos("fe");
    config.areas = {
        {"R50.BONE", 0x11, "Z:\\FE\\MSG\\R50BONE", ""},
        {"R50.SYSOP", 0x5F, "Z:\\FE\\MSG\\R50SYSOP", ""},
    };
    return config;
}

fecfg::Config withBone(fecfg::Config config) {
    config.areas.at(0).description = bone;
    return config;
}

void logOnAFullDisk(Scene& s) {
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile Z:\\dev\\full", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + ",R50EC,2:50/1,\r\nR50.HUBS," + hubs + ",R50BM,2:5020/1042,\r\n");
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);

    // The start line is the first the log cannot take; every console line stays.
    s.outBanner();
    s.out("  opening log-file: Z:\\dev\\full");
    s.outWarning("Unable to write to file \"Z:\\dev\\full\"");
    s.out("  making reserve copy of fastecho.cfg - fe\\fastecho.bak");
    s.outWarning("[file echo.lst, line 2] - unknown shit");
    s.out("  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", withBone(config).build());
    s.expectReserveCopy(image);
}

void logOnAFullDiskThenAStop(Scene& s) {
    s.settings({"FastechoCfg fe\\missing.cfg", "LogFile Z:\\dev\\full", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");

    // Said once, at the start line: neither the fatal line nor the close says it again.
    s.outBanner();
    s.out("  opening log-file: Z:\\dev\\full");
    s.outWarning("Unable to write to file \"Z:\\dev\\full\"");
    s.out("  making reserve copy of fastecho.cfg - fe\\fastecho.bak");
    s.outStop("Fatal: unable to make reserve copy");
    s.exitCode = 255;
}

void includeOfADeviceWithoutEnd(Scene& s) {
    // The include reads as an empty file: no lines, no error, and the settings on both sides
    // of it count. The run is the one without the INCLUDE line.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "INCLUDE Z:\\dev\\zero", "LogFile velkor.log", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    s.logTo("velkor.log", "velkor.log");
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);

    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", withBone(config).build());
    s.expectReserveCopy(image);
}

using e2e::Case;

const Case cases[] = {
    {"LogOnAFullDisk", logOnAFullDisk},
    {"LogOnAFullDiskThenAStop", logOnAFullDiskThenAStop},
    {"IncludeOfADeviceWithoutEnd", includeOfADeviceWithoutEnd},
};

class LogAndInclude : public e2e::CaseRun {};

TEST_P(LogAndInclude, Transcript) { playAndCheck(); }

INSTANTIATE_TEST_SUITE_P(Programs, LogAndInclude, e2e::everyProgram(cases), e2e::caseTestName);

}  // namespace
