// Calls the host stand-ins fail on purpose (VELKOR_HOST_FAIL, see platform/host/hostfs.h), in
// the runs of the three host programs: reads of an included settings file, of the echolist, of
// fastecho.cfg and of its area table, a log line whose write fails while the one before it went
// out (a fatal one too), a log that is there but does not open, and the steps of the reserve
// copy and of the flag that must never cost the sysop a backup or leave the tosser locked out.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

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

// A settings file that INCLUDE names and that is there but cannot be read counts as one that
// is not there, at its first read or after its first buffer: the lines read before the failure
// keep their effect (the unknown keyword of the first line, named with the top-level file, as
// every unknown keyword is), the including file is read on, and the run stops with the count.
void includeReadFails(Scene& s, const char* failure, const std::vector<std::string>& warningsBefore) {
    s.settings({"FastechoCfg fe\\fastecho.cfg", "INCLUDE inc\\local.cfg", "Shade dark"});
    s.file("inc\\local.cfg", "Colour blue\r\n; " + std::string(200, '-') + "\r\nLogFile velkor.log\r\n");
    s.fastecho(oneArea(s));
    s.environment("VELKOR_HOST_FAIL", failure);
    s.outBanner();
    for (const std::string& warning : warningsBefore) s.outWarning(warning);
    s.outWarning("Include config-file (inc\\local.cfg) not found");
    s.outWarning("[" + s.settingsPath() + ", line 3]: unknown keyword \"SHADE\"");
    s.outStop(std::to_string(warningsBefore.size() + 2) + " error(s) were found in " + s.settingsPath());
    s.exitCode = 1;
}

void includeReadFailsAtOnce(Scene& s) { includeReadFails(s, "read:1+:failure:local.cfg", {}); }

void includeReadFailsLater(Scene& s) {
    includeReadFails(s, "read:2:failure:local.cfg", {"[" + s.settingsPath() + ", line 1]: unknown keyword \"COLOUR\""});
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

// A config that cannot be read cannot be copied: said so at its first read, the header's.
void configReadFails(Scene& s) {
    arrange(s);
    s.environment("VELKOR_HOST_FAIL", "read:1+:failure:fastecho.cfg");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

// The header is read (the first read), then the copy reads fastecho.cfg under the flag: when
// that read fails, the old backup stays as it was and the flag goes.
void configReadFailsInTheCopy(Scene& s) {
    arrange(s);
    s.file("fe\\fastecho.bak", "the backup of an earlier day");
    s.environment("VELKOR_HOST_FAIL", "read:2:failure:fastecho.cfg");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

// fastecho.cfg is read for its copy only once the run holds the flag: with another program's
// flag there, nothing but the header is read, so reads that would fail after it are never made.
void copyWaitsForTheFlag(Scene& s) {
    arrange(s);
    s.file("fe\\febusy.0", "");
    s.file("fe\\fastecho.bak", "the backup of an earlier day");
    s.environment("VELKOR_HOST_FAIL", "read:2+:failure:fastecho.cfg");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("another copy of fastecho/feutil/velkor is working!");
}

// The copy cannot take fastecho.bak's name: the old backup is there as it was, on every build
// (DOS and OS/2 used to delete it before the rename), and the copy and the flag go.
void copyCannotTakeTheName(Scene& s) {
    arrange(s);
    s.file("fe\\fastecho.bak", "the backup of an earlier day");
    s.environment("VELKOR_HOST_FAIL", "rename:1+:accessDenied:fastecho.$00");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

// A copy that cannot be put on the disk does not replace the backup: a power cut could still
// take it.
void copyCannotBeFlushed(Scene& s) {
    arrange(s);
    s.file("fe\\fastecho.bak", "the backup of an earlier day");
    s.environment("VELKOR_HOST_FAIL", "flush:1:failure:fastecho.$00");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

// The flag's name was taken when the run made it and is free again when the run looks: another
// program's flag came and went. The run makes it again and holds it, rather than working
// without one beside a tosser that may start the next moment.
void flagCameAndWent(Scene& s) {
    const std::string image = arrange(s);
    s.environment("VELKOR_HOST_FAIL", "open:1:fileExists:febusy.0");
    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", oneArea(s, bone).build());
    s.expectReserveCopy(image);
}

// The copy's close fails (a network drive reports there what it could not write): no copy, and
// the old backup stays.
void copyCannotBeClosed(Scene& s) {
    arrange(s);
    s.file("fe\\fastecho.bak", "the backup of an earlier day");
    s.environment("VELKOR_HOST_FAIL", "close:1:failure:fastecho.$00");
    s.logStart("fe\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

// A flag that stays would keep the tosser and every later run out: said, with its full path.
void flagCannotBeRemoved(Scene& s) {
    const std::string image = arrange(s);
    s.environment("VELKOR_HOST_FAIL", "remove:1+:accessDenied:febusy.0");
    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logWarning("unable to remove busy flag " + s.fullPathForm(s.dos("fe\\febusy.0")));
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", oneArea(s, bone).build());
    s.expectFile("fe\\febusy.0", "");
    s.expectReserveCopy(image);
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

// The fatal line goes out in one write as every other line does, also when it is longer than
// the log's buffer: when that write fails, no piece of it is in the log.
void longFatalLineFails(Scene& s) {
    const std::string list = "lists\\" + std::string(140, 'x') + ".lst";
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist " + list});
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(oneArea(s));
    s.environment("VELKOR_HOST_FAIL", "write:3:diskFull:velkor.log");
    s.logStart("fe\\fastecho.bak");
    s.outWarning("Unable to write to file \"velkor.log\"");
    s.outStop("Fatal: unable to open file " + list);
    s.exitCode = 255;
    s.expectReserveCopy(image);
}

// A log that is there but cannot be opened is never made anew: the run warns as for a log it
// cannot create, goes on without one, and the log keeps every byte it had.
void logThatCannotBeOpenedIsKept(Scene& s) {
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + ",R50EC,2:50/1,\r\n");
    s.file("velkor.log", "\r\n> 01 Feb 01 04:05:06 K.T. Velkor [W32] ver 0.3 started:\r\n\x1A");
    const std::string image = s.fastecho(oneArea(s));
    s.environment("VELKOR_HOST_FAIL", "open:1:failure:velkor.log");
    s.outBanner();
    s.out("  opening log-file: velkor.log");
    s.outWarning("Unable to create file \"velkor.log\"");
    s.out("  making reserve copy of fastecho.cfg - fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", oneArea(s, bone).build());
    s.expectReserveCopy(image);
}

const e2e::Case cases[] = {
    {"EcholistReadFails", echolistReadFails},
    {"EcholistReadFailsAfterItsFirstBuffer", echolistReadFailsLater},
    {"IncludedSettingsReadFails", includeReadFailsAtOnce},
    {"IncludedSettingsReadFailsAfterItsFirstBuffer", includeReadFailsLater},
    {"AreaTableReadFails", areaTableReadFails},
    {"ConfigReadFails", configReadFails},
    {"ConfigReadFailsInTheCopy", configReadFailsInTheCopy},
    {"SecondLogLineFails", secondLogLineFails},
    {"LongFatalLineFails", longFatalLineFails},
    {"LogThatCannotBeOpenedIsKept", logThatCannotBeOpenedIsKept},
    {"CopyWaitsForTheFlag", copyWaitsForTheFlag},
    {"CopyCannotTakeTheName", copyCannotTakeTheName},
    {"CopyCannotBeFlushed", copyCannotBeFlushed},
    {"CopyCannotBeClosed", copyCannotBeClosed},
    {"FlagCannotBeRemoved", flagCannotBeRemoved},
    {"FlagCameAndWent", flagCameAndWent},
};

class InjectedFailures : public e2e::CaseRun {};

TEST_P(InjectedFailures, Transcript) { playAndCheck(); }

INSTANTIATE_TEST_SUITE_P(HostPrograms, InjectedFailures, e2e::hostPrograms(cases), e2e::caseTestName);

}  // namespace
