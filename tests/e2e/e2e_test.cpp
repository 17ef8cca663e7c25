// The runs of every program as a user makes them, over one table of cases: each case arranges
// its directory and states the console bytes, the exit code and the files it expects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using e2e::Scene;
using testenv::cp866;

// Descriptions from the Region 50 backbone echolist, in code page 866 as the echolist has them.
const std::string crimea = cp866("Разговоры в Крыму и о нем");
const std::string bone = cp866("Официальная конфеpенция эхобекбона R50");
const std::string adsl = cp866("Всё про ADSL-модемы");
const std::string hubs = cp866("Технические вопросы эхохождения в R50");
// Code page 866 has one byte for a letter, so the number of letters here is the number of bytes in
// the field. normalRun expects this text to be cut to 51 bytes, one less than the 52 of the field.
const std::string basic = cp866("Обсуждения любых диалектов языка Basic и программирования вообще");  // 64
const std::string suTalks = cp866("разговоры на любые темы");
// A stored text may fill all 52 bytes without a closing zero. It stands in the fixture as an old
// description, so a run has to see the field as taken, and forceDescOn has to replace it by a
// shorter text.
const std::string fullField = "General talk of the former USSR, in English as well!";  // 52, no zero left

// Record index of each area in the standard fixture.
enum : size_t { crimeaTalk, r50Bone, ruLinux, ruAdsl, suTalksArea, r50Sysop, ruBasic };

// A table behind a skip block and preceding records, a part-record at the end, codes and
// texts at 82 set, two areas with descriptions and one whose stored name is lower case.
fecfg::Config standardConfig(const Scene& s) {
    fecfg::Config config;
    // 100 skipped bytes and 3 records of 200 stand ahead of the area table, 700 bytes in all. A
    // run that left either out of its reckoning would write the descriptions at the wrong place,
    // and the comparison with the expected image would show it.
    config.skipBytes = 100;
    config.precedingRecordCount = 3;
    config.precedingRecordSize = 200;
    config.busyFlagDirectory = s.dos("fe");
    // The order must stay that of the enum above, since withDescriptions finds an area by its
    // index. RU.LINUX and SU.TALKS are the two that a run without ForceDesc leaves alone. An
    // echolist entry R50.Bone matches R50.BONE, but an entry ru.adsl does not match the ru.adsl
    // stored here: the stored name is not raised to upper case for the comparison.
    config.areas = {
        {"CRIMEA.TALK", 0x27, "Z:\\FE\\MSG\\CRIMEA", ""},
        {"R50.BONE", 0x11, "Z:\\FE\\MSG\\R50BONE", ""},
        {"RU.LINUX", 0x33, "Z:\\FE\\MSG\\RULINUX", "Linux"},
        {"ru.adsl", 0x00, "Z:\\FE\\MSG\\RUADSL", ""},
        {"SU.TALKS", 0x47, "Z:\\FE\\MSG\\SUTALKS", fullField},
        {"R50.SYSOP", 0x5F, "Z:\\FE\\MSG\\R50SYSOP", ""},
        {"RU.BASIC", 0x02, "Z:\\FE\\MSG\\RUBASIC", ""},
    };
    config.trailing = std::string(50, 'T');
    return config;
}

// Takes the config by value, so the caller's own one still describes the file before the run. The
// expected file is built from the result, which means that every byte outside the listed
// descriptions must come out of the run unchanged. An index outside the table throws from at() and
// does not pass unseen.
fecfg::Config withDescriptions(fecfg::Config config, const std::vector<std::pair<size_t, std::string>>& changes) {
    for (const auto& [index, text] : changes) config.areas.at(index).description = text;
    return config;
}

// The extra lines go after the usual ones. FastechoCfg is a full name here, so the cases that use
// these settings expect the full name of fastecho.bak in the log. The remark after that name also
// checks that a comment behind a value is cut off.
std::vector<std::string> standardSettings(const Scene& s, std::vector<std::string> more = {}) {
    std::vector<std::string> lines = {
        "; Velkor settings of the test",
        "FastechoCfg  " + s.dos("fe\\fastecho.cfg") + "   ; the tosser's file",
        "LogFile      velkor.log",
        "Echolist     echo.lst",
    };
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The ending follows every line, the last one too, and an empty list gives an empty text.
// normalRun passes a bare "\n" and the other callers "\r\n", so both kinds of echolist are read.
std::string lines(const std::vector<std::string>& list, const std::string& end) {
    std::string text;
    for (const std::string& line : list) text += line + end;
    return text;
}

// The usual arrangement: settings with a log, the standard fastecho.cfg, an echolist.
std::string arrangeStandard(Scene& s, const std::string& echolist, std::vector<std::string> moreSettings = {}) {
    s.settings(standardSettings(s, std::move(moreSettings)));
    s.file("echo.lst", echolist);
    s.logTo("velkor.log", "velkor.log");
    // The image returned is fastecho.cfg as it is before the run, which is what expectReserveCopy
    // needs. The cases where no new reserve copy may appear drop it.
    return s.fastecho(standardConfig(s));
}

void normalRun(Scene& s) {
    const fecfg::Config config = standardConfig(s);
    s.settings(standardSettings(s));
    s.file("echo.lst", lines({
                                 ";Version: 07.05.26 0128",
                                 ";",
                                 ",CRIMEA.TALK," + crimea + ",Stas Mishchenkov,2:460/58,",
                                 "",
                                 ",R50.Bone," + bone + ",R50EC,2:50/1,",
                                 ",Ru.Linux,Linux in Russian,Someone,2:5020/1,",
                                 ",ru.adsl," + adsl + ",Eugene Palenock,2:5020/2065.468,",
                                 "Hold,R50.Sysop,Region 2:50 official Sysop echo,R50C,2:50/0,",
                                 "R50.HUBS," + hubs + ",R50BM,2:5020/1042,",
                                 ",Ru.Basic," + basic + ",Sergey Dorozhkin,2:5020/806,",
                                 ",CRIMEA.TALK,Second text for the same area,,",
                                 "   ; " + cp866("комментарий"),
                             },
                             "\n"));
    // An earlier run's log, ending in Ctrl-Z as DOS editors leave it: continued, the Ctrl-Z cut.
    s.file("velkor.log", "old line\r\n\x1a");
    s.logTo("velkor.log", "velkor.log", "old line\r\n");
    const std::string image = s.fastecho(config);

    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logWarning("[file echo.lst, line 9] - unknown shit");
    s.log('i', "  > CRIMEA.TALK");
    s.log('i', "  > R50.BONE");
    s.log('i', "  > R50.SYSOP");
    s.log('i', "  > RU.BASIC");
    s.logEnd(4);
    // The text for RU.BASIC has 64 bytes and 51 of them are kept, so the field of 52 still ends in
    // a zero.
    s.expectFile("fe\\fastecho.cfg", withDescriptions(config, {
                                                                  {crimeaTalk, crimea},
                                                                  {r50Bone, bone},
                                                                  {r50Sysop, "Region 2:50 official Sysop echo"},
                                                                  {ruBasic, basic.substr(0, 51)},
                                                              })
                                         .build());
    s.expectReserveCopy(image);
}

void noLogFile(Scene& s) {
    s.args.clear();
    s.settings({"FastechoCfg fe\\fastecho.cfg", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    const fecfg::Config config = standardConfig(s);
    const std::string image = s.fastecho(config);

    // The name of the reserve copy takes its directory from FastechoCfg just as the setting spells
    // it: fe\fastecho.cfg gives fe\fastecho.bak, and no full path is made of it.
    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", withDescriptions(config, {{r50Bone, bone}}).build());
    s.expectReserveCopy(image);
}

void startedElsewhere(Scene& s) {
    s.file("work\\readme.txt", "the working directory\r\n");
    s.workingDirectory = "work";
    // All three names are given in full because the run starts in work, where a relative
    // fe\fastecho.cfg or echo.lst would not be found.
    s.settings({"FastechoCfg " + s.dos("fe\\fastecho.cfg"), "LogFile " + s.dos("velkor.log"),
                "Echolist " + s.dos("echo.lst")});
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    s.logTo(s.dos("velkor.log"), "velkor.log");
    const fecfg::Config config = standardConfig(s);
    const std::string image = s.fastecho(config);

    s.logStart(s.dos("fe\\fastecho.bak"));
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", withDescriptions(config, {{r50Bone, bone}}).build());
    s.expectReserveCopy(image);
}

void noSettingsFile(Scene& s) {
    // Both files are there, but with no settings nothing names them, and the run must not go
    // looking for them. The reserve copy's name in the log has no directory for the same reason.
    s.fastecho(standardConfig(s));
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    // Every setting at its default: no log, and an empty FastechoCfg cannot be copied.
    s.logStart("fastecho.bak");
    s.logFatal("unable to make reserve copy");
}

void configMissing(Scene& s) {
    s.settings({"FastechoCfg " + s.dos("fe\\missing.cfg"), "LogFile velkor.log", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    // Another file makes the directory fe exist, so the copy fails for want of fastecho.cfg itself
    // and not of its directory.
    s.file("fe\\other.cfg", "not the tosser's file");
    s.logTo("velkor.log", "velkor.log");
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logFatal("unable to make reserve copy");
}

void configNamedLikeReserveCopy(Scene& s) {
    // The same name in another case: copying would truncate the only copy of the file.
    s.settings({"FastechoCfg " + s.dos("fe\\Fastecho.BAK"), "LogFile velkor.log", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    s.fastecho(standardConfig(s), "fe\\fastecho.bak");
    s.logTo("velkor.log", "velkor.log");
    // The name of the reserve copy is formed in lower case, whatever the case of the name in
    // FastechoCfg. The two names therefore differ as texts here, and a plain comparison of them
    // would miss that they mean one file.
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logFatal("unable to make reserve copy");
}

void headerTooShort(Scene& s) {
    s.settings(standardSettings(s));
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    s.logTo("velkor.log", "velkor.log");
    fecfg::Config config = standardConfig(s);
    // With nothing skipped, no preceding records, no areas and no trailing bytes the header
    // promises nothing beyond itself. The one byte cut from it below is then the only reason for
    // the run to refuse the file.
    config.skipBytes = 0;
    config.precedingRecordCount = 0;
    config.areas.clear();
    config.trailing.clear();
    const std::string image = config.build().substr(0, fecfg::headerSize - 1);
    s.file("fe\\fastecho.cfg", image);
    testenv::setModificationTime(s.host("fe\\fastecho.cfg"), e2e::fixtureTime());

    // The run stops before it holds the flag: no reserve copy is made of this file.
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logFatal("unable to open file " + s.dos("fe\\fastecho.cfg"));
}

void configReadOnly(Scene& s) {
    arrangeStandard(s, ",R50.BONE," + bone + "\r\n");
    // Set after arrangeStandard has written the file. The config has to be opened for writing
    // before the reserve copy is made: otherwise the run would replace the older fastecho.bak and
    // only then find that it can change nothing.
    testenv::setWritable(s.host("fe\\fastecho.cfg"), false);
    s.file("fe\\fastecho.bak", "a reserve copy from an earlier day");

    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logFatal("unable to open file " + s.dos("fe\\fastecho.cfg"));
    s.expectReadOnly("fe\\fastecho.cfg", true);
    s.expectReadOnly("fe\\fastecho.bak", false);  // kept as it was, as is the config
}

void busyFlagPresent(Scene& s) {
    arrangeStandard(s, ",R50.BONE," + bone + "\r\n");
    // The flag lies in fe because standardConfig names that as the busy flag directory. It is
    // empty: that the file exists is enough to stop the run, whatever it holds.
    s.file("fe\\febusy.0", "");
    s.file("fe\\fastecho.bak", "a reserve copy from an earlier day");

    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logFatal("another copy of fastecho/feutil/velkor is working!");
    // fastecho.cfg may be half-written by the program that holds the flag: the backup, the
    // flag and the config all stay as they were.
}

void echolistMissing(Scene& s) {
    s.settings({"FastechoCfg " + s.dos("fe\\fastecho.cfg"), "LogFile velkor.log", "Echolist lists\\echo.lst"});
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(standardConfig(s));

    // The echolist is opened after the flag is made and the reserve copy is done, so this failure
    // still leaves a new fastecho.bak. The error path has to remove the flag, or the next run
    // would take it for another program at work.
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logFatal("unable to open file lists\\echo.lst");
    s.expectReserveCopy(image);  // and no febusy.0 left behind
}

void unknownKeyword(Scene& s) {
    s.settings({"; Velkor settings", "", "FastechoCfg fe\\fastecho.cfg", "Colour blue", "LogFile velkor.log"});
    s.fastecho(standardConfig(s));
    s.outBanner();
    s.outWarning("[" + s.settingsPath() + ", line 4]: unknown keyword \"COLOUR\"");
    s.outStop("1 error(s) were found in " + s.settingsPath());
    s.exitCode = 1;
}

void threeSettingsErrors(Scene& s) {
    // The number of errors is not the number of warnings. Colour and echo.list are warned of and
    // counted, and ForceDesc maybe is counted without a warning, as in badSwitches: that makes 3.
    // The missing include file gives a warning but does not add to the count, and the line
    // beginning with // gives neither.
    s.settings({"LogFile velkor.log", "Colour blue", "INCLUDE missing.cfg", "// nothing here", "ForceDesc maybe",
                "echo.list x"});
    s.outBanner();
    s.outWarning("[" + s.settingsPath() + ", line 2]: unknown keyword \"COLOUR\"");
    s.outWarning("Include config-file (missing.cfg) not found");
    s.outWarning("[" + s.settingsPath() + ", line 6]: unknown keyword \"ECHO.LIST\"");
    s.outStop("3 error(s) were found in " + s.settingsPath());
    s.exitCode = 1;
}

void badSwitches(Scene& s) {
    s.settings({"FastechoCfg fe\\fastecho.cfg", "ForceDesc maybe", "UpcaseFirstDescChar 2", "LogFile velkor.log"});
    s.outBanner();
    // A switch value that is not understood adds to the count but prints no line of its own, so
    // the total is all that tells of the two errors here.
    s.outStop("2 error(s) were found in " + s.settingsPath());
    s.exitCode = 1;
}

void cyclicInclude(Scene& s) {
    // The settings file includes itself. This has to be noticed before the file is opened again,
    // or the reading would go on without end. Unlike a missing include file, a cyclic one counts
    // as an error and stops the run.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "INCLUDE velkor.cfg"});
    s.outBanner();
    s.outWarning("Cyclic included config-file " + s.fullPathForm(s.dos("velkor.cfg")));
    s.outStop("1 error(s) were found in " + s.settingsPath());
    s.exitCode = 1;
}

void flagDirectoryMade(Scene& s) {
    s.settings(standardSettings(s));
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    s.logTo("velkor.log", "velkor.log");
    fecfg::Config config = standardConfig(s);
    // None of the three levels exists, so each has to be made before the flag can be. They stay
    // after the run, and only the flag is removed, which is why every level is expected by itself
    // below.
    config.busyFlagDirectory = s.dos("flags\\fe\\busy");
    const std::string image = s.fastecho(config);

    s.logStart(s.dos("fe\\fastecho.bak"));
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", withDescriptions(config, {{r50Bone, bone}}).build());
    s.expectReserveCopy(image);
    s.expectDirectory("flags");
    s.expectDirectory("flags\\fe");
    s.expectDirectory("flags\\fe\\busy");  // and no febusy.0 in it
}

void flagHeldDuringScan(Scene& s) {
    // The echolist is the flag itself: it opens only if the run made the flag before the scan.
    s.settings({"FastechoCfg " + s.dos("fe\\fastecho.cfg"), "LogFile velkor.log", "Echolist fe\\febusy.0"});
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(standardConfig(s));

    s.logStart(s.dos("fe\\fastecho.bak"));
    // The flag holds no echolist entries, so the scan ends with nothing written and fastecho.cfg
    // stays as it was.
    s.logEnd(0);
    s.expectReserveCopy(image);
}

// Shared by the ForceDesc cases. Without the switch RU.LINUX and SU.TALKS keep their old texts,
// the first CRIMEA.TALK fills its empty field and the second finds it taken. R50.BONE has no
// description in the list but still counts as written, which gives 2. With the switch all five
// lines are written in turn, and the later CRIMEA.TALK wins.
const std::string forceEcholist = lines(
    {
        ",RU.LINUX,Linux for everyone,,",
        ",SU.TALKS," + suTalks + ",Cheslav Osanadze,2:6078/80,",
        ",CRIMEA.TALK," + crimea,
        ",CRIMEA.TALK,Crimea once more",
        ",R50.BONE",
    },
    "\r\n");

void forceDescOff(Scene& s) {
    const std::string image = arrangeStandard(s, forceEcholist, {"ForceDesc Off"});
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.log('i', "  > CRIMEA.TALK");
    s.log('i', "  > R50.BONE");
    s.logEnd(2);
    // R50.BONE takes the empty description: 52 zero bytes, as the field already was.
    s.expectFile("fe\\fastecho.cfg", withDescriptions(standardConfig(s), {{crimeaTalk, crimea}}).build());
    s.expectReserveCopy(image);
}

// An earlier run was stopped during its writes: its marker stands, fastecho.cfg is half
// updated, and fastecho.bak holds the config from before it. That backup is kept, the run does
// its work, and its end removes the marker; the sysop can still undo the stopped run.
void earlierRunDidNotFinish(Scene& s) {
    // The image returned is dropped on purpose: fastecho.cfg as this run finds it must not become
    // the reserve copy.
    arrangeStandard(s, forceEcholist, {"ForceDesc Off"});
    s.file("fe\\fastecho.$wr", "");
    // Any text unlike the config image will do: if the run made its usual copy, this one would be
    // gone and the comparison would fail.
    s.file("fe\\fastecho.bak", "fastecho.cfg from before the stopped run");
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logWarning("an earlier run did not finish: fastecho.bak is kept from before it");
    s.log('i', "  > CRIMEA.TALK");
    s.log('i', "  > R50.BONE");
    s.logEnd(2);
    s.expectFile("fe\\fastecho.cfg", withDescriptions(standardConfig(s), {{crimeaTalk, crimea}}).build());
    s.expectGone("fe\\fastecho.$wr");
}

void forceDescOn(Scene& s) {
    const std::string image = arrangeStandard(s, forceEcholist, {"ForceDesc yes"});
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.log('i', "  > RU.LINUX");
    s.log('i', "  > SU.TALKS");
    s.log('i', "  > CRIMEA.TALK");
    s.log('i', "  > CRIMEA.TALK");
    s.log('i', "  > R50.BONE");
    s.logEnd(5);
    // The new text of SU.TALKS has 23 bytes where the old one filled all 52. The other 29 have to
    // be set to zero, or the end of the old text would show behind the new one.
    s.expectFile("fe\\fastecho.cfg", withDescriptions(standardConfig(s), {
                                                                             {ruLinux, "Linux for everyone"},
                                                                             {suTalksArea, suTalks},
                                                                             {crimeaTalk, "Crimea once more"},
                                                                         })
                                         .build());
    s.expectReserveCopy(image);
}

void upcaseFirstDescChar(Scene& s) {
    // Only the first character is raised, and a leading blank is that character: it is kept, and
    // the word behind it stays in lower case. The Russian text begins with a letter of the second
    // lower-case block of code page 866, 0xE0, whose capital is 0x90. The distance there is 0x50
    // and not the 0x20 of the first block and of the Latin letters.
    const std::string image = arrangeStandard(s,
                                              lines(
                                                  {
                                                      ",R50.BONE,official echo of the backbone",
                                                      ",CRIMEA.TALK," + cp866("разговоры в Крыму"),
                                                      ",RU.BASIC, basic with a blank first",
                                                      ",R50.SYSOP,a",
                                                  },
                                                  "\r\n"),
                                              {"UpcaseFirstDescChar on"});
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.log('i', "  > R50.BONE");
    s.log('i', "  > CRIMEA.TALK");
    s.log('i', "  > RU.BASIC");
    s.log('i', "  > R50.SYSOP");
    s.logEnd(4);
    s.expectFile("fe\\fastecho.cfg", withDescriptions(standardConfig(s), {
                                                                             {r50Bone, "Official echo of the backbone"},
                                                                             {crimeaTalk, cp866("Разговоры в Крыму")},
                                                                             {ruBasic, " basic with a blank first"},
                                                                             {r50Sysop, "A"},  // one letter
                                                                         })
                                         .build());
    s.expectReserveCopy(image);
}

void noMatch(Scene& s) {
    // The entry ru.adsl equals the stored name letter for letter and still finds nothing, because
    // only the name from the echolist is raised to upper case. R50.HUBS has its leading comma
    // here, so it is a proper entry for an area that the config lacks, and no warning is due. The
    // reserve copy is made even though no field changes.
    const std::string image = arrangeStandard(s, lines(
                                                     {
                                                         ",ru.adsl," + adsl,
                                                         ",R50.HUBS," + hubs,
                                                         "; " + cp866("ничего из этого нет"),
                                                     },
                                                     "\r\n"));
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.logEnd(0);
    s.expectReserveCopy(image);  // fastecho.cfg unchanged, no febusy.0
}

void largeReserveCopy(Scene& s) {
    // Larger than the biggest copy block of every build: the reserve copy is made in blocks.
    fecfg::Config config = standardConfig(s);
    // This also moves the area table beyond 300000 bytes, so the position of the field written no
    // longer fits in 16 bits.
    config.skipBytes = 300000;
    s.settings(standardSettings(s));
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    s.logTo("velkor.log", "velkor.log");
    const std::string image = s.fastecho(config);
    // Guards the case itself: if the fixture ever shrank to 256 KiB or less, the copy might be
    // done in one block and the case would pass without testing anything.
    ASSERT_GT(image.size(), 262144u);
    s.logStart(s.dos("fe\\fastecho.bak"));
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", withDescriptions(config, {{r50Bone, bone}}).build());
    s.expectReserveCopy(image);
}

void logCannotBeCreated(Scene& s) {
    // The directory nodir is not made for the log, unlike a missing directory for the busy flag.
    // Failing to open the log is no reason to stop: the run warns, goes on with the console alone
    // and still ends normally.
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile nodir\\velkor.log", "Echolist echo.lst"});
    s.file("echo.lst", ",R50.BONE," + bone + "\r\n");
    const fecfg::Config config = standardConfig(s);
    const std::string image = s.fastecho(config);

    s.outBanner();
    s.out("  opening log-file: nodir\\velkor.log");
    s.outWarning("Unable to create file \"nodir\\velkor.log\"");
    s.log('%', "  making reserve copy of fastecho.cfg - fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    s.expectFile("fe\\fastecho.cfg", withDescriptions(config, {{r50Bone, bone}}).build());
    s.expectReserveCopy(image);
}

void longEcholistName(Scene& s) {
    // A 90-character echolist path; a build with a shorter name limit opens the file that the
    // cut name gives, which here exists too.
    const std::string dir = s.dos("lists") + "\\";
    // The fixed parts have 26 and 4 characters, so the x's fill up what is missing to 90: a
    // directory of 40 characters gets 20 of them. The directory may have 60 at most, since the
    // subtraction is unsigned and would wrap round to a huge length.
    const std::string full = dir + "region50-backbone-echolist" + std::string(90 - dir.size() - 30, 'x') + ".lst";
    const size_t limit = s.program().build->longestFileName;
    ASSERT_EQ(full.size(), 90u);
    ASSERT_GT(limit, dir.size()) << "the cut must fall in the file name";
    s.file("lists\\" + full.substr(dir.size()), ",R50.BONE,the whole name\r\n");
    if (limit < full.size()) {
        // The name that is left after the cut, without the directory. With a directory of 40
        // characters and a limit of 80 it would be the first 40 characters of the file name, and
        // the ending .lst would be lost. Its text differs from that of the whole name, so the
        // description written tells which of the two files was opened.
        s.file("lists\\" + full.substr(dir.size(), limit - dir.size()), ",R50.BONE,the cut name\r\n");
    }
    s.settings({"FastechoCfg fe\\fastecho.cfg", "LogFile velkor.log", "Echolist " + full});
    s.logTo("velkor.log", "velkor.log");
    const fecfg::Config config = standardConfig(s);
    const std::string image = s.fastecho(config);

    s.logStart("fe\\fastecho.bak");
    s.log('i', "  > R50.BONE");
    s.logEnd(1);
    const std::string written = limit < full.size() ? "the cut name" : "the whole name";
    s.expectFile("fe\\fastecho.cfg", withDescriptions(config, {{r50Bone, written}}).build());
    s.expectReserveCopy(image);
}

using e2e::Case;

// The names go into the names of the tests, where gtest wants them unique and made of letters,
// digits and underscores.
const Case cases[] = {
    {"NormalRun", normalRun},
    {"NoLogFileNoArguments", noLogFile},
    {"StartedFromAnotherDirectory", startedElsewhere},
    {"NoSettingsFile", noSettingsFile},
    {"ReserveCopyOfMissingConfig", configMissing},
    {"ConfigNamedLikeReserveCopy", configNamedLikeReserveCopy},
    {"HeaderTooShort", headerTooShort},
    {"ConfigReadOnly", configReadOnly, true},
    {"BusyFlagPresent", busyFlagPresent},
    {"EcholistMissing", echolistMissing},
    {"UnknownKeyword", unknownKeyword},
    {"ThreeSettingsErrors", threeSettingsErrors},
    {"BadSwitchValues", badSwitches},
    {"CyclicInclude", cyclicInclude},
    {"FlagDirectoryMade", flagDirectoryMade},
    {"FlagHeldDuringScan", flagHeldDuringScan},
    {"ForceDescOff", forceDescOff},
    {"ForceDescOn", forceDescOn},
    {"EarlierRunDidNotFinish", earlierRunDidNotFinish},
    {"UpcaseFirstDescChar", upcaseFirstDescChar},
    {"NoMatch", noMatch},
    {"LargeReserveCopy", largeReserveCopy},
    {"LogCannotBeCreated", logCannotBeCreated},
    {"LongEcholistName", longEcholistName},
};

// Adds nothing to CaseRun and exists to give these cases a suite name of their own.
class Runs : public e2e::CaseRun {};

TEST_P(Runs, Transcript) { playAndCheck(); }

// The cases are run with every program, so what a case expects must hold for each build. Where
// builds differ, the case asks s.program().build, as longEcholistName does for the name limit.
INSTANTIATE_TEST_SUITE_P(Programs, Runs, e2e::everyProgram(cases), e2e::caseTestName);

}  // namespace
