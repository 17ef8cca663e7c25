// A tosser installation kept for a DOS emulator, reached through a drive letter: VELKOR_DRIVES
// maps C: to a host directory for the host programs, and a setup written as DOS users write
// it (upper-case names, while the host files are lower case) works there in every build.
// The shipped sample settings, which name their files that way, read without errors there,
// also when the program is started from another directory.
// Wine maps drives its own way, so the Windows program is not run here.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "harness.h"

#ifndef VELKOR_SOURCE_DIR
#error "VELKOR_SOURCE_DIR names the source tree, whose docs/ holds the sample settings"
#endif

namespace {

using e2e::Scene;

const std::string crimea = testenv::cp866("Разговоры в Крыму и о нем");

// The tosser's directory C:\FE, on the host the lower-case directory c/fe of the case.
fecfg::Config dosConfig() {
    fecfg::Config config;
    config.skipBytes = 40;
    config.precedingRecordCount = 1;
    config.precedingRecordSize = 300;
    config.busyFlagDirectory = "C:\\FE\\SEM";
    config.areas = {
        {"R50.SYSOP", 0x21, "C:\\FE\\MSG\\R50SYSOP", ""},
        {"RU.LINUX", 0x01, "C:\\FE\\MSG\\RULINUX", "Linux"},
        {"CRIMEA.TALK", 0x01, "C:\\FE\\MSG\\CRIMEA", ""},
    };
    return config;
}

const std::string dosEcholist =
    ";Version: 07.05.26 0128\r\n"
    ",R50.Sysop,Region 2:50 official Sysop echo,R50C,2:50/0,\r\n"
    ",RU.LINUX,not written: the area has a description,,\r\n"
    "Hold,CRIMEA.TALK," + crimea + ",Stas Mishchenkov,2:460/58,\r\n";

fecfg::Config described(fecfg::Config config) {
    config.areas.at(0).description = "Region 2:50 official Sysop echo";
    config.areas.at(2).description = crimea;
    return config;
}

// Velkor.cfg as a DOS user writes it; the host holds c/fe/fastecho.cfg, echo.lst and sem/.
void arrangeDosSetup(Scene& s, const std::string& echolist = "C:\\FE\\ECHO.LST", bool logReached = true) {
    s.settings({
        "; the tosser lives on drive C: of the emulator",
        "FastechoCfg C:\\FE\\FASTECHO.CFG",
        "Echolist    " + echolist,
        "LogFile     C:\\FE\\VELKOR.LOG",
    });
    s.file("c\\fe\\echo.lst", dosEcholist);
    s.file("c\\fe\\velkor.log", "an earlier run\r\n");
    if (logReached) s.logTo("C:\\FE\\VELKOR.LOG", "c\\fe\\velkor.log", "an earlier run\r\n");
    testenv::makeDirectories(s.host("c\\fe\\sem"));
}

// Two entries, the wanted one second and ending in "/", so the list is really read.
void mapC(Scene& s) { s.environment("VELKOR_DRIVES", "D=/nonexistent/d;C=" + s.host("c") + "/"); }

void mappedDrive(Scene& s) {
    arrangeDosSetup(s);
    const std::string image = s.fastecho(dosConfig(), "c\\fe\\fastecho.cfg");

    s.logStart("C:\\FE\\fastecho.bak");
    s.log('i', "  > R50.SYSOP");
    s.log('i', "  > CRIMEA.TALK");
    s.logEnd(2);
    s.expectFile("c\\fe\\fastecho.cfg", described(dosConfig()).build());
    // Beside fastecho.cfg in the mapped directory; no febusy.0 left in sem, and no second,
    // upper-case SEM, FE or VELKOR.LOG made beside the lower-case ones.
    s.expectReserveCopy(image, "c\\fe\\fastecho.bak");
    mapC(s);
}

void flagHeldInMappedDirectory(Scene& s) {
    // The echolist is the flag: it opens only if the run made the flag in c/fe/sem.
    arrangeDosSetup(s, "C:\\FE\\SEM\\FEBUSY.0");
    const std::string image = s.fastecho(dosConfig(), "c\\fe\\fastecho.cfg");

    s.logStart("C:\\FE\\fastecho.bak");
    s.logEnd(0);
    s.expectReserveCopy(image, "c\\fe\\fastecho.bak");
    mapC(s);
}

void flagPresentInMappedDirectory(Scene& s) {
    arrangeDosSetup(s);
    s.fastecho(dosConfig(), "c\\fe\\fastecho.cfg");
    s.file("c\\fe\\sem\\febusy.0", "");  // the tosser is at work

    s.logStart("C:\\FE\\fastecho.bak");
    s.logFatal("another copy of fastecho/feutil/velkor is working!");
    mapC(s);  // fastecho.cfg and the flag as they were, and no reserve copy
}

// docs/Velkor.cfg names C:\FE\FASTECHO.CFG, C:\FE\ECHO.LST and C:\FE\VELKOR.LOG, and includes
// C:\VELKOR\LOCAL.CFG, all in full: the run reads them alike from any working directory.
void arrangeShippedSample(Scene& s) {
    const std::string docs = std::string(VELKOR_SOURCE_DIR) + "/docs/";
    s.file("Velkor.cfg", testenv::readFile(docs + "Velkor.cfg"));
    s.file("c\\velkor\\local.cfg", testenv::readFile(docs + "local.cfg"));
    s.file("c\\fe\\echo.lst", dosEcholist);
    fecfg::Config config = dosConfig();
    config.busyFlagDirectory = "C:\\FE";
    const std::string image = s.fastecho(config, "c\\fe\\fastecho.cfg");
    s.logTo("C:\\FE\\VELKOR.LOG", "c\\fe\\VELKOR.LOG");  // made as written

    s.logStart("C:\\FE\\fastecho.bak");  // no settings errors: the run goes on
    s.log('i', "  > R50.SYSOP");
    s.log('i', "  > CRIMEA.TALK");
    s.logEnd(2);
    s.expectFile("c\\fe\\fastecho.cfg", described(config).build());
    s.expectReserveCopy(image, "c\\fe\\fastecho.bak");
    mapC(s);
}

void shippedSample(Scene& s) { arrangeShippedSample(s); }

void shippedSampleFromAnotherDirectory(Scene& s) {
    arrangeShippedSample(s);
    testenv::makeDirectories(s.host("elsewhere"));
    s.workingDirectory = "elsewhere";
}

void driveNotMapped(Scene& s) {
    // The same setup with only D: mapped: C:\ leads nowhere, not into the host's directories.
    arrangeDosSetup(s, "C:\\FE\\ECHO.LST", false);
    s.fastecho(dosConfig(), "c\\fe\\fastecho.cfg");

    s.outBanner();
    s.out("  opening log-file: C:\\FE\\VELKOR.LOG");
    s.logWarning("Unable to create file \"C:\\FE\\VELKOR.LOG\"");
    s.log('%', "  making reserve copy of fastecho.cfg - C:\\FE\\fastecho.bak");
    s.logFatal("unable to make reserve copy");
    s.environment("VELKOR_DRIVES", "D=" + s.host("c"));
}

using e2e::Case;

const Case cases[] = {
    {"MappedDrive", mappedDrive},
    {"FlagHeldInMappedDirectory", flagHeldInMappedDirectory},
    {"FlagPresentInMappedDirectory", flagPresentInMappedDirectory},
    {"DriveNotMapped", driveNotMapped},
    {"ShippedSample", shippedSample},
    {"ShippedSampleFromAnotherDirectory", shippedSampleFromAnotherDirectory},
};

class Drives : public e2e::CaseRun {};

TEST_P(Drives, Transcript) { playAndCheck(); }

INSTANTIATE_TEST_SUITE_P(Programs, Drives, e2e::hostPrograms(cases), e2e::caseTestName);

}  // namespace
