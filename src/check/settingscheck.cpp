// velkor-check's settings section: the run's keyword table read by the run's SettingsReader,
// each value with the file and line it came from, each error the run would stop on, and the
// raw bytes of every settings file read. No platform code.
#include "check/check.h"
#include "files/files.h"
#include "platform/variants.h"
#include "settings/programsettings.h"
#include "settings/settingsreader.h"
#include "text/text.h"

namespace check {
namespace {

constexpr int32_t keywordCount = sizeof settingsKeywords / sizeof settingsKeywords[0];
// Keywords are numbered from 1 in this section, as settingsKeywords[keyword - 1] shows: 1 to 3
// take a name, and from 4 on they are switches. Reordering the table changes what the numbers
// below mean.
constexpr int32_t firstSwitch = 4;

// An index outside filesSeen, such as the -1 callers start from, leaves the name out and still
// gives ", line N". The line number must not be negative, since the cast to unsigned would print
// it as a huge one.
Line& place(Line& line, const SettingsReader& reader, int32_t fileIndex, int32_t lineNumber) {
    if (fileIndex >= 0 && fileIndex < reader.filesSeen().count())
        line.text(heapTextValue(reader.filesSeen().at(fileIndex)));
    return line.add(", line ").number(static_cast<uint64_t>(lineNumber));
}

// The two texts of an error change roles with its kind. For an unknown keyword, text is the
// keyword and value what was given to it; for an INCLUDE that cannot be read, text is the name;
// for a repeated INCLUDE, value is the name as quoted and text the file it leads to.
void errorProblem(const SettingsReader& reader, const SettingsError& error, Problems& problems) {
    Line line;
    place(line, reader, error.fileIndex, error.lineNumber).add(": ");
    const ShortText text = heapTextValue(error.text);
    const ShortText value = heapTextValue(error.value);
    switch (error.kind) {
        case SettingsError::unknownKeyword:
            line.add("unknown keyword ").quoted(text);
            if (!value.empty()) line.add(" (value ").quoted(value).add(")");
            line.add("; the keywords are FastechoCfg, LogFile, Echolist, ForceDesc and UpcaseFirstDescChar");
            break;
        case SettingsError::includeNotFound:
            line.add("INCLUDE ").quoted(text).add(" cannot be read (missing, or not a file): it names ")
                .text(fullPath(text)).add(", from the working directory ").text(fullPath(ShortText()));
            // Added before driveProblem is called, so that whatever it finds about the drive
            // follows the INCLUDE it explains. The case returns instead of breaking, because the
            // add behind the switch would enter the same line twice.
            problems.add(line);
            driveProblem(fullPath(text), problems);
            return;
        default:
            line.add("INCLUDE ").quoted(value).add(" names ").text(text)
                .add(", which was read or tried already (a cycle or a repeat)");
            break;
    }
    problems.add(line);
}

// LF-only line ends and a byte-order mark, in one settings file.
void checkSettingsBytes(const ShortText& path, bool topLevel, Problems& problems) {
    const ByteFacts facts = readByteFacts(path, platform::openAction | platform::thisBuild().textReadMode);
    // A file that does not open is passed over here: checkSettings and errorProblem have their own
    // words for a missing file.
    if (!facts.opened) return;
    if (topLevel) {
        Line line;
        line.add("  size: ").number(facts.size).add(" bytes; line ends: ");
        describeLineEnds(facts, line);
        say(line);
    }
    // The checks from here on do not exclude one another, so one file can give several problems.
    if (facts.lfOnly > 0) {
        Line line;
        line.text(path).add(" has ").number(facts.lfOnly).add(" line end(s) of a bare LF: the run ends lines at CR "
                                                             "only and reads what stands between as one line; save "
                                                             "it with CR LF line ends");
        problems.add(line);
    }
    if (facts.utf16()) {
        Line line;
        line.text(path).add(" is in UTF-16, two bytes to a letter: the run reads it byte by byte and finds none of "
                            "its keywords; save it as plain text in code page 866");
        problems.add(line);
    }
    // A Ctrl-Z with nothing behind it loses no settings and is not reported. The offset counts
    // from 0: in a file of 100 bytes with the mark at byte 59, 100 - 59 - 1 = 40 bytes go unread.
    if (facts.ctrlZ && facts.textAfterCtrlZ > 0) {
        Line line;
        line.text(path).add(" has a Ctrl-Z (the DOS end-of-file mark) at byte ").number(facts.ctrlZAt)
            .add(", in line ").number(facts.ctrlZLine).add(": the run reads no further, so the ")
            .number(facts.size - facts.ctrlZAt - 1).add(" byte(s) behind it are not read; delete the Ctrl-Z");
        problems.add(line);
    }
    if (facts.byteOrderMark) {
        Line line;
        line.text(path).add(" begins with a UTF-8 byte-order mark: the run takes it as part of the first keyword; "
                            "save the file without one");
        problems.add(line);
    }
}

// A name of FastechoCfg, LogFile or Echolist that the run resolves from its working directory
// to another file than from its own directory, where a sysop's batch file usually starts it.
void relativeName(const char* keyword, const ShortText& value, Problems& problems) {
    // Names with a drive letter or a leading double backslash are passed over. A single leading
    // backslash is not enough, because such a name still depends on the current drive.
    if (value.empty() || (value.length() >= 2 && value[1] == ':') || (value.length() >= 2 && value[0] == '\\' &&
                                                                      value[1] == '\\'))
        return;
    // Started in its own directory, the run finds every relative name beside itself, even one
    // that no expansion can take (a name with a line feed in it, say).
    if (sameName(addTrailingBackslash(fullPath(ShortText())), ProgramDir)) return;
    const ShortText fromHere = fullPath(value);
    const ShortText besideProgram =
        fullPath(value[0] == '\\' || value[0] == '/' ? ProgramDir.slice(0, 2) + value : ProgramDir + value);
    // Both ways can still lead to one file, as with \LOGS\V.LOG when the working directory is on
    // the program's drive; then there is nothing to report.
    if (sameName(fromHere, besideProgram)) return;
    Line problem;
    problems.add(problem.add(keyword).add(" ").quoted(value).add(" is a relative name: from the working directory ")
                     .text(fullPath(ShortText())).add(" it is ").text(fromHere).add(", from the program's directory ")
                     .text(besideProgram).add("; the run takes it from the directory it is started in, so give the "
                                              "full path, or start the run in its own directory"));
}

// The length test keeps a lone quote from counting as both the opening and the closing one.
bool isQuoted(const ShortText& value) {
    return value.length() >= 2 && value[0] == '"' && value[value.length() - 1] == '"';
}

}  // namespace

// Works in the run's order: find the file, read it through SettingsReader, take the values into
// outcome.settings, then count the errors. Settings without a valid value keep what outcome came
// in with, and runStops is only ever set to true here, so the caller must hand over a fresh
// outcome.
void checkSettings(const ShortText& settingsFile, bool given, SettingsOutcome& outcome, Problems& problems) {
    const ShortText path = fullPath(settingsFile);
    Line heading;
    say(heading.add("Settings file: ").text(path));
    const ShortText runs = fullPath(ProgramDir + ShortText("Velkor.cfg"));
    // Full paths are compared, so naming the run's own Velkor.cfg on the command line, even by a
    // relative name, raises no problem.
    if (given && !sameName(path, runs)) {
        Line line;
        say(line.add("  given on the command line: the run itself reads ").text(runs));
        Line problem;
        problems.add(problem.add("the settings file was given on the command line, but the run itself reads only ")
                         .text(runs).add(", the Velkor.cfg beside it: what is checked here is not what the run "
                                         "takes; copy ").text(path).add(" there for the run to use it"));
    }

    uint32_t attributes = 0;
    const bool there = fileAttributes(path, attributes).ok();
    // A directory of that name counts as no file. attributes is looked at only when the call
    // succeeded.
    const bool exists = there && (attributes & attrDirectory) == 0;
    if (!exists) {
        Line line;
        say(line.add("  exists: no, so the run takes every setting at its default"));
        Line problem;
        problem.text(path).add(there ? " is a directory" : " does not exist")
            .add(": the run goes on with every setting at its default and stops at \"unable to make reserve "
                 "copy\"; write Velkor.cfg beside the program");
        problems.add(problem);
        // Asked only when nothing was found: a directory found at the path already shows that the
        // drive answers.
        if (!there) driveProblem(path, problems);
    }

    // Entered before the reader is made, so that a run-time error while reading is put down to the
    // settings.
    enterStage(Stage::settings);
    SettingsReader* reader = SettingsReader::create();
    // Added in the table's order, because the numbers passed to hasValue, value and valuePlace
    // below are taken as places in that table.
    for (const char* name : settingsKeywords) reader->addKeyword(name);
    // Called even when there is no such file, so that the rest of the section still runs and gives
    // a line for each keyword.
    reader->readFile(settingsFile);
    if (exists) checkSettingsBytes(path, true, problems);
    // Starts at 1 because index 0 stands for the settings file itself, which was checked just
    // above along with its size line. The files behind it came in by INCLUDE.
    for (int32_t i = 1; i < reader->filesSeen().count(); ++i)
        checkSettingsBytes(heapTextValue(reader->filesSeen().at(i)), false, problems);

    ProgramSettings& settings = outcome.settings;
    int32_t switchErrors = 0;
    for (int32_t keyword = 1; keyword <= keywordCount; ++keyword) {
        Line line;
        line.add("  ").add(settingsKeywords[keyword - 1]).add(": ");
        // A keyword without a value leaves its setting untouched and skips the checks below, which
        // need a value and its place.
        if (!reader->hasValue(keyword)) {
            line.add(keyword == 2 ? "not set, so no log file" : keyword >= firstSwitch ? "not set, so no" : "not set");
            say(line);
            continue;
        }
        // Occurrences count from 1 and the first one is used; the later ones are listed at the end
        // of this round.
        const ShortText value = reader->value(keyword, 1);
        int32_t fileIndex = -1, lineNumber = 0;
        reader->valuePlace(keyword, 1, fileIndex, lineNumber);
        line.quoted(value);
        if (keyword >= firstSwitch) {
            // A reference, so that parseBoolean writes straight into the settings. Keyword 4 goes
            // to forceDesc and whatever is higher to upcaseFirstDescChar, so a further switch in
            // the table needs a case of its own here.
            bool& setting = keyword == firstSwitch ? settings.forceDesc : settings.upcaseFirstDescChar;
            if (parseBoolean(value, setting)) {
                line.add(setting ? ", so yes" : ", so no");
            } else {
                // Only counted for now: whether bad switches decide the stop depends on the
                // reader's errors, which are looked at after the loop.
                ++switchErrors;
                line.add(", which is not yes, no, on or off");
                Line problem;
                place(problem, *reader, fileIndex, lineNumber)
                    .add(": ")
                    .add(settingsKeywords[keyword - 1])
                    .add(" ")
                    .quoted(value)
                    .add(" is not a switch; write yes, no, on or off");
                problems.add(problem);
            }
        } else {
            // The value is stored as it was read, quotes included, so that later checks work with
            // the same name as the run.
            ShortText& setting = keyword == 1 ? settings.fastechoCfg : keyword == 2 ? settings.logFile : settings.echolist;
            setting = value;
            relativeName(settingsKeywords[keyword - 1], value, problems);
            if (isQuoted(value)) {
                Line problem;
                place(problem, *reader, fileIndex, lineNumber)
                    .add(": ")
                    .add(settingsKeywords[keyword - 1])
                    .add(" is in double quotes, which the run takes as part of the name; write the path without "
                         "them");
                problems.add(problem);
            }
        }
        line.add(" (");
        place(line, *reader, fileIndex, lineNumber).add(")");
        say(line);
        // fileIndex and lineNumber are reused from here on; the place of the first occurrence is
        // already written into its line.
        for (int32_t occurrence = 2; occurrence <= reader->valueCount(keyword); ++occurrence) {
            Line again;
            again.add("    given again, not used: ").quoted(reader->value(keyword, occurrence)).add(" (");
            if (reader->valuePlace(keyword, occurrence, fileIndex, lineNumber)) place(again, *reader, fileIndex, lineNumber);
            say(again.add(")"));
        }
    }

    // Counted with the switches: the run says it before it opens the log.
    int32_t keptFileErrors = 0;
    const char* kept = nullptr;
    ShortText keptPath;
    // Must come after the loop, which fills the settings compared here. kept and keptPath are used
    // only when the answer is true.
    if (logFileNamesKeptFile(settings, reader->filesSeen(), kept, keptPath)) {
        keptFileErrors = 1;
        int32_t fileIndex = -1, lineNumber = 0;
        reader->valuePlace(2, 1, fileIndex, lineNumber);
        Line problem;
        place(problem, *reader, fileIndex, lineNumber)
            .add(": LogFile ")
            .quoted(settings.logFile)
            .add(" names ")
            .add(kept)
            .add(", ")
            .text(keptPath)
            .add(", which the log would be appended to; name a file of its own for the log");
        problems.add(problem);
    }

    reader->errors().forEach([&](const SettingsError& error) { errorProblem(*reader, error, problems); });
    // The run stops on the reader's errors before it looks at the switches.
    const int32_t stopCount = reader->errorCount() > 0 ? reader->errorCount() : switchErrors + keptFileErrors;
    // The two kinds of error are not added up. With 2 reader errors and 1 bad switch the count is
    // 2; with no reader error, 1 bad switch and a log that names a kept file, it is 1 + 1 = 2.
    if (stopCount > 0) {
        outcome.runStops = true;
        Line problem;
        problem.add("the run stops after reading its settings with \"")
            .number(static_cast<uint64_t>(stopCount))
            .add(" error(s) were found in ")
            .text(settingsFile)
            .add("\" and exit code 1");
        // Kept apart from the problem's text because the verdict may become the first line of the
        // report, while the problem stands in the list. The stage passed with it lets firstStop
        // put this stop ahead of those of later stages.
        Line verdict;
        verdict.add("the run would stop at its settings: ").number(static_cast<uint64_t>(stopCount))
            .add(" error(s) were found in ").text(settingsFile);
        problems.addStop(Stage::settings, verdict, problem);
    }
    // The last step, since the problems above read the reader's files, errors and places until
    // here.
    SettingsReader::destroy(reader);
}

}  // namespace check
