// A log that cannot be written, a log that would be written into a file the run keeps, and an
// INCLUDE that would never end, in the runs of every program: Z:\dev\full opens and refuses
// every write as a full disk does, Z:\dev\zero has no end and no size.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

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

// A LogFile that names a file the run keeps would append log lines to it: the run names both
// and stops with the settings' count line before it makes the log or the reserve copy, so
// fastecho.cfg, an earlier fastecho.bak and the settings files stay as they are (the harness
// holds every file of the case to its bytes and time stamp). Names are compared as full paths,
// case-blind, as the platforms look them up.
struct KeptLogCase {
    std::string logFile;      // as Velkor.cfg gives it
    std::string what;         // as the warning says it
    std::string keptFile;     // relative to the case directory
    bool badSwitch = false;   // a ForceDesc that is no switch as well: counted together
};

void logNamesAKeptFile(Scene& s, const KeptLogCase& c) {
    std::vector<std::string> lines = {"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "INCLUDE local.cfg",
                                      "LogFile " + c.logFile};
    if (c.badSwitch) lines.push_back("ForceDesc maybe");
    s.settings(lines);
    s.file("local.cfg", "; this station\r\nUpcaseFirstDescChar no\r\n");
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    s.fastecho(smallConfig(s));
    s.file("fe\\fastecho.bak", "the reserve copy of an earlier day");
    s.outBanner();
    s.outWarning("LogFile \"" + c.logFile + "\" names " + c.what + " \"" + s.fullPathForm(s.dos(c.keptFile)) + "\"");
    s.outStop(std::string(c.badSwitch ? "2" : "1") + " error(s) were found in " + s.settingsPath());
    s.exitCode = 1;
}

void logIsTheConfig(Scene& s) {
    logNamesAKeptFile(s, {"fe\\FASTECHO.CFG", "the file of FastechoCfg", "fe\\fastecho.cfg", true});
}
void logIsTheConfigInFull(Scene& s) {
    logNamesAKeptFile(s, {s.dos("FE\\fastecho.cfg"), "the file of FastechoCfg", "fe\\fastecho.cfg"});
}
void logIsTheReserveCopy(Scene& s) {
    // A dot behind the name is dropped where the name is looked up.
    logNamesAKeptFile(s, {"fe/Fastecho.Bak.", "the reserve copy", "fe\\fastecho.bak"});
}
void logIsTheSettingsFile(Scene& s) {
    logNamesAKeptFile(s, {"VELKOR.CFG", "the settings file", "Velkor.cfg"});
}
void logIsAnIncludedFile(Scene& s) { logNamesAKeptFile(s, {s.dos("local.cfg"), "the settings file", "local.cfg"}); }

// The echolist is no file the run keeps: it is read as it stood when opened, with the log's
// first lines (lines 2 to 4, each warned about), and the lines appended later are not read.
void logIsTheEcholist(Scene& s) {
    const std::string list = "R50.BONE," + bone + "\r\n";
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "LogFile ECHO.LST"});
    s.file("echo.lst", list);
    s.logTo("ECHO.LST", "echo.lst", list);
    const fecfg::Config config = smallConfig(s);
    const std::string image = s.fastecho(config);
    s.logStart("fe\\fastecho.bak");
    for (const char* line : {"1", "3", "4"}) s.logWarning(std::string("[file echo.lst, line ") + line + "] - unknown shit");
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
    {"LogFileThatIsTheConfigStops", logIsTheConfig},
    {"LogFileThatIsTheConfigInFullStops", logIsTheConfigInFull},
    {"LogFileThatIsTheReserveCopyStops", logIsTheReserveCopy},
    {"LogFileThatIsTheSettingsFileStops", logIsTheSettingsFile},
    {"LogFileThatIsAnIncludedFileStops", logIsAnIncludedFile},
    {"LogFileThatIsTheEcholistIsAllowed", logIsTheEcholist},
};

class LogAndInclude : public e2e::CaseRun {};

TEST_P(LogAndInclude, Transcript) { playAndCheck(); }

INSTANTIATE_TEST_SUITE_P(Programs, LogAndInclude, e2e::everyProgram(cases), e2e::caseTestName);

}  // namespace
