// velkor-check run as a sysop runs it, beside the program of its build: a table of setups, each
// with what the check must say and its exit code; the harness also proves that the case
// directory is the same after the check, byte for byte, time stamps and read-only states
// included. Then the preview against what the run then writes, on the three host programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using e2e::Scene;
using testenv::cp866;

// Serves twice: as a description in echolists, where it has to be code page 866 bytes, and as the
// expected console text for a locale that is not UTF-8. CheckConsole writes the same words once
// more as a plain UTF-8 literal, so the two literals have to stay in step.
const std::string crimea = cp866("Разговоры в Крыму и о нем");

// The base setup that nearly all cases start from or change. R50.BONE has an empty description and
// RU.LINUX already has one, so with ForceDesc off the default echolist leads to one write,
// R50.BONE's; that is where the many "1 description would be written" verdicts come from.
fecfg::Config twoAreas(const Scene& s) {
    fecfg::Config config;
    // The flag directory is the case's own fe directory, which exists once fastecho.cfg is written
    // there, so the plain setup gives no complaint about the busy flag.
    config.busyFlagDirectory = s.dos("fe");
    // Any other revision brings a warning of its own, as otherHeaderRevision shows with 5, and
    // would change the verdict of cases that test something else.
    config.revision = 6;
    // The count in the header is set apart from the records themselves. A case that adds areas
    // must raise it too, or the check also reports that header and file disagree, which is what
    // headerCountDiffers provokes on purpose.
    config.areaCount = 2;
    config.areas = {
        {"R50.BONE", 0x11, "Z:\\FE\\MSG\\R50BONE", ""},
        {"RU.LINUX", 0x33, "Z:\\FE\\MSG\\RULINUX", "Linux"},
    };
    return config;
}

// Settings, fastecho.cfg and echolist that the run takes without a word; the check runs.
void arrange(Scene& s, const std::string& echolist = ",R50.BONE,Backbone of the region\r\n,RU.LINUX,Penguins\r\n") {
    // These files are the defaults. A case calls arrange first and then writes its own Velkor.cfg,
    // fastecho.cfg or echolist over them; called later, arrange would put the plain setup back,
    // and the arguments and exit code with it.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst"});
    s.fastecho(twoAreas(s));
    s.file("echo.lst", echolist);
    s.runCompanion("check");
    s.args = {};
    // 1 is the code of a WARNING. Cases that call verdict replace it; echolistIsFastechoCfg and
    // oneByteTail do not call it, so they rely on this value and fail if the check gives another
    // code.
    s.exitCode = 1;
    // Bytes as they are: the host programs show code page 866 as UTF-8 only for a UTF-8 locale.
    s.environment("LC_ALL", "C");
}

// A path as the check shows it: expanded by the build's fullPath.
std::string full(const Scene& s, const std::string& relative) { return s.fullPathForm(s.dos(relative)); }
// Used in the check's own lines. Where a case quotes the run's message "error(s) were found in",
// it takes s.settingsPath() instead, so one expected text may hold both forms of the name.
std::string settingsFile(const Scene& s) { return full(s, "Velkor.cfg"); }
// The velkor-list command line of the advice.
std::string listCommand(const Scene& s, const std::string& from, const std::string& output, const std::string& input) {
    // programName + 7 steps over the seven characters of "velkor-", so velkor-os2 gives
    // velkor-list-os2. The argument from is either empty or a whole option with its closing blank,
    // such as "--from KOI8-R ", because nothing is put between it and "-o".
    return "velkor-list-" + std::string(s.program().build->programName + 7) + " " + from + "-o " + output + " " + input;
}
// The second line of a full report, right under the verdict. It differs from build to build in the
// title tag and the program's name, so it is put together from the build's facts and not written
// out.
std::string title(const Scene& s) {
    return "velkor-check " + std::string(s.program().build->titleTag) + " ver 0.3: what a run of " +
           s.program().build->programName + " would do; nothing is written";
}

// The first line, and the exit code that goes with it.
void verdict(Scene& s, const std::string& status, const std::string& text) {
    // One table ties the word of the verdict to the exit code, so a case cannot expect a pair that
    // does not belong together. A misspelt status makes at() throw and does not fall back to 0.
    // The codes are the check's own: CRITICAL is 2 even where the message quotes the run's exit
    // code 1.
    const std::map<std::string, int> codes{{"OK", 0}, {"WARNING", 1}, {"CRITICAL", 2}, {"UNKNOWN", 3}};
    s.exitCode = codes.at(status);
    s.outFirst("VELKOR-CHECK " + status + " - " + text);
}

// The report of a setup with nothing wrong, given line by line in its order, where the other
// full-report cases pick out lines. A line added to the check's report has to be added here too.
// The third list entry, R50.HUBS, names no area; a single such entry is counted under Coverage and
// does not spoil the OK.
void goodSetup(Scene& s) {
    arrange(s, ",R50.BONE,Backbone of the region\r\n,RU.LINUX,Penguins\r\n,R50.HUBS,Hubs\r\n");
    s.exitCode = 0;
    s.out("VELKOR-CHECK OK - 1 description would be written");
    s.out(title(s));
    s.out("Settings file: " + settingsFile(s));
    // "FastechoCfg fe\fastecho.cfg" is 27 characters and "Echolist echo.lst" 17; with two bytes of
    // line end for each that makes 29 + 19 = 48.
    s.out("  size: 48 bytes; line ends: 2 CR LF");
    s.out("  FastechoCfg: \"fe\\fastecho.cfg\" (" + settingsFile(s) + ", line 1)");
    s.out("  LogFile: not set, so no log file");
    s.out("  Echolist: \"echo.lst\" (" + settingsFile(s) + ", line 2)");
    s.out("  ForceDesc: not set, so no");
    s.out("  UpcaseFirstDescChar: not set, so no");
    s.out("fastecho.cfg: " + full(s, "fe\\fastecho.cfg"));
    // A header of 4644 bytes and two records of 190 bytes: 4644 + 380 = 5024. The size changes
    // with any area added to twoAreas.
    s.out("  exists: yes, a file of 5024 bytes");
    s.out("  can be read: yes");
    s.out("  can be opened for writing: yes");
    s.out("  reserve copy: " + full(s, "fe\\fastecho.bak") + ", not there yet");
    s.out("  header revision: 6");
    s.out("  areas the header counts: 2");
    s.out("  area records in the file: 2, from byte 4644");
    s.out("  last record cut short: no");
    s.out("Busy flag: " + full(s, "fe\\febusy.0"));
    s.out("  directory exists: yes");
    s.out("  flag there now: no");
    s.out("Echolist: " + full(s, "echo.lst"));
    // The three lines take 34, 20 and 16 bytes with their CR LF, 70 in all.
    s.out("  size: 70 bytes; line ends: 3 CR LF");
    s.out("  text: plain ASCII");
    s.out("  lines the run warns about: 0");
    s.out("Preview of the writes, in the run's order:");
    // RU.LINUX has a line in the echolist as well, but its field already holds "Linux" and
    // ForceDesc is off, so the preview leaves it out. After this one write both areas have a
    // description, hence the "0 of 2" under Coverage.
    s.out("  R50.BONE: empty -> \"Backbone of the region\" (fills an empty field)");
    s.out("  descriptions to be written: 1");
    s.out("Coverage:");
    s.out("  areas without a description after the run: 0 of 2");
    s.out("  list entries that match no area: 1");
}

// Without its settings file the run takes defaults, so one cause shows as three problems: the
// missing file, FastechoCfg not set and Echolist not set. The third is counted here and spelled
// out in settingsIsDirectory.
void missingSettings(Scene& s) {
    arrange(s);
    std::remove(s.host("Velkor.cfg").c_str());
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("Problems: 3");
    s.outAmong("  - " + settingsFile(s) +
               " does not exist: the run goes on with every setting at its default and stops at \"unable to make "
               "reserve copy\"; write Velkor.cfg beside the program");
    s.outAmong("  - FastechoCfg is not set: the run stops with \"unable to make reserve copy\"; name fastecho.cfg in it");
    s.outAmong("  exists: no, so the run takes every setting at its default");
    s.outAmong("  FastechoCfg: not set");
    s.outAmong("fastecho.cfg: not set");
    s.outAmong("Echolist: not set");
}

// A directory named Velkor.cfg: the run finds no settings in it, as if there were no file.
void settingsIsDirectory(Scene& s) {
    arrange(s);
    // The file that arrange wrote has to go first: the next line needs a directory of the same
    // name, and the two cannot stand side by side.
    std::remove(s.host("Velkor.cfg").c_str());
    // Creating a file below Velkor.cfg is what makes Velkor.cfg a directory. The line inside is a
    // valid setting, yet the report must still say that FastechoCfg is not set.
    s.file("Velkor.cfg\\notes.txt", "FastechoCfg fe\\fastecho.cfg\r\n");
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("Problems: 3");
    s.outAmong("  - " + settingsFile(s) +
               " is a directory: the run goes on with every setting at its default and stops at \"unable to make "
               "reserve copy\"; write Velkor.cfg beside the program");
    s.outAmong("  - FastechoCfg is not set: the run stops with \"unable to make reserve copy\"; name fastecho.cfg in it");
    s.outAmong("  - Echolist is not set: the run stops with \"unable to open file \" after it has made its reserve copy");
    s.outAmong("  exists: no, so the run takes every setting at its default");
    s.outAmong("  FastechoCfg: not set");
}

void lfLineEnds(Scene& s) {
    arrange(s);
    s.file("Velkor.cfg", "FastechoCfg fe\\fastecho.cfg\nEcholist echo.lst\n");
    // The run reads one line: the keyword, then a value that runs on over the LF.
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("  - " + settingsFile(s) +
               " has 2 line end(s) of a bare LF: the run ends lines at CR only and reads what stands between as one "
               "line; save it with CR LF line ends");
    s.outAmong("  size: 46 bytes; line ends: 2 LF only");
    s.outAmong("  FastechoCfg: \"fe\\fastecho.cfg<LF>Echolist echo.lst<LF>\" (" + settingsFile(s) + ", line 1)");
    s.outAmong("  Echolist: not set");
}

void byteOrderMark(Scene& s) {
    arrange(s);
    // The keyword is upper-cased as the run does it: code page 866 takes EFh for a small letter.
    s.file("Velkor.cfg", "\xEF\xBB\xBF" "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\n");
    verdict(s, "CRITICAL", "the run would stop at its settings: 1 error(s) were found in " + s.settingsPath());
    s.outAmong("  - " + settingsFile(s) +
               " begins with a UTF-8 byte-order mark: the run takes it as part of the first keyword; save the file "
               "without one");
    // The mark's first byte comes back as 9Fh, the capital of EFh in code page 866, while BBh and
    // BFh stay as they are. The literal is split after \xBF because a hex escape takes in all hex
    // digits that follow, and the F and A of FASTECHOCFG would be read as part of it.
    s.outAmong("  - " + settingsFile(s) + ", line 1: unknown keyword \"\x9F\xBB\xBF" "FASTECHOCFG\" (value \"fe\\fastecho.cfg\"); the keywords are "
               "FastechoCfg, LogFile, Echolist, ForceDesc and UpcaseFirstDescChar");
    // A settings error counts twice in the list of problems: once for the line at fault and once
    // for the run stopping because of it. The exit code 1 named here is the run's; the check
    // itself ends with 2.
    s.outAmong("  - the run stops after reading its settings with \"1 error(s) were found in " + s.settingsPath() +
               "\" and exit code 1");
}

// The name between the quotes is the full path of a file that is there, so the quotes alone are
// what makes the run fail.
void quotedPath(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg \"" + s.dos("fe\\fastecho.cfg") + "\"", "Echolist echo.lst"});
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("  - " + settingsFile(s) +
               ", line 1: FastechoCfg is in double quotes, which the run takes as part of the name; write the path "
               "without them");
}

// The name lacks one letter of the file that arrange wrote. The count of 1 shows that the missing
// file is told of once and brings no further complaints from the stages behind it.
void missingConfig(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg fe\\fastech.cfg", "Echolist echo.lst"});
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("Problems: 1");
    s.outAmong("  - " + full(s, "fe\\fastech.cfg") +
               " does not exist: the run stops with \"unable to make reserve copy\"; check FastechoCfg");
    s.outAmong("fastecho.cfg: " + full(s, "fe\\fastech.cfg"));
    s.outAmong("  exists: no");
}

// "fe" is the directory that holds fastecho.cfg, so the name exists but cannot be copied; the run
// therefore stops at the same place as for a missing file, with different advice.
void configIsDirectory(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg fe", "Echolist echo.lst"});
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("  - " + full(s, "fe") + " is a directory: the run stops with \"unable to make reserve copy\"; name the "
               "file itself");
    s.outAmong("  exists: a directory, not a file");
}

// A read-only file can still be copied, so the run gets past its reserve copy and stops one step
// later, when it opens fastecho.cfg for writing. That is why the verdict names the file and not
// the reserve copy, unlike missingConfig.
void readOnlyConfig(Scene& s) {
    arrange(s);
    testenv::setWritable(s.host("fe\\fastecho.cfg"), false);
    verdict(s, "CRITICAL", "the run would stop: unable to open file fe\\fastecho.cfg");
    s.outAmong("Problems: 1");
    s.outAmong("  - " + full(s, "fe\\fastecho.cfg") +
               " cannot be opened for writing: the run stops with \"unable to open file fe\\fastecho.cfg\"; make it "
               "writable, or end the program that holds it");
    s.outAmong("  can be opened for writing: no, it is read-only");
    // The preview is still made: the check reads the file without opening it for writing.
    s.outAmong("  descriptions to be written: 1");
}

// A read-only fastecho.bak is mentioned in the report but is no problem: the verdict stays OK,
// because the run replaces the file in spite of its read-only state.
void readOnlyBackup(Scene& s) {
    arrange(s);
    s.file("fe\\fastecho.bak", "an earlier copy");
    testenv::setWritable(s.host("fe\\fastecho.bak"), false);
    s.outAmong("  reserve copy: " + full(s, "fe\\fastecho.bak") +
               ", there now, read-only (the run replaces it all the same)");
    verdict(s, "OK", "1 description would be written");
}

// A run stopped at its writes left its marker: the next run keeps fastecho.bak, and the sysop
// learns how to undo the stopped run.
void stoppedRunMarker(Scene& s) {
    arrange(s);
    // The marker is an empty file; its being there is what counts. With it the check warns but is
    // not CRITICAL, because the run goes on and merely keeps the fastecho.bak it finds.
    s.file("fe\\fastecho.$wr", "");
    s.file("fe\\fastecho.bak", "fastecho.cfg from before the stopped run");
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("Problems: 1");
    s.outAmong("  - an earlier run did not finish: fastecho.cfg may hold part of its descriptions, and the run warns "
               "\"an earlier run did not finish: fastecho.bak is kept from before it\" and keeps fastecho.bak; to "
               "undo that run, copy fastecho.bak over fastecho.cfg first");
    s.outAmong("  marker of a run stopped at its writes: " + full(s, "fe\\fastecho.$wr"));
}

// A run stopped between its two renames (velkor-os2, velkor-dpmi) left the old backup set aside
// and no fastecho.bak; one stopped before its copy was placed left the waiting copy.
void stoppedRunLeftovers(Scene& s) {
    // No fastecho.bak is written here, and that matters: the advice on fastecho.$bk says that the
    // backup is missing and that the next run puts the old one back. The two leftovers get
    // opposite advice, one may be deleted and the other must not be.
    arrange(s);
    s.file("fe\\fastecho.$00", "a copy not yet put in place");
    s.file("fe\\fastecho.$bk", "the old fastecho.bak");
    verdict(s, "WARNING", "1 description would be written; 2 things look wrong");
    s.outAmong("Problems: 2");
    s.outAmong("  - " + full(s, "fe\\fastecho.$00") +
               " is a reserve copy that a stopped run did not put in place: the next run replaces it; it can be deleted");
    s.outAmong("  - " + full(s, "fe\\fastecho.$bk") +
               " is the old fastecho.bak, set aside while a stopped run put its copy in place: fastecho.bak is "
               "missing, so the next run puts it back; do not delete it");
    s.outAmong("  waiting copy left by a stopped run: " + full(s, "fe\\fastecho.$00"));
    s.outAmong("  old backup set aside by a stopped run: " + full(s, "fe\\fastecho.$bk"));
}

// The echolist named as fastecho.cfg: the run would read the binary file as its list.
void echolistIsFastechoCfg(Scene& s) {
    arrange(s);
    // Both settings give the same name. No verdict is asked for, so beside the one line below the
    // case expects the exit code 1 that arrange has set.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist fe\\fastecho.cfg"});
    s.outAmong("  - Echolist names fastecho.cfg, " + full(s, "fe\\fastecho.cfg") +
               ": the run would read the tosser's binary file as its list and match nothing; name the echolist");
}

// What the host programs add of the host beneath them; the Windows program under Wine has none.
std::string onTheHost(const Scene& s, const std::string& words) { return s.program().underWine ? "" : words; }

// A header with no semaphore directory: the flag goes to the root of the current drive, which
// the host programs also give as the host directory it stands for.
void emptyFlagDirectory(Scene& s) {
    arrange(s);
    // The way cases change fastecho.cfg: take a fresh copy of the base configuration, alter a
    // field, and write it with s.fastecho over the file that arrange made.
    fecfg::Config config = twoAreas(s);
    config.busyFlagDirectory = "";
    s.fastecho(config);
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("Problems: 1");
    s.outAmong("  - the header names no directory for the busy flag: the run makes it as \\febusy.0, in the root of "
               "the current drive, " + s.fullPathForm("Z:\\febusy.0") +
               onTheHost(s, " (Z:\\ stands for the host directory /)") +
               ", where the tosser may not look; set the semaphore directory in the tosser's setup");
    s.outAmong("Busy flag: " + s.fullPathForm("Z:\\febusy.0"));
}

// A log on a drive that is not there (B:, which neither VELKOR_DRIVES nor the Wine prefix maps):
// the host programs also say that the drive map is not set; the Windows program has none.
void logOnMissingDrive(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "LogFile B:\\LOGS\\VELKOR.LOG"});
    const bool host = !s.program().underWine;
    // A log that cannot be made does not stop the run, so this is a WARNING and not CRITICAL. The
    // host programs count two problems, the log and the unmapped drive B:; the Windows program has
    // no drive map to complain of and counts one.
    verdict(s, "WARNING", host ? "1 description would be written; 2 things look wrong"
                               : "1 description would be written; 1 thing looks wrong");
    s.outAmong(host ? "Problems: 2" : "Problems: 1");
    s.outAmong("  - the log file cannot be written: the run warns \"Unable to create file \"B:\\LOGS\\VELKOR.LOG\"\" "
               "and goes on without a log; check LogFile");
    if (host)
        s.outAmong("  - drive B: is not there: VELKOR_DRIVES, which maps drive letters to host directories, is not "
                   "set, so only Z:, the host root, is there; set it, for the run as well, as "
                   "VELKOR_DRIVES=\"B=<host directory>\"");
    s.outAmong("  there now: no, and its directory does not exist");
}

// The smallest of each: one bare LF at the end of the last line, an option of one letter, one
// byte behind the last whole record.
void oneBareLf(Scene& s) {
    arrange(s);
    // The first line ends properly, so fastecho.cfg is found and the run gets as far as the
    // echolist, whose name has the LF on its end. The size is 29 + 17 + 1 = 47 bytes, two fewer
    // line-end bytes short of nothing but one CR.
    s.file("Velkor.cfg", "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\n");
    verdict(s, "CRITICAL", "the run would stop: unable to open file echo.lst<LF>");
    // Started in its own directory, the run takes a relative name from there: no problem of it.
    s.outAmong("Problems: 2");
    s.outAmong("  - " + settingsFile(s) +
               " has 1 line end(s) of a bare LF: the run ends lines at CR only and reads what stands between as one "
               "line; save it with CR LF line ends");
    s.outAmong("  size: 47 bytes; line ends: mixed: 1 CR LF, 1 LF only");
    s.outAmong("  Echolist: \"echo.lst<LF>\" (" + settingsFile(s) + ", line 2)");
}

// A wrong option is a matter of the command line, not of the setup, so the answer is UNKNOWN with
// exit code 3 although the setup itself is in order.
void oneLetterOption(Scene& s) {
    arrange(s);
    s.args = {"-x"};
    verdict(s, "UNKNOWN", "unknown option: -x");
}

void oneByteTail(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    // One byte is the shortest tail a table of 190-byte records can have, which tests the lower
    // edge of "cut short". The exit code expected is the 1 set by arrange.
    config.trailing = "T";
    s.fastecho(config);
    s.outAmong("  last record cut short: yes, 1 byte(s) behind the last whole record, which the run ignores");
}

void configShorterThanHeader(Scene& s) {
    arrange(s);
    // 1000 bytes cannot hold the 4644-byte header. The file can still be copied, so the run fails
    // at opening it and not at the reserve copy.
    s.file("fe\\fastecho.cfg", std::string(1000, 'H'));
    verdict(s, "CRITICAL", "the run would stop: unable to open file fe\\fastecho.cfg");
    s.outAmong("  - " + full(s, "fe\\fastecho.cfg") +
               " holds 1000 bytes, less than its 4644-byte header: the run stops with \"unable to open file "
               "fe\\fastecho.cfg\"");
    s.outAmong("  exists: yes, a file of 1000 bytes");
}

void badSwitch(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "", "ForceDesc true"});
    verdict(s, "CRITICAL", "the run would stop at its settings: 1 error(s) were found in " + s.settingsPath());
    s.outAmong("Problems: 2");
    s.outAmong("  - " + settingsFile(s) + ", line 4: ForceDesc \"true\" is not a switch; write yes, no, on or off");
    s.outAmong("  - the run stops after reading its settings with \"1 error(s) were found in " + s.settingsPath() +
               "\" and exit code 1");
    s.outAmong("  ForceDesc: \"true\", which is not yes, no, on or off (" + settingsFile(s) + ", line 4)");
}

void includes(Scene& s) {
    // Values and errors are placed in the file that held them, through INCLUDE.
    arrange(s);
    // Three errors come out of this pair of files: an unknown keyword, an INCLUDE that leads back
    // to Velkor.cfg, and an INCLUDE of a file that is not there. The fourth problem is the line
    // saying that the run stops because of them.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "INCLUDE more.cfg", "INCLUDE gone.cfg"});
    s.file("more.cfg", "; the echolist\r\nEcholist echo.lst\r\nFrobnicate on\r\nINCLUDE Velkor.cfg\r\n");
    const std::string more = full(s, "more.cfg");
    verdict(s, "CRITICAL", "the run would stop at its settings: 3 error(s) were found in " + s.settingsPath());
    s.outAmong("Problems: 4");
    // The keyword was written as "Frobnicate" and is shown in capitals, as the run sees it after
    // upper-casing; the value keeps its own letters.
    s.outAmong("  - " + more + ", line 3: unknown keyword \"FROBNICATE\" (value \"on\"); the keywords are FastechoCfg, LogFile, "
               "Echolist, ForceDesc and UpcaseFirstDescChar");
    s.outAmong("  - " + more + ", line 4: INCLUDE \"Velkor.cfg\" names " + settingsFile(s) +
               ", which was read or tried already (a cycle or a repeat)");
    s.outAmong("  - " + settingsFile(s) + ", line 3: INCLUDE \"gone.cfg\" cannot be read (missing, or not a file): it "
               "names " + full(s, "gone.cfg") + ", from the working directory " + s.fullPathForm(s.dos()));
    s.outAmong("  - the run stops after reading its settings with \"3 error(s) were found in " + s.settingsPath() +
               "\" and exit code 1");
    s.outAmong("  Echolist: \"echo.lst\" (" + more + ", line 2)");
}

// A flag left behind, stamped at a local time; shown is how the check gives that time.
void staleFlagAt(Scene& s, std::time_t stamp, const std::string& shown) {
    arrange(s);
    s.file("fe\\febusy.0", "");
    // The stamp is set after the file is written, because writing would give it the present time.
    // The file is empty: its presence alone stops the run, whatever its age, and the time is shown
    // to help the sysop judge whether it was left behind.
    testenv::setModificationTime(s.host("fe\\febusy.0"), stamp);
    verdict(s, "CRITICAL", "the run would stop: another copy of fastecho/feutil/velkor is working!");
    s.outAmong("Problems: 1");
    s.outAmong("  - a busy flag is there: the run stops with \"another copy of fastecho/feutil/velkor is working!\"; "
               "if no tosser or tool is at work (a crash leaves the flag behind), delete " + full(s, "fe\\febusy.0"));
    s.outAmong("Busy flag: " + full(s, "fe\\febusy.0"));
    s.outAmong("  flag there now: yes, since " + shown);
}

void staleFlag(Scene& s) { staleFlagAt(s, e2e::fixtureTime(), "2001-02-03 04:05:06"); }
// Fields of 9 and of 10, each shown in two digits; the seconds even, as DOS keeps them.
void staleFlagAtNine(Scene& s) {
    staleFlagAt(s, testenv::localTime(2009, 9, 10, 9, 10, 8), "2009-09-10 09:10:08");
}

// The text goes in as the UTF-8 of this source, without cp866(). It has 10 + 7 = 17 Cyrillic
// letters of two bytes each, which gives the 17 sequences expected below; the blank and the tag
// are ASCII and do not count.
void utf8Echolist(Scene& s) {
    arrange(s, ",R50.BONE,Магистраль региона\r\n");
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("Problems: 1");
    s.outAmong("  - the echolist looks like UTF-8, not code page 866: the run would write its bytes into the fields as "
               "they are; convert it first: " + listCommand(s, "", full(s, "echo.866"), full(s, "echo.lst")) +
               ", and name the new list in Echolist");
    s.outAmong("  text: looks like UTF-8: 17 multi-byte sequence(s), none invalid");
}

// The same list in KOI8-R and in Windows-1251 (as iconv makes them from code page 866): the
// letters' frequencies tell the set, and the advice names it.
std::string koi8r(const std::string& utf8) { return testenv::iconvert(utf8, "UTF-8", "KOI8-R"); }
std::string cp1251(const std::string& utf8) { return testenv::iconvert(utf8, "UTF-8", "CP1251"); }
// Both character-set cases convert these lines, and the percentages they expect follow from the
// letters in them. A change to the wording means new figures in koi8rEcholist and cp1251Echolist.
const std::string russianLines =
    ",R50.BONE,Официальная конференция эхобекбона региона\r\n,RU.LINUX,Обсуждение операционной системы Linux\r\n";

void koi8rEcholist(Scene& s) {
    arrange(s, koi8r(russianLines));
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("Problems: 1");
    s.outAmong("  - the echolist looks like KOI8-R, not code page 866: the run would write its bytes into the fields as "
               "they are; convert it first: " +
               listCommand(s, "--from KOI8-R ", full(s, "echo.866"), full(s, "echo.lst")) +
               ", and name the new list in Echolist");
    s.outAmong("  text: 8-bit, not UTF-8 (code page 866, as the run takes it)");
    // Both readings are shown so that the sysop can see how far apart they are. Here they differ
    // by 21 points and the check calls itself fairly sure; in the Windows-1251 case the gap is 29
    // and it says sure.
    s.outAmong("  letters: read as KOI8-R they fit Russian text 89%, as Windows-1251 68% (fairly sure)");
}

// The counterpart of koi8rEcholist with the same words in the other set: the two sets change
// places in the report, and the --from option of the advised command changes with them.
void cp1251Echolist(Scene& s) {
    arrange(s, cp1251(russianLines));
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("  - the echolist looks like Windows-1251, not code page 866: the run would write its bytes into the "
               "fields as they are; convert it first: " +
               listCommand(s, "--from Windows-1251 ", full(s, "echo.866"), full(s, "echo.lst")) +
               ", and name the new list in Echolist");
    s.outAmong("  letters: read as Windows-1251 they fit Russian text 89%, as KOI8-R 60% (sure)");
}

void naEcholist(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist backbone.na"});
    // Tag and description are parted by blanks, with no comma at all. The comment line is not
    // counted as an area line, so the form is reported for 2 of 2 lines.
    s.file("backbone.na", "; the backbone\r\nR50.BONE     Backbone of the region\r\nRU.LINUX     Penguins\r\n");
    verdict(s, "WARNING", "0 descriptions would be written; 2 things look wrong");
    s.outAmong("  - the echolist is in the .NA form (TAG Description): the run warns about each line and matches "
               "none; convert it first: " +
               listCommand(s, "", full(s, "backbone") + ".lst", full(s, "backbone.na")) +
               ", and name the new list in Echolist");
    s.outAmong("  text: plain ASCII");
    s.outAmong("  form: .NA (TAG Description), 2 of 2 area lines");
}

// Text in the right code page is 8-bit too, and must not set off the warnings of the three cases
// above: the report names the set and the verdict stays OK.
void cp866Echolist(Scene& s) {
    arrange(s, ",R50.BONE," + crimea + "\r\n");
    s.outAmong("  text: 8-bit, not UTF-8 (code page 866, as the run takes it)");
    verdict(s, "OK", "1 description would be written");
}

void headerCountDiffers(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    // Two faults at once, each with its own warning: the header promises 5 records where 2 are
    // whole, and 50 bytes of a further 190-byte record follow them. The preview still works from
    // the two whole records.
    config.areaCount = 5;
    config.trailing = std::string(50, 'T');
    s.fastecho(config);
    verdict(s, "WARNING", "1 description would be written; 2 things look wrong");
    s.outAmong("Problems: 2");
    s.outAmong("  - the last area record is cut short (50 of 190 bytes): the file may be cut short or damaged");
    s.outAmong("  - the header counts 5 area(s), the file holds 2 record(s): the file may be cut short or come from "
               "another version of the tosser; the run takes the records it finds");
    s.outAmong("  areas the header counts: 5");
    s.outAmong("  area records in the file: 2, from byte 4644");
    s.outAmong("  last record cut short: yes, 50 byte(s) behind the last whole record, which the run ignores");
}

void tablePastTheEnd(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    // The header claims a block of 100000 bytes to be skipped, while the block actually written
    // has length 0. The table would then begin at 4644 + 100000 = 104644 in a file that is still
    // 5024 bytes long.
    config.skipBytes = 100000;
    config.skipBlockLength = 0;
    s.fastecho(config);
    verdict(s, "WARNING", "0 descriptions would be written; 2 things look wrong");
    s.outAmong("  - the header puts the area table at byte 104644, past the end of the file (5024 bytes): the run "
               "finds no areas; the file may be cut short or damaged");
    s.outAmong("  area records in the file: 0, from byte 104644");
}

void warnedLines(Scene& s) {
    arrange(s, "; comment\r\nR50.BONE,Backbone\r\n\r\nHOLD\r\n,RU.LINUX,Penguins\r\n");
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("  - 2 echolist line(s) do not begin with a comma: the run warns about each and still reads them; "
               "begin each area line with \",\"");
    s.outAmong("  lines the run warns about: 2");
    s.outAmong("    Warning: [file echo.lst, line 2] - unknown shit");
    s.outAmong("    Warning: [file echo.lst, line 4] - unknown shit");
    s.outAmong("  R50.BONE: empty -> \"Backbone\" (fills an empty field)");
}

void forceAndUpcase(Scene& s) {
    // The lines name the areas in the reverse of their order in fastecho.cfg, and the preview has
    // to follow the list. With ForceDesc on, R50.BONE's empty text counts as a write even though
    // the field is empty already; since no description is lost by it, the verdict is OK, unlike
    // forceDescEmpties.
    arrange(s, ",RU.LINUX,penguins\r\n,R50.BONE,\r\n");
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "ForceDesc on", "UpcaseFirstDescChar yes"});
    verdict(s, "OK", "2 descriptions would be written");
    s.outAmong("  RU.LINUX: \"Linux\" -> \"Penguins\" (replaces the description)");
    s.outAmong("  R50.BONE: empty -> empty (already empty; counts as added)");
    s.outAmong("  descriptions to be written: 2");
    s.outAmong("  areas without a description after the run: 1 of 2");
}

void areasAndUnmatched(Scene& s) {
    // Two entries match nothing. The second is written in small letters and is expected back as
    // RU.ADSL, because tags are upper-cased before they are compared.
    arrange(s, ",R50.BONE,Backbone\r\n,R50.HUBS,Hubs\r\n,ru.adsl,Modems\r\n");
    s.args = {"--unmatched", "--areas"};
    verdict(s, "OK", "1 description would be written");
    s.outAmong("Areas of " + full(s, "fe\\fastecho.cfg") + ": 2");
    s.outAmong("  1 R50.BONE: empty");
    s.outAmong("  2 RU.LINUX: \"Linux\"");
    s.outAmong("  list entries that match no area: 2");
    s.outAmong("Echolist tags that match no area:");
    s.outAmong("  line 2: R50.HUBS");
    s.outAmong("  line 3: RU.ADSL");
}

void areasOfEveryKind(Scene& s) {
    // Behind a skip block and preceding records; a full 52-byte field with no zero byte, a
    // description of one blank (not empty), a part-record at the end; the file read-only.
    arrange(s, "");
    fecfg::Config config = twoAreas(s);
    config.skipBytes = 10;
    config.precedingRecordCount = 2;
    config.precedingRecordSize = 100;
    // The count matches the four whole records, so the 20-byte tail is the one fault in the
    // table's shape; the CRITICAL verdict comes from the read-only state set further down.
    config.areaCount = 4;
    config.areas.push_back({"SU.TALKS", 0x47, "", "General talk of the former USSR, in English as well!"});
    config.areas.push_back({"R50.SYSOP", 0x21, "", " "});
    config.trailing = std::string(20, 'T');
    s.fastecho(config);
    testenv::setWritable(s.host("fe\\fastecho.cfg"), false);
    s.args = {"--areas"};
    verdict(s, "CRITICAL", "the run would stop: unable to open file fe\\fastecho.cfg");
    s.outAmong("  - the last area record is cut short (20 of 190 bytes): the file may be cut short or damaged");
    s.outAmong("Areas of " + full(s, "fe\\fastecho.cfg") + ": 4");
    s.outAmong("  1 R50.BONE: empty");
    s.outAmong("  2 RU.LINUX: \"Linux\"");
    s.outAmong("  3 SU.TALKS: \"General talk of the former USSR, in English as well!\"");
    s.outAmong("  4 R50.SYSOP: \" \"");
}

void logFiles(Scene& s) {
    // One log is there to be appended to; the other's directory is missing.
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "LogFile logs\\velkor.log"});
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("Problems: 1");
    s.outAmong("  - the log file cannot be written: the run warns \"Unable to create file \"logs\\velkor.log\"\" and "
               "goes on without a log; check LogFile");
    s.outAmong("  LogFile: \"logs\\velkor.log\" (" + settingsFile(s) + ", line 3)");
    s.outAmong("Log file: " + full(s, "logs\\velkor.log"));
    s.outAmong("  there now: no, and its directory does not exist");
}

// The counterpart of logFiles: with a log that exists and can be appended to, the setup has no
// problem left and the verdict is OK.
void logFileThere(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "LogFile velkor.log"});
    s.file("velkor.log", "\r\n> 01 Feb 01 04:05:06 K.T. Velkor [W32] ver 0.3 started:\r\n");
    s.outAmong("  there now: yes, the run appends to it");
    verdict(s, "OK", "1 description would be written");
}

void logFileIsTheConfig(Scene& s) {
    // Compared as full paths, case-blind: the run would stop before it makes its log.
    arrange(s);
    // The same file under another spelling: a full path in capitals against the relative name in
    // small letters of FastechoCfg. Comparing the values as text would not find them equal.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "LogFile " + s.dos("FE\\FASTECHO.CFG")});
    verdict(s, "CRITICAL", "the run would stop at its settings: 1 error(s) were found in " + s.settingsPath());
    s.outAmong("Problems: 2");
    s.outAmong("  - " + settingsFile(s) + ", line 3: LogFile \"" + s.dos("FE\\FASTECHO.CFG") +
               "\" names the file of FastechoCfg, " + full(s, "fe\\fastecho.cfg") +
               ", which the log would be appended to; name a file of its own for the log");
    s.outAmong("  - the run stops after reading its settings with \"1 error(s) were found in " + s.settingsPath() +
               "\" and exit code 1");
}

void settingsNamed(Scene& s) {
    // A settings file named on the command line is read instead of the one beside the program.
    arrange(s);
    // The fastecho.cfg named here does not exist. The expected path is fe\missing.cfg below the
    // case directory and not below other, so a relative name is taken from the working directory
    // and not from where the settings file lies.
    s.file("other\\setup.cfg", "FastechoCfg fe\\missing.cfg\r\n");
    s.args = {s.dos("other\\setup.cfg")};
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("Settings file: " + full(s, "other\\setup.cfg"));
    s.outAmong("fastecho.cfg: " + full(s, "fe\\missing.cfg"));
}

void badArguments(Scene& s) {
    arrange(s);
    s.args = {"--frobnicate"};
    verdict(s, "UNKNOWN", "unknown option: --frobnicate");
    // The usage line names the checker of the same build: the part of the program's name behind
    // "velkor-" is joined to "velkor-check-".
    s.outAmong("usage: velkor-check-" + std::string(s.program().build->programName).substr(7) +
               " [--brief] [--areas] [--unmatched] [settings file]");
}

void twoSettingsFiles(Scene& s) {
    arrange(s);
    // Neither file exists. The complaint must be about the second argument, so the command line is
    // judged before any settings file is looked for.
    s.args = {"a.cfg", "b.cfg"};
    verdict(s, "UNKNOWN", "one settings file only; also given: b.cfg");
}

void help(Scene& s) {
    arrange(s);
    // The DOS form of the option. Help that was asked for is no verdict: the exit code is 0, and
    // the usage text is the same as the one a wrong option brings up.
    s.args = {"/?"};
    s.exitCode = 0;
    s.outAmong("usage: velkor-check-" + std::string(s.program().build->programName).substr(7) +
               " [--brief] [--areas] [--unmatched] [settings file]");
    s.outAmong("  --help, /?     show this text");
}

// --brief: the verdict line alone, with its exit code.
void briefWarning(Scene& s) {
    arrange(s, ",R50.BONE,Магистраль региона\r\n");
    s.args = {"--brief"};
    // verdict() would ask for the first line only. Here the code is set by hand and the line is
    // given with s.out, so that the report is the verdict line alone.
    s.exitCode = 1;
    s.out("VELKOR-CHECK WARNING - 1 description would be written; 1 thing looks wrong");
}

void briefCritical(Scene& s) {
    arrange(s);
    s.file("fe\\febusy.0", "");
    // --areas would add a listing; together with --brief it must add nothing, and the verdict line
    // is still all that is expected.
    s.args = {"--brief", "--areas"};
    s.exitCode = 2;
    s.out("VELKOR-CHECK CRITICAL - the run would stop: another copy of fastecho/feutil/velkor is working!");
}

void briefBadArguments(Scene& s) {
    arrange(s);
    s.args = {"--brief", "--frobnicate"};
    s.exitCode = 3;
    s.out("VELKOR-CHECK UNKNOWN - unknown option: --frobnicate");
}

// A report that cannot be written is no verdict: a batch file must not take it for OK.
void reportToFullDisk(Scene& s) {
    // The setup itself is in order and would give 0, so the 3 can come from nothing but the failed
    // output. No text is expected, as there is no place for it to arrive.
    arrange(s);
    s.outputToFullDisk = true;
    s.exitCode = 3;
}

void briefToFullDisk(Scene& s) {
    arrange(s);
    s.args = {"--brief"};
    s.outputToFullDisk = true;
    s.exitCode = 3;
}

// The flag's directory lies under a file: the run cannot make it, warns and works unlocked.
void flagDirectoryUnderFile(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    // fastecho.cfg itself serves as the file in the way: a directory sem cannot be made beneath
    // it. The run goes on without a flag, so this is a WARNING and the preview still counts its
    // one write.
    config.busyFlagDirectory = s.dos("fe\\fastecho.cfg\\sem");
    s.fastecho(config);
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("  - the busy flag's directory cannot be made (" + full(s, "fe\\fastecho.cfg") +
               " is a file, not a directory): the run warns \"unable to create busy flag " +
               s.dos("fe\\fastecho.cfg\\sem") + "\\febusy.0\" and works without a flag, so the tosser could "
               "start in the middle of it; mend the semaphore path in the tosser's setup");
    s.outAmong("  directory exists: no, and the run cannot make it: " + full(s, "fe\\fastecho.cfg") + " is a file");
}

void logFileIsTheEcholist(Scene& s) {
    arrange(s);
    // Written in capitals to show that the names are compared without regard to case. Unlike a log
    // that names fastecho.cfg, which stops the run at its settings, this one lets the run go on,
    // so it is a WARNING.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "LogFile ECHO.LST"});
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("  - LogFile and Echolist name the same file, " + full(s, "echo.lst") +
               ": the run reads its own log lines back as list lines, warns about them, and the list grows with "
               "every run; give the log a file of its own");
}

// Errors in the settings stop the run; the preview is what it would write once they are mended.
void previewOnceMended(Scene& s) {
    arrange(s);
    // An unusable value for a switch that does not affect which areas are written. The heading of
    // the preview differs from the usual one, which tells the reader that these writes will not
    // happen as things stand.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "UpcaseFirstDescChar sometimes"});
    verdict(s, "CRITICAL", "the run would stop at its settings: 1 error(s) were found in " + s.settingsPath());
    s.outAmong("Preview of the writes once the settings are mended (the run stops at them now):");
    s.outAmong("  R50.BONE: empty -> \"Backbone of the region\" (fills an empty field)");
}

// ForceDesc with lines that give no description: the run empties those fields.
void forceDescEmpties(Scene& s) {
    // RU.LINUX loses its "Linux" to an empty text, and that loss is what the warning is about. The
    // emptied field is counted as a written description, so the total is 2 with only one text
    // added.
    arrange(s, ",RU.LINUX,\r\n,R50.BONE,Backbone\r\n");
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "ForceDesc yes"});
    verdict(s, "WARNING", "2 descriptions would be written; 1 thing looks wrong");
    s.outAmong("  - ForceDesc is on and echolist lines give no description: the run would empty 1 description(s) now "
               "in fastecho.cfg; give those lines descriptions, or turn ForceDesc off");
    s.outAmong("  RU.LINUX: \"Linux\" -> empty (replaces the description)");
}

// Areas the scan never reaches: a name given twice, a name in small letters.
void unreachableAreas(Scene& s) {
    arrange(s, ",R50.BONE,Backbone\r\n,ru.adsl,Modems\r\n");
    fecfg::Config config = twoAreas(s);
    // Raised to 4 along with the two areas added below, so that no warning about the header's
    // count joins the two that are expected.
    config.areaCount = 4;
    config.areas.push_back({"R50.BONE", 0x12, "", ""});
    // The list has an entry for this area in the same small letters, but its tag becomes RU.ADSL
    // before the search and the name in the file stays as it is, so they do not meet. Of the two
    // entries only R50.BONE's is written, to the first area of that name.
    config.areas.push_back({"ru.adsl", 0x13, "", ""});
    s.fastecho(config);
    verdict(s, "WARNING", "1 description would be written; 2 things look wrong");
    s.outAmong("  - 1 area name(s) of fastecho.cfg are given twice (\"R50.BONE\", say): only the first area of a name "
               "gets its description; remove the second from the tosser's setup");
    s.outAmong("  - 1 area name(s) of fastecho.cfg hold small letters (\"ru.adsl\", say): the run upper-cases the "
               "echolist's tags, so no line can match them; write the names in capitals in the tosser's setup");
}

// A write that leaves the field as it stands still counts as added.
void alreadyThisDescription(Scene& s) {
    arrange(s, ",RU.LINUX,Linux\r\n");
    // ForceDesc is needed here: without it an area that has a description is passed over and there
    // would be no write to report.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "ForceDesc yes"});
    verdict(s, "OK", "1 description would be written");
    s.outAmong("  RU.LINUX: \"Linux\" -> \"Linux\" (already this description; counts as added)");
}

// A byte-order mark before the first line of the echolist: the run takes it as that line's tag.
void echolistByteOrderMark(Scene& s) {
    // The mark stands before the first comma and so fills the place in front of it; the tag
    // R50.BONE then slips out of its place. RU.LINUX matches but has a description already, which
    // leaves 0 writes. The hex escape ends at the comma, so this literal needs no split as the one
    // in byteOrderMark does.
    arrange(s, "\xEF\xBB\xBF,R50.BONE,Backbone of the region\r\n,RU.LINUX,Penguins\r\n");
    verdict(s, "WARNING", "0 descriptions would be written; 2 things look wrong");
    s.outAmong("Problems: 2");
    s.outAmong("  - the echolist begins with a UTF-8 byte-order mark: the run reads it as the tag of the first line, "
               "so the area of that line, R50.BONE, gets no description; convert it with velkor-list-" +
               std::string(s.program().build->programName + 7) + ", which drops the mark (iconv -f UTF-8 -t CP866 "
               "stops at it): " + listCommand(s, "", full(s, "echo.866"), full(s, "echo.lst")) +
               ", and name the new list in Echolist");
}

void utf16Settings(Scene& s) {
    arrange(s);
    // In UTF-16 an ASCII letter has a zero byte beside it, so no keyword stands in the file as a
    // run of plain letters. The reading yields three settings errors, and the check has to name
    // the encoding as their cause.
    s.file("Velkor.cfg", testenv::iconvert("FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\n", "UTF-8", "UTF-16"));
    verdict(s, "CRITICAL", "the run would stop at its settings: 3 error(s) were found in " + s.settingsPath());
    s.outAmong("  - " + settingsFile(s) + " is in UTF-16, two bytes to a letter: the run reads it byte by byte and "
               "finds none of its keywords; save it as plain text in code page 866");
}

// A Ctrl-Z ends the run's reading of its settings: the Echolist behind it is not read.
void ctrlZInSettings(Scene& s) {
    arrange(s);
    // The first line with its CR LF fills bytes 0 to 28, so the Ctrl-Z is at byte 29, counted from
    // zero. Behind it come a CR LF, the 17 characters of the Echolist line and another CR LF: 2 +
    // 17 + 2 = 21 bytes unread.
    s.file("Velkor.cfg", "FastechoCfg fe\\fastecho.cfg\r\n\x1A\r\nEcholist echo.lst\r\n");
    // The message ends in a blank because the name of the echolist is empty: the setting stands
    // behind the Ctrl-Z and is never seen. FastechoCfg was read, so the run gets past its reserve
    // copy.
    verdict(s, "CRITICAL", "the run would stop: unable to open file ");
    s.outAmong("  - " + settingsFile(s) + " has a Ctrl-Z (the DOS end-of-file mark) at byte 29, in line 2: the run "
               "reads no further, so the 21 byte(s) behind it are not read; delete the Ctrl-Z");
    s.outAmong("  Echolist: not set");
}

void otherHeaderRevision(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    // The layout of the file is the same as before; the number alone makes the check doubt what it
    // reads. The write is still previewed, since the run does not refuse the file.
    config.revision = 5;
    s.fastecho(config);
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("  - the header of " + full(s, "fe\\fastecho.cfg") + " gives revision 5, and the run knows the layout "
               "of revision 6 only: it reads the file as that layout, which may put the areas and descriptions in the "
               "wrong places; check the tosser's version, and keep fastecho.bak at hand");
    s.outAmong("  header revision: 5");
}

void emptyEcholist(Scene& s) {
    // A comment and a blank line are no faults in themselves, so the one problem is that there is
    // nothing to write.
    arrange(s, "; nothing yet\r\n\r\n");
    verdict(s, "WARNING", "0 descriptions would be written; 1 thing looks wrong");
    s.outAmong("  - the echolist holds no area lines: the run writes no description; check that Echolist names the "
               "list, and that the list is not empty");
}

void noEntryMatches(Scene& s) {
    // Single entries without an area are normal, as goodSetup shows with one of its three. The
    // warning is for a list in which no entry matches, since that points to the wrong list or the
    // wrong fastecho.cfg.
    arrange(s, ",R50.HUBS,Hubs\r\n,RU.ADSL,Modems\r\n");
    verdict(s, "WARNING", "0 descriptions would be written; 1 thing looks wrong");
    s.outAmong("  - none of the 2 entries of the echolist matches an area of fastecho.cfg: the run writes no "
               "description; check that Echolist and FastechoCfg belong together (--unmatched lists the tags)");
}

void swappedColumns(Scene& s) {
    // The area names stand where the descriptions belong. Finding names of fastecho.cfg in that
    // column is what lets the check say swapped, and it says so in place of the general line of
    // noEntryMatches: one problem is counted.
    arrange(s, ",Backbone of the region,R50.BONE\r\n,Penguins,RU.LINUX\r\n");
    verdict(s, "WARNING", "0 descriptions would be written; 1 thing looks wrong");
    s.outAmong("  - the echolist's columns look swapped: 2 line(s) give an area name of fastecho.cfg where the "
               "description goes, and no tag matches an area; write each line as ,TAG,Description");
}

// Started in another directory, the run takes relative names from there.
void relativeNames(Scene& s) {
    arrange(s);
    // The file is there to bring the directory work into being. The program and its Velkor.cfg
    // stay in the case directory, so the settings are still found; it is the relative names inside
    // them that now lead to work\fe and work\echo.lst, where nothing lies.
    s.file("work\\readme.txt", "");
    s.workingDirectory = "work";
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("  - FastechoCfg \"fe\\fastecho.cfg\" is a relative name: from the working directory " +
               full(s, "work") + " it is " + full(s, "work\\fe\\fastecho.cfg") + ", from the program's directory " +
               full(s, "fe\\fastecho.cfg") + "; the run takes it from the directory it is started in, so give the "
               "full path, or start the run in its own directory");
    s.outAmong("  - Echolist \"echo.lst\" is a relative name: from the working directory " + full(s, "work") +
               " it is " + full(s, "work\\echo.lst") + ", from the program's directory " + full(s, "echo.lst") +
               "; the run takes it from the directory it is started in, so give the full path, or start the run in "
               "its own directory");
}

void echolistIsDirectory(Scene& s) {
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist lists"});
    // Creates the directory lists, with a usable list inside it. The check must not look into it
    // but report the directory, and the run gets there only after making its reserve copy.
    s.file("lists\\echo.lst", ",R50.BONE,Backbone\r\n");
    verdict(s, "CRITICAL", "the run would stop: unable to open file lists");
    s.outAmong("  - " + full(s, "lists") + " is a directory, not a file: the run stops with \"unable to open file "
               "lists\" after it has made its reserve copy; name the list file itself in Echolist");
    s.outAmong("  can be read: no, it is a directory, not a file");
}

// A settings file named on the command line: the run itself reads only its own.
void settingsGivenElsewhere(Scene& s) {
    arrange(s);
    // The same settings as those beside the program, so the values are right and the preview is as
    // usual. What is left to warn of is that the run will not read this file at all.
    s.file("other\\setup.cfg", "FastechoCfg fe\\fastecho.cfg\r\nEcholist echo.lst\r\n");
    s.args = {s.dos("other\\setup.cfg")};
    verdict(s, "WARNING", "1 description would be written; 1 thing looks wrong");
    s.outAmong("  - the settings file was given on the command line, but the run itself reads only " + settingsFile(s) +
               ", the Velkor.cfg beside it: what is checked here is not what the run takes; copy " +
               full(s, "other\\setup.cfg") + " there for the run to use it");
    s.outAmong("  given on the command line: the run itself reads " + settingsFile(s));
}

// A case function is played only through its row here or in hostCases; a new one needs both the
// function and the row. These cases are meant for all programs, the Windows one included, so
// anything that depends on the host's drive map or its failing reads belongs in the other table.
const e2e::Case cases[] = {
    {"CheckGoodSetup", goodSetup},
    {"CheckStoppedRunMarker", stoppedRunMarker},
    {"CheckStoppedRunLeftovers", stoppedRunLeftovers},
    {"CheckEcholistIsFastechoCfg", echolistIsFastechoCfg},
    {"CheckEmptyFlagDirectory", emptyFlagDirectory},
    {"CheckLogOnMissingDrive", logOnMissingDrive},
    {"CheckOneBareLf", oneBareLf},
    {"CheckOneLetterOption", oneLetterOption},
    {"CheckOneByteTail", oneByteTail},
    {"CheckMissingSettings", missingSettings},
    {"CheckSettingsIsDirectory", settingsIsDirectory},
    {"CheckLfLineEnds", lfLineEnds},
    {"CheckByteOrderMark", byteOrderMark},
    {"CheckQuotedPath", quotedPath},
    {"CheckMissingConfig", missingConfig},
    {"CheckConfigIsDirectory", configIsDirectory},
    {"CheckReadOnlyConfig", readOnlyConfig, true},
    {"CheckReadOnlyBackup", readOnlyBackup},
    {"CheckConfigShorterThanHeader", configShorterThanHeader},
    {"CheckBadSwitch", badSwitch},
    {"CheckIncludes", includes},
    {"CheckStaleFlag", staleFlag},
    {"CheckStaleFlagAtNine", staleFlagAtNine},
    {"CheckUtf8Echolist", utf8Echolist},
    {"CheckCp866Echolist", cp866Echolist},
    {"CheckKoi8rEcholist", koi8rEcholist},
    {"CheckCp1251Echolist", cp1251Echolist},
    {"CheckNaEcholist", naEcholist},
    {"CheckHeaderCountDiffers", headerCountDiffers},
    {"CheckTablePastTheEnd", tablePastTheEnd},
    {"CheckWarnedLines", warnedLines},
    {"CheckForceAndUpcase", forceAndUpcase},
    {"CheckAreasAndUnmatched", areasAndUnmatched},
    {"CheckAreasOfEveryKind", areasOfEveryKind},
    {"CheckLogFileNotWritable", logFiles},
    {"CheckLogFileThere", logFileThere},
    {"CheckLogFileIsTheConfig", logFileIsTheConfig},
    {"CheckSettingsNamed", settingsNamed},
    {"CheckBadArguments", badArguments},
    {"CheckTwoSettingsFiles", twoSettingsFiles},
    {"CheckHelp", help},
    {"CheckBriefWarning", briefWarning},
    {"CheckBriefCritical", briefCritical},
    {"CheckBriefBadArguments", briefBadArguments},
    {"CheckReportToFullDisk", reportToFullDisk},
    {"CheckBriefToFullDisk", briefToFullDisk},
    {"CheckFlagDirectoryUnderFile", flagDirectoryUnderFile},
    {"CheckLogFileIsTheEcholist", logFileIsTheEcholist},
    {"CheckPreviewOnceMended", previewOnceMended},
    {"CheckForceDescEmpties", forceDescEmpties},
    {"CheckUnreachableAreas", unreachableAreas},
    {"CheckAlreadyThisDescription", alreadyThisDescription},
    {"CheckEcholistByteOrderMark", echolistByteOrderMark},
    {"CheckUtf16Settings", utf16Settings},
    {"CheckCtrlZInSettings", ctrlZInSettings},
    {"CheckOtherHeaderRevision", otherHeaderRevision},
    {"CheckEmptyEcholist", emptyEcholist},
    {"CheckNoEntryMatches", noEntryMatches},
    {"CheckSwappedColumns", swappedColumns},
    {"CheckRelativeNames", relativeNames},
    {"CheckEcholistIsDirectory", echolistIsDirectory},
    {"CheckSettingsGivenElsewhere", settingsGivenElsewhere},
};

// The fixture adds nothing of its own. It gives its name to one test body, which is instantiated
// twice: here with the cases for all programs and further down with those for the host programs.
class Check : public e2e::CaseRun {};
TEST_P(Check, SaysWhatTheRunWouldDoAndWritesNothing) { playAndCheck(); }
INSTANTIATE_TEST_SUITE_P(Programs, Check, e2e::everyProgram(cases), e2e::caseTestName);

void mappedDrive(Scene& s) {
    // The host programs' drive map applies to the check as to the run: a tosser's setup on a
    // drive C: kept for a DOS emulator.
    arrange(s, ",R50.BONE,Backbone\r\n");
    // Drive C: stands for the directory c of the case. The settings name files in capitals while
    // they are created in small letters, so the lookup through the map has to be case-blind as
    // well.
    s.environment("VELKOR_DRIVES", "C=" + s.host("c"));
    s.settings({"FastechoCfg C:\\FE\\FASTECHO.CFG", "Echolist C:\\ECHO.LST"});
    fecfg::Config config = twoAreas(s);
    // This directory is not created. That is no problem, in contrast to flagDirectoryUnderFile:
    // the run is able to make it, and the verdict stays OK.
    config.busyFlagDirectory = "C:\\FE\\SEM";
    s.fastecho(config, "c\\fe\\fastecho.cfg");
    s.file("c\\echo.lst", ",R50.BONE,Backbone\r\n");
    s.outAmong("fastecho.cfg: C:\\FE\\FASTECHO.CFG");
    s.outAmong("  exists: yes, a file of 5024 bytes");
    s.outAmong("  reserve copy: " + s.fullPathForm("C:\\FE\\fastecho.bak") + ", not there yet");
    s.outAmong("Busy flag: " + s.fullPathForm("C:\\FE\\SEM\\febusy.0"));
    s.outAmong("  directory exists: no, the run makes it");
    s.outAmong("  R50.BONE: empty -> \"Backbone\" (fills an empty field)");
    verdict(s, "OK", "1 description would be written");
}

// Reads failed on purpose by the stand-ins (VELKOR_HOST_FAIL): the check reads with the run's
// own code, so it meets the failure where the run would, and says that the run would stop.
void areaTableReadFails(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    // With 201 records the table ends at 4644 + 201 * 190 = 42834 bytes. The 148 that come with
    // the first read end at byte 32764, so a second read is needed, and that is the one made to
    // fail. A table that fitted into the first read would never meet the failure.
    config.areaCount = 201;
    for (int i = 2; i < 201; ++i) config.areas.push_back({"AREA." + std::to_string(i), 0, "", ""});
    s.fastecho(config);
    // The header's read is the first of fastecho.cfg and brings the first 148 records along.
    s.environment("VELKOR_HOST_FAIL", "read:2:failure:fastecho.cfg");
    // The records already read do not save the run: a table that cannot be read to its end is
    // treated as a file that cannot be opened. The report still gives the number it got.
    verdict(s, "CRITICAL", "the run would stop: unable to open file fe\\fastecho.cfg");
    s.outAmong("Problems: 1");
    s.outAmong("  - a read of the area table of " + full(s, "fe\\fastecho.cfg") +
               " fails (error 31): the run stops with \"unable to open file fe\\fastecho.cfg\" after it has made "
               "its reserve copy");
    s.outAmong("  area records in the file: 148, from byte 4644");
    s.outAmong("  a read failed after record 148 (error 31)");
}

// The header's read fails: the run could not copy the file and stops at the reserve copy.
void configHeaderReadFails(Scene& s) {
    arrange(s);
    s.environment("VELKOR_HOST_FAIL", "read:1:failure:fastecho.cfg");
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("Problems: 1");
    s.outAmong("  - " + full(s, "fe\\fastecho.cfg") +
               " cannot be read (error 31): the run stops with \"unable to make reserve copy\"");
}

void echolistReadFails(Scene& s) {
    arrange(s);
    // The list is there and can be found; reading it is what fails. One problem is expected, so
    // the failure must not also be reported as a list that holds no area lines.
    s.environment("VELKOR_HOST_FAIL", "read:1+:failure:echo.lst");
    verdict(s, "CRITICAL", "the run would stop: unable to open file echo.lst");
    s.outAmong("Problems: 1");
    s.outAmong("  - a read of the echolist fails (error 31): the run stops with \"unable to open file echo.lst\"");
    s.outAmong("Echolist: " + full(s, "echo.lst"));
}

// A drive that VELKOR_DRIVES does not map: the run cannot make the flag's directory on it.
void flagOnUnmappedDrive(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    config.busyFlagDirectory = "Q:\\FE\\SEM";
    s.fastecho(config);
    // The run works on without its flag, so a drive that is missing here gives a WARNING; in
    // malformedDriveMap the missing drive holds fastecho.cfg itself and the verdict is CRITICAL.
    verdict(s, "WARNING", "1 description would be written; 2 things look wrong");
    s.outAmong("  - the busy flag's directory cannot be made (drive Q: is not there): the run warns \"unable to "
               "create busy flag Q:\\FE\\SEM\\febusy.0\" and works without a flag, so the tosser could start in "
               "the middle of it; mend the semaphore path in the tosser's setup");
    s.outAmong("  - drive Q: is not there: VELKOR_DRIVES, which maps drive letters to host directories, is not set, "
               "so only Z:, the host root, is there; set it, for the run as well, as VELKOR_DRIVES=\"Q=<host "
               "directory>\"");
    s.outAmong("  directory exists: no, and the run cannot make it: drive Q: is not there");
}

// VELKOR_DRIVES set, but not so that it gives the drive the setup names: shown as it is set.
// fastecho.cfg on a drive of an entry that is not in the map's form.
void malformedDriveMap(Scene& s) {
    arrange(s);
    // A colon stands where the map needs an equals sign. The file is really there under c\fe, so
    // the entry's form is the one thing that keeps the run from it. The value is kept in a
    // variable because the report has to show it unchanged.
    const std::string map = "C:" + s.host("c");
    s.environment("VELKOR_DRIVES", map);
    s.settings({"FastechoCfg C:\\FE\\FASTECHO.CFG", "Echolist echo.lst"});
    s.fastecho(twoAreas(s), "c\\fe\\fastecho.cfg");
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("Problems: 2");
    s.outAmong("  - " + s.fullPathForm("C:\\FE\\FASTECHO.CFG") +
               " does not exist: the run stops with \"unable to make reserve copy\"; check FastechoCfg");
    s.outAmong("  - drive C: is not there: VELKOR_DRIVES is set as \"" + map +
               "\", which is not in its form (entries of a letter, \"=\" and a host directory, separated by \";\", "
               "with no blanks); mend it so that it maps C:");
}

// The echolist and the log on a drive the map lacks: the drive is told of once.
void driveMapLacksTheLetter(Scene& s) {
    arrange(s);
    // The closing semicolon is part of the value and must come back in the message, but it does
    // not make the map malformed: the complaint is that D: is lacking, with advice to add it.
    const std::string map = "C=" + s.host("c") + ";";
    s.environment("VELKOR_DRIVES", map);
    // Makes the directory c exist, so that the entry for C: is in order and gives no problem of
    // its own.
    s.file("c\\readme.txt", "");
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist D:\\ECHO.LST", "LogFile D:\\VELKOR.LOG"});
    verdict(s, "CRITICAL", "the run would stop: unable to open file D:\\ECHO.LST");
    // Log, drive and echolist make three. Both names are on D:, and a second line about the drive
    // would bring the count to four.
    s.outAmong("Problems: 3");
    s.outAmong("  - the log file cannot be written: the run warns \"Unable to create file \"D:\\VELKOR.LOG\"\" and "
               "goes on without a log; check LogFile");
    s.outAmong("  - drive D: is not there: VELKOR_DRIVES is set as \"" + map +
               "\", which does not map D:; add D=<host directory> to it");
    s.outAmong("  - the echolist cannot be opened: the run stops with \"unable to open file D:\\ECHO.LST\" after it "
               "has made its reserve copy");
}

// An INCLUDE on a drive that the map gives a directory that is not there.
void mappedDriveGone(Scene& s) {
    arrange(s);
    // A small letter and a closing slash, both allowed in the map. The report repeats the value as
    // it is set, but speaks of drive C: in capitals and gives the directory without the slash.
    const std::string map = "c=" + s.host("gone") + "/";
    s.environment("VELKOR_DRIVES", map);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "INCLUDE C:\\LOCAL.CFG"});
    verdict(s, "CRITICAL", "the run would stop at its settings: 1 error(s) were found in " + s.settingsPath());
    // The INCLUDE that cannot be read, the drive behind it, and the stop at the settings.
    s.outAmong("Problems: 3");
    s.outAmong("  - " + settingsFile(s) + ", line 3: INCLUDE \"C:\\LOCAL.CFG\" cannot be read (missing, or not a "
               "file): it names " + s.fullPathForm("C:\\LOCAL.CFG") + ", from the working directory " +
               s.fullPathForm(s.dos()));
    s.outAmong("  - drive C: is not there: VELKOR_DRIVES is set as \"" + map + "\", which maps it to " +
               s.host("gone") + ", and that is not a directory; make it, or mend the setting");
}

// Past the build's list capacity (velkor-dpmi's 16380) the run ends in run-time error 214, and
// so the check says; the builds that keep more do their work.
constexpr int pastDpmiCapacity = 16381;

void capacityVerdict(Scene& s, const std::string& what, const std::string& after) {
    const e2e::BuildFacts& build = *s.program().build;
    // Builds that can hold 16381 items leave here and keep the OK verdict their case has already
    // asked for. For a smaller build verdict is called a second time, with CRITICAL, so a case
    // must call its own verdict before this function.
    if (build.listCapacity >= pastDpmiCapacity) return;
    verdict(s, "CRITICAL", "the run would end in run-time error 214");
    // what says which list overflowed and after how far the run had got by then. It is empty where
    // the settings overflow, because at that point no reserve copy has been made.
    s.outAmong("  - " + std::string(build.programName) + " keeps at most " + std::to_string(build.listCapacity) +
               " items in a list, and " + what + ": the run ends in run-time error 214 (exit code 214)" + after +
               "; run velkor-w32 or velkor-os2, which keep more");
}

void tooManyAreas(Scene& s) {
    arrange(s);
    fecfg::Config config = twoAreas(s);
    config.areaCount = pastDpmiCapacity;
    // Two areas are there already and the loop adds numbers 2 to 16380, so the table holds 16381
    // records, one more than velkor-dpmi can keep.
    for (int i = 2; i < pastDpmiCapacity; ++i) config.areas.push_back({"AREA." + std::to_string(i), 0, "", ""});
    s.fastecho(config);
    verdict(s, "OK", "1 description would be written");
    capacityVerdict(s, "fastecho.cfg holds more area records than that", " after it has made its reserve copy");
    s.outAmong("  area records in the file: 16381, from byte 4644");
}

void tooManySettingsValues(Scene& s) {
    arrange(s);
    std::vector<std::string> lines{"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst"};
    // Each repeated line counts as a value of its own although it says the same thing. With the
    // two lines above them there are 16383 values. "no" is the default, so the preview in the
    // larger builds is that of the plain setup.
    for (int i = 0; i < pastDpmiCapacity; ++i) lines.push_back("ForceDesc no");
    s.settings(lines);
    verdict(s, "OK", "1 description would be written");
    capacityVerdict(s, "the settings give more values than that", "");
}

void tooManyListEntries(Scene& s) {
    std::string list;
    for (int i = 0; i < pastDpmiCapacity; ++i) list += ",R50.BONE,Backbone " + std::to_string(i) + "\r\n";
    arrange(s, list);
    // All the lines are for one area, and ForceDesc lets each replace the one before. That makes
    // the expected total the number of lines, 16381, and not 1.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst", "ForceDesc yes"});
    verdict(s, "OK", std::to_string(pastDpmiCapacity) + " descriptions would be written");
    capacityVerdict(s, "the echolist gives more entries than that", " after it has made its reserve copy");
}

// A settings file named on the command line, on a drive that is not there.
void settingsOnMissingDrive(Scene& s) {
    arrange(s);
    // The settings beside the program are in order but are not used as a fallback: with a name on
    // the command line the check looks at that file alone and goes on with defaults when it is not
    // there.
    s.args = {"Q:\\VELKOR.CFG"};
    verdict(s, "CRITICAL", "the run would stop: unable to make reserve copy");
    s.outAmong("  - " + s.fullPathForm("Q:\\VELKOR.CFG") +
               " does not exist: the run goes on with every setting at its default and stops at \"unable to make "
               "reserve copy\"; write Velkor.cfg beside the program");
    s.outAmong("  - drive Q: is not there: VELKOR_DRIVES, which maps drive letters to host directories, is not set, "
               "so only Z:, the host root, is there; set it, for the run as well, as VELKOR_DRIVES=\"Q=<host "
               "directory>\"");
}

// Cases for the host programs alone. Most depend on what the Windows program does not have, the
// drive map and the reads failed on purpose.
const e2e::Case hostCases[] = {
    {"CheckMappedDrive", mappedDrive},
    {"CheckAreaTableReadFails", areaTableReadFails},
    {"CheckConfigHeaderReadFails", configHeaderReadFails},
    {"CheckEcholistReadFails", echolistReadFails},
    {"CheckFlagOnUnmappedDrive", flagOnUnmappedDrive},
    {"CheckMalformedDriveMap", malformedDriveMap},
    {"CheckDriveMapLacksTheLetter", driveMapLacksTheLetter},
    {"CheckMappedDriveGone", mappedDriveGone},
    {"CheckSettingsOnMissingDrive", settingsOnMissingDrive},
    {"CheckTooManyAreas", tooManyAreas},
    {"CheckTooManySettingsValues", tooManySettingsValues},
    {"CheckTooManyListEntries", tooManyListEntries},
};
// A second instantiation of Check needs its own prefix, here HostPrograms, so that the names of
// its tests stay distinct from those of the first.
INSTANTIATE_TEST_SUITE_P(HostPrograms, Check, e2e::hostPrograms(hostCases), e2e::caseTestName);

// velkor-check-w32.exe and velkor-list-w32.exe are made as velkor-w32.exe is: 32-bit console
// programs importing KERNEL32.dll alone (the command line and the console code page come from it too).
class CompanionProgramFile : public testing::TestWithParam<const char*> {};

TEST_P(CompanionProgramFile, IsAConsoleProgramImportingOnlyKernel32) {
    // Takes the last entry of the program list for the Windows build; a program added behind it
    // would send this test to the wrong file.
    const e2e::Program& exe = e2e::programs().back();
    // The companion is looked for in the directory of the main program. If the path has no slash,
    // rfind gives npos and the + 1 wraps to 0, so the directory part is empty; that also keeps an
    // empty path from throwing before it is tested on the next line.
    const std::string file = exe.file.substr(0, exe.file.rfind('/') + 1) + GetParam();
    if (exe.file.empty() || !testenv::isFile(file)) GTEST_SKIP() << "not built: '" << file << "'";
    const std::string objdump = testenv::findOnPath("i686-w64-mingw32-objdump");
    if (objdump.empty()) GTEST_SKIP() << "i686-w64-mingw32-objdump is not installed";
    const testenv::Result dumped = testenv::run({{objdump, "-p", file}, "", {}, std::chrono::seconds(60)});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    std::vector<std::string> dlls;
    // objdump prints one such line for each imported library. "DLL Name: " is 10 characters long,
    // so the name runs from at + 10 to the line's end: for KERNEL32.dll the newline is at at + 22,
    // which leaves 12 characters.
    for (size_t at = dumped.out.find("DLL Name: "); at != std::string::npos; at = dumped.out.find("DLL Name: ", at + 1))
        dlls.push_back(dumped.out.substr(at + 10, dumped.out.find('\n', at) - at - 10));
    // The whole list is compared, so a further library fails the test even when KERNEL32.dll is
    // there too.
    EXPECT_EQ(dlls, std::vector<std::string>{"KERNEL32.dll"});
    // The closing bracket is part of the search, so the 64-bit mark "(PE32+)" does not pass for
    // it.
    EXPECT_NE(dumped.out.find("(PE32)"), std::string::npos);
    EXPECT_NE(dumped.out.find("(Windows CUI)"), std::string::npos);
    EXPECT_NE(dumped.out.find("GetCommandLineA"), std::string::npos);
    EXPECT_NE(dumped.out.find("GetConsoleOutputCP"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Companions, CompanionProgramFile, testing::Values("velkor-check-w32.exe", "velkor-list-w32.exe"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // Characters 7 to 11 of the name are "check" for one program and
                             // "list-" for the other. A test name may hold letters, digits and
                             // underscores only, so the file name itself cannot serve.
                             return std::string(param.param).substr(7, 5) == "check" ? "Check" : "List";
                         });

// An echolist that is a named pipe, outside the case directory (which is read whole): the
// check opens it once, as the run would, and says that the run would stop at it.
class CheckPipeEcholist : public testing::TestWithParam<size_t> {};

TEST_P(CheckPipeEcholist, SaysTheRunStopsAtIt) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;
    // Two directories: dir is the case's own, which the harness reads before and after the check,
    // and lists holds the pipe. Reading a pipe with no writer would not come to an end.
    testenv::TempDir dir, lists;
    const std::string pipe = lists / "echo.lst";
    // The pipe has to exist before the scene is played, since the settings name it and the check
    // is to find something that can be opened but has no size.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    Scene s(program, dir);
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist " + testenv::dosPath(pipe)});
    verdict(s, "CRITICAL", "the run would stop: unable to open file " + testenv::dosPath(pipe));
    s.outAmong("Problems: 1");
    s.outAmong("  - the echolist has no size the system can tell (a pipe, say), so the run cannot read it as it "
               "stood: the run stops with \"unable to open file " + testenv::dosPath(pipe) + "\"");
    s.outAmong("Echolist: " + s.fullPathForm(testenv::dosPath(pipe)));
    s.outAmong("  size: the system cannot tell");
    // Opening a pipe for reading waits until some process opens it for writing. This object is
    // therefore created right before the check starts and lives until the test ends, past
    // runAndCheck.
    const e2e::PipeReleaser releaser(pipe);
    s.runAndCheck();
}

// The parameter is an index into e2e::programs() and not the program itself, so the test body
// looks the program up and skips it when it cannot be run here.
INSTANTIATE_TEST_SUITE_P(Programs, CheckPipeEcholist, testing::Range<size_t>(0, e2e::programs().size()),
                         e2e::programLabel);

// An echolist of 2 GiB or more, sparse and outside the case directory (which is read whole): the
// run stops at it, and the check gives its size.
class CheckHugeEcholist : public testing::TestWithParam<size_t> {};

TEST_P(CheckHugeEcholist, GivesItsSize) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << program.label << ": " << why;
    testenv::TempDir dir, lists;
    const std::string huge = lists / "echo.lst";
    // Written before truncate, which needs an existing file. The start is a valid line, so the
    // size alone is what the check can object to.
    testenv::writeFile(huge, ",R50.BONE,Backbone\r\n");
    // 2147483655 is 2^31 + 7, just past 2147483647, the largest value of a signed 32-bit number.
    // Growing a file this way leaves a hole, so it takes next to no room on a file system that
    // supports sparse files.
    ASSERT_EQ(::truncate(huge.c_str(), 2147483655LL), 0);
    Scene s(program, dir);
    arrange(s);
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist " + testenv::dosPath(huge)});
    verdict(s, "CRITICAL", "the run would stop: unable to open file " + testenv::dosPath(huge));
    s.outAmong("  - the echolist is too large for this build: the run stops with \"unable to open file " +
               testenv::dosPath(huge) + "\"");
    s.outAmong("Echolist: " + s.fullPathForm(testenv::dosPath(huge)));
    s.outAmong("  size: 2147483655 bytes, 2 GiB or more");
    s.runAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Programs, CheckHugeEcholist, testing::Range<size_t>(0, e2e::programs().size()),
                         e2e::programLabel);

// On the host, code page 866 text is shown as UTF-8 when the locale says UTF-8.
class CheckConsole : public testing::TestWithParam<size_t> {};

TEST_P(CheckConsole, ShowsCodePage866AsUtf8ForAUtf8Locale) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << why;
    // One locale with UTF-8 and one with another character set. The second must get the bytes of
    // code page 866 unchanged: the check does not convert to KOI8-R.
    for (const char* locale : {"C.UTF-8", "ru_RU.KOI8-R"}) {
        testenv::TempDir dir;
        Scene s(program, dir);
        arrange(s, ",R50.BONE," + crimea + "\r\n");
        // Replaces the LC_ALL=C that arrange has set, so it has to come after that call. The scene
        // and its directory are new for each locale, and nothing carries over from the first.
        s.environment("LC_ALL", locale);
        // No verdict is asked for here, so the WARNING code from arrange has to be replaced by
        // hand; text in code page 866 is in order and gives 0.
        s.exitCode = 0;
        const std::string shown = std::string(locale) == "C.UTF-8" ? "Разговоры в Крыму и о нем" : crimea;
        s.outAmong("  R50.BONE: empty -> \"" + shown + "\" (fills an empty field)");
        s.runAndCheck();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CheckConsole, testing::ValuesIn(e2e::hostProgramIndexes()), e2e::programLabel);

// The preview against the run: for each setup the check's list of tags and its count are what
// the run then writes, and each field holds the text the preview showed for it last.
struct CheckSetup {
    const char* name;
    // Without the flag's directory, which is known only when the test has its temporary directory;
    // CheckPreview fills it in on a copy.
    fecfg::Config config;
    std::string echolist;
    // Lines added behind the two that CheckPreview writes for fastecho.cfg and the echolist; an
    // empty list means that both switches keep their defaults.
    std::vector<std::string> moreSettings;
};

std::vector<CheckSetup> setups() {
    std::vector<CheckSetup> list;
    fecfg::Config standard;
    // A skip block and three preceding records push the area table away from the end of the
    // header, so both programs have to work out its place from the header's fields.
    standard.skipBytes = 100;
    standard.precedingRecordCount = 3;
    standard.precedingRecordSize = 200;
    // Described and empty areas are mixed, and ru.adsl is in small letters, which no tag can match
    // after upper-casing. The order differs from that of the list below, which shows whether the
    // writes follow the list.
    standard.areas = {
        {"CRIMEA.TALK", 0x27, "", ""},     {"R50.BONE", 0x11, "", ""},
        {"RU.LINUX", 0x33, "", "Linux"},   {"ru.adsl", 0x00, "", ""},
        {"SU.TALKS", 0x47, "", "Talks"},   {"R50.SYSOP", 0x5F, "", ""},
        {"RU.BASIC", 0x02, "", ""},
    };
    standard.trailing = std::string(50, 'T');
    // Holds the forms a line can take: comments with and without blanks before them, a word in
    // front of the first comma, no leading comma, doubled commas, a further field behind the
    // description, a tag given twice and one that names no area. The check and the run must read
    // each of them alike.
    const std::string mixed = "; Region 50\r\n,CRIMEA.TALK," + crimea + ",more\r\nHOLD,R50.BONE,Backbone\r\n" +
                              "down,,RU.BASIC,,Basic of every kind and dialect, and programming in general too\r\n" +
                              ",ru.adsl,Modems\r\nR50.SYSOP,Sysops\r\n,RU.LINUX,Penguins\r\n,R50.BONE,Again\r\n" +
                              "   ; note\r\n,NO.SUCH,Nothing\r\n";
    list.push_back({"Standard", standard, mixed, {}});
    list.push_back({"ForceDesc", standard, mixed, {"ForceDesc yes"}});
    // The added line gives SU.TALKS an empty text. With ForceDesc on, its "Talks" is emptied, so
    // this setup also compares a write shown as "empty" with a field that is empty afterwards.
    list.push_back({"Upcase", standard, mixed + ",SU.TALKS,\r\n", {"ForceDesc on", "UpcaseFirstDescChar on"}});

    // Generated: a list larger than the scan's batches and the buffers, every fourth area
    // described already, tags given twice, lines of every form.
    fecfg::Config large;
    large.skipBytes = 17;
    std::string echolist;
    for (int i = 0; i < 6000; ++i) {
        const std::string tag = "AREA." + std::to_string(i);
        // Areas 0, 4, 8 and so on have a text already. Without ForceDesc they must be left alone;
        // with it they are overwritten, so the two large setups differ in what is written though
        // they share their files.
        large.areas.push_back({tag, 0x01, "", i % 4 == 0 ? "Kept " + std::to_string(i) : ""});
    }
    for (int i = 0; i < 9000; ++i) {
        // 7919 shares no factor with 7000, so the first 7000 lines name each number from 0 to 6999
        // once, in scattered order (0, 919, 1838, ...), and the last 2000 lines repeat the first
        // 2000. Numbers from 6000 on have no area. The largest product, 8999 * 7919, still fits
        // into a 32-bit int.
        const int area = (i * 7919) % 7000;  // some past the last area
        const std::string prefix = i % 11 == 0 ? "HOLD" : i % 13 == 0 ? "Down" : "";
        echolist += prefix + (i % 17 == 0 ? "" : ",") + "area." + std::to_string(area) + ",Text " + std::to_string(i) +
                    (i % 5 == 0 ? std::string(60, 'x') : "") + "\r\n";
        if (i % 97 == 0) echolist += "; comment " + std::to_string(i) + "\r\n\r\n";
    }
    list.push_back({"Large", large, echolist, {}});
    list.push_back({"LargeForceDesc", large, echolist, {"ForceDesc on", "UpcaseFirstDescChar on"}});
    return list;
}

struct Preview {
    // In the order shown, with repeats: a tag written twice stands here twice, as it does in the
    // run's own output.
    std::vector<std::string> tags;
    std::map<std::string, std::string> lastText;  // tag: the text shown for it last
    // Stays at -1 when the report has no complete preview, which keeps that apart from a preview
    // of 0 writes.
    long count = -1;
};

// Takes the check's report apart line by line: the heading opens the preview, the line with the
// total closes it, and whatever stands between is one write. Lines outside are passed over. If the
// closing line is missing, count stays -1.
Preview readPreview(const std::string& out) {
    Preview preview;
    bool inside = false;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find("\r\n", at);
        const std::string line = out.substr(at, end - at);
        // Without a further CR LF the rest of the text is the last line, and at goes to the end to
        // finish the loop; end + 2 would wrap round on npos.
        at = end == std::string::npos ? out.size() : end + 2;
        // Compared as a whole, so the heading used when the settings have errors does not open a
        // preview: those writes would not take place.
        if (line == "Preview of the writes, in the run's order:") {
            inside = true;
        } else if (inside && line.starts_with("  descriptions to be written: ")) {
            // 30 is the length of "  descriptions to be written: ", with its two leading blanks
            // and the one at its end; the number follows directly.
            preview.count = std::stol(line.substr(30));
            inside = false;
        } else if (inside) {
            const size_t colon = line.find(": ");
            // Skips the two blanks of the indent. In "  R50.BONE: empty -> ..." the colon is at
            // 10, so the tag is the 8 characters from position 2.
            const std::string tag = line.substr(2, colon - 2);
            preview.tags.push_back(tag);
            const size_t arrow = line.find(" -> ");
            // The new text lies between the first arrow and the last " (", which opens the remark.
            // Searching for the bracket from the end keeps a bracket inside a description. An old
            // description with an arrow in it would split the line too early, so the setups have
            // none.
            std::string text = line.substr(arrow + 4, line.rfind(" (") - arrow - 4);
            // A missing text is shown as the bare word empty and a real one in quotes, so a
            // description that reads "empty" is still told apart. A later line for the same tag
            // overwrites the earlier one, because the last write is what the field holds in the
            // end.
            preview.lastText[tag] = text == "empty" ? "" : text.substr(1, text.size() - 2);
        }
    }
    return preview;
}

class CheckPreview : public testing::TestWithParam<size_t> {};

TEST_P(CheckPreview, ListsWhatTheRunThenWrites) {
    const e2e::Program& program = e2e::programs().at(GetParam());
    const std::string why = e2e::whyUnavailable(program);
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string name = program.build->programName;
    const std::string checker = "velkor-check-" + name.substr(7);
    // The directory of the built program, closing slash included; the checker of the same build is
    // taken from there.
    const std::string bin = program.file.substr(0, program.file.rfind('/') + 1);
    for (const CheckSetup& setup : setups()) {
        SCOPED_TRACE(setup.name);
        testenv::TempDir dir;
        // Both programs go into a fresh directory beside one Velkor.cfg, so they read the same
        // settings and the run changes nothing that the next setup uses.
        testenv::copyFile(program.file, dir / name);
        testenv::copyFile(bin + checker, dir / checker);
        std::string settings = "FastechoCfg fastecho.cfg\r\nEcholist echo.lst\r\n";
        for (const std::string& line : setup.moreSettings) settings += line + "\r\n";
        testenv::writeFile(dir / "Velkor.cfg", settings);
        fecfg::Config config = setup.config;
        // Set on the copy and before build(), so that the busy flag is made in the temporary
        // directory and goes with it.
        config.busyFlagDirectory = testenv::dosPath(dir.path());
        testenv::writeFile(dir / "fastecho.cfg", config.build());
        testenv::writeFile(dir / "echo.lst", setup.echolist);

        // The check goes first: the run changes fastecho.cfg, and a preview made afterwards would
        // describe the changed file. LC_ALL=C keeps the texts in code page 866, which is how they
        // are compared with the record bytes further down.
        const testenv::Result checked = testenv::run({{dir / checker}, dir.path(), {{"LC_ALL", "C"}}});
        const Preview preview = readPreview(checked.out);
        // Stops here when no preview was found; the comparisons below would otherwise fail with
        // less to go by. The start of the report is shown, cut at 2000 characters because the
        // large setups print thousands of lines.
        ASSERT_GE(preview.count, 0) << checked.out.substr(0, 2000);
        EXPECT_EQ(preview.count, static_cast<long>(preview.tags.size()));

        const testenv::Result ran = testenv::run({{dir / name}, dir.path(), {}, std::chrono::seconds(120)});
        ASSERT_EQ(ran.exitCode, 0) << ran.out.substr(0, 2000);
        std::vector<std::string> written;
        long added = -1;
        size_t at = 0;
        while (at < ran.out.size()) {
            const size_t end = ran.out.find("\r\n", at);
            const std::string line = ran.out.substr(at, end - at);
            at = end == std::string::npos ? ran.out.size() : end + 2;
            // The run announces a write with "  > " and the tag, so the tag begins at position 4.
            if (line.starts_with("  > ")) written.push_back(line.substr(4));
            // 31 is the length of the text searched for, closing blank included; stol reads the
            // number behind it. If the line is missing, added stays at -1 and cannot equal the
            // count of the preview.
            if (line.starts_with("  description(s) were added to ")) added = std::stol(line.substr(31));
        }
        EXPECT_FALSE(written.empty());  // each setup has something to write
        // Compares order and repeats as well as the names, so a preview that lists the right areas
        // in another order fails.
        EXPECT_EQ(preview.tags, written);
        EXPECT_EQ(preview.count, added);

        const std::vector<fecfg::RecordView> records = fecfg::readRecords(testenv::readFile(dir / "fastecho.cfg"));
        size_t compared = 0;
        for (const fecfg::RecordView& record : records) {
            const auto shown = preview.lastText.find(record.name);
            // Areas the preview does not mention are passed over here; the comparison of the two
            // tag lists above has already shown that the run announced no write to them.
            if (shown == preview.lastText.end()) continue;
            EXPECT_EQ(shown->second, record.description) << record.name;
            ++compared;
        }
        // Each tag of the preview must have been met in exactly one record. Without this, a tag
        // that names no area in the file would slip through the loop uncompared.
        EXPECT_EQ(compared, preview.lastText.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CheckPreview, testing::ValuesIn(e2e::hostProgramIndexes()), e2e::programLabel);

}  // namespace
