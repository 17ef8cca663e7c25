// velkor-check's file sections: the log file, fastecho.cfg as the run opens it, its reserve copy,
// header and area table, the area names, the busy flag, the echolist, and the preview: the
// run's own plan of its writes, from the scan they share. Every file is opened for reading
// only, except one open of fastecho.cfg in the run's own mode, closed at once with nothing
// written. No platform code.
#include "check/check.h"
#include "echolist/echolistline.h"
#include "fastecho/fastechoconfig.h"
#include "files/bufferedfile.h"
#include "files/files.h"
#include "log/logger.h"
#include "platform/packing.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "settings/settingsreader.h"
#include "text/text.h"
#include "update/areaindex.h"
#include "update/linereader.h"
#include "update/plan.h"
#include "update/scan.h"

namespace check {
namespace {

// Follows the files of a run in order, says what the run would meet at each, and gathers problems
// and stops for the caller. checkFiles drives it: log file, fastecho.cfg, busy flag, echolist,
// then the preview. checkConfig hands back an open FastechoConfig inside ConfigFacts; the later
// sections borrow it and checkFiles releases it. The preview needs both an area table read whole
// and an echolist that opens. It runs the run's own scan, with callbacks that collect warnings and
// unmatched tags in a ScanNotes in place of a log.
constexpr int32_t warningsShown = 5;
constexpr uint32_t knownRevision = 6;
constexpr const char* reserveCopyStop = "the run stops with \"unable to make reserve copy\"";


// Pads one digit only: 7 gives 07 and 12 stays 12. A larger value goes out as it is.
Line& twoDigits(Line& line, uint32_t value) {
    if (value < 10) line.add("0");
    return line.number(value);
}

// The packed local DOS form as YYYY-MM-DD HH:MM:SS.
Line& timeText(Line& line, uint32_t packed) {
    // The year needs no padding, since DOS stamps start at 1980. 9 March 2001, 5:07:08 comes out
    // as 2001-03-09 05:07:08.
    const packing::Stamp s = packing::unpackStamp(packed);
    line.number(s.year).add("-");
    twoDigits(line, s.month).add("-");
    twoDigits(line, s.day).add(" ");
    twoDigits(line, s.hour).add(":");
    twoDigits(line, s.minute).add(":");
    return twoDigits(line, s.second);
}

// "(error 32: ...)" says who is in the way; other codes are given as they are.
Line& errorText(Line& line, platform::Status status) {
    line.add("(error ").number(static_cast<uint64_t>(status.code));
    // The explanation hangs on the kind of failure and not on the number, so it holds wherever the
    // platform layer reports inUse.
    if (status.is(platform::Failure::inUse)) line.add(": a sharing violation, another program holds the file open");
    return line.add(")");
}

// Quotes the setting as the user wrote it, not its full path, because that is what the run's
// message shows. The line is returned so that callers can append when the stop comes or how to
// mend it.
Line& stopOpening(Line& line, const ShortText& setting) {
    return line.add("the run stops with \"unable to open file ").text(setting).add("\"");
}

// The verdicts of the run's stops.
Line reserveCopyVerdict() {
    Line line;
    line.add("the run would stop: unable to make reserve copy");
    return line;
}

Line openingVerdict(const ShortText& setting) {
    Line line;
    line.add("the run would stop: unable to open file ").text(setting);
    return line;
}

// What the scan tells besides its plan: the warnings it would show, the tags that name
// no area.
struct ScanNotes {
    // Counts every warning, also those beyond the few kept in firstWarnings, so readers of that
    // array must bound their index by warningsShown too.
    int32_t warnings = 0;
    ShortText firstWarnings[warningsShown];
    int32_t unmatched = 0;
    // Stays null unless unmatched tags were asked for. The struct does not free it: preview
    // destroys the list before the notes on each of its ways out.
    TextList* unmatchedTags = nullptr;  // "line N: TAG", when asked for
};

// The Logger calls this for each line of its redirected console; context is the ScanNotes given
// along with it. Lines that are not warnings are dropped, as the check prints its own summary.
void noteLogLine(void* context, const ShortText& text, bool isWarning) {
    auto& notes = *static_cast<ScanNotes*>(context);
    if (!isWarning) return;
    // The count goes on when the array is full: after a seventh warning it is 7, while the five
    // texts kept are still the first five.
    if (notes.warnings < warningsShown) notes.firstWarnings[notes.warnings] = text;
    ++notes.warnings;
}

void noteUnmatched(void* context, const char* tag, uint32_t length, int32_t lineNumber) {
    auto& notes = *static_cast<ScanNotes*>(context);
    // Counted before the list can refuse the tag, so that preview can tell how many tags were left
    // out by comparing the two numbers.
    ++notes.unmatched;
    // The check's own list stays within the build's capacity, which the run never needs here.
    if (notes.unmatchedTags == nullptr || notes.unmatchedTags->count() >= rt::listCapacityLimit()) return;
    notes.unmatchedTags->appendText(ShortText("line ") + intToText(lineNumber) + ShortText(": ") +
                                    ShortText(tag, length));
}

// Three outcomes matter to callers. A null config means there is no header to go by; a config with
// areasRead false still serves for the busy flag; only with both set may the areas be listed,
// checked and scanned. Whoever receives a config that is not null must release it.
struct ConfigFacts {
    FastechoConfig* config = nullptr;  // read-only, areas loaded; null when it cannot be read
    bool areasRead = false;            // the area table was read whole, as the run needs it
};

// The log file as the Logger opens it: appended to when it exists, else created.
void checkLogFile(const ShortText& setting, Problems& problems) {
    // No log file is a valid setup, so the section is left out without a line or a problem.
    if (setting.empty()) return;
    const ShortText path = fullPath(setting);
    Line heading;
    say(heading.add("Log file: ").text(path));
    uint32_t attributes = 0;
    const bool there = fileAttributes(setting, attributes).ok();
    Line state;
    state.add("  there now: ");
    bool writable = true;
    if (!there) {
        // For a missing file the directory decides: the run can create the log in a directory that
        // exists, but the log counts as unwritable when the directory is absent.
        const bool directoryThere = directoryExists(directoryOf(path));
        say(state.add(directoryThere ? "no, the run makes it" : "no, and its directory does not exist"));
        writable = directoryThere;
    } else if ((attributes & attrDirectory) != 0) {
        say(state.add("a directory, not a file"));
        writable = false;
    } else {
        // Opened as the log is appended to and closed at once: nothing is written.
        BufferedFile* file = mem::create<BufferedFile>(
            setting, platform::openAction | platform::thisBuild().textAppendMode, 16);
        // The read-only attribute counts against the file even when the open succeeded. Both
        // answers are taken before the file object is destroyed.
        writable = !file->failed() && (attributes & attrReadOnly) == 0;
        mem::destroy(file);
        say(state.add(writable ? "yes, the run appends to it" : "yes, but it cannot be opened for writing"));
    }
    // An ordinary problem and not a stop, because the run goes on without its log. The drive is
    // looked into only when the file was not found, where a missing drive could be the cause.
    if (!writable) {
        Line problem;
        problems.add(problem.add("the log file cannot be written: the run warns \"Unable to create file \"")
                         .text(setting)
                         .add("\"\" and goes on without a log; check LogFile"));
        if (!there) driveProblem(path, problems);
    }
}

// fastecho.cfg and its reserve copy as prepareFastechoConfig meets them.
ConfigFacts checkConfig(const ShortText& setting, Problems& problems) {
    // Facts start out with a null config, and each return before the last line leaves it so. The
    // checks go from existence to reading, writing, leftovers, header and table, since a later one
    // makes sense only when the file got through the earlier ones that return.
    ConfigFacts facts;
    const platform::BuildValues& build = platform::thisBuild();
    if (setting.empty()) {
        say("fastecho.cfg: not set");
        Line problem;
        problems.addStop(Stage::configOpen, reserveCopyVerdict(), problem.add("FastechoCfg is not set: ").add(reserveCopyStop).add("; name fastecho.cfg in it"));
        return facts;
    }
    const ShortText path = fullPath(setting);
    Line heading;
    say(heading.add("fastecho.cfg: ").text(path));

    uint32_t attributes = 0;
    // Any failure to get the attributes counts as the file not being there, which is also when the
    // drive map is worth explaining.
    const bool there = fileAttributes(setting, attributes).ok();
    Line exists;
    exists.add("  exists: ");
    if (!there) {
        say(exists.add("no"));
        Line problem;
        problems.addStop(Stage::configOpen, reserveCopyVerdict(), problem.text(path).add(" does not exist: ").add(reserveCopyStop).add("; check FastechoCfg"));
        driveProblem(path, problems);
        return facts;
    }
    if ((attributes & attrDirectory) != 0) {
        say(exists.add("a directory, not a file"));
        Line problem;
        problems.addStop(Stage::configOpen, reserveCopyVerdict(), problem.text(path).add(" is a directory: ").add(reserveCopyStop).add("; name the file itself"));
        return facts;
    }

    // Only the open of the copy's source: the file is read as the run's reserve copy reads it.
    BufferedFile* reading = mem::create<BufferedFile>(setting, platform::openAction | build.copySourceMode, 4096);
    const bool readable = !reading->failed();
    // Error and size are copied out here because the object that holds them is destroyed just
    // below. A size of -1 stands for an unread file, and later uses turn a negative size into 0.
    const platform::Status readError = reading->error();
    const int32_t size = readable ? reading->size() : -1;
    mem::destroy(reading);
    if (readable) {
        say(exists.add("yes, a file of ").number(static_cast<uint64_t>(size < 0 ? 0 : size)).add(" bytes"));
    } else {
        say(exists.add("yes"));
    }
    Line canRead;
    canRead.add("  can be read: ");
    if (!readable) {
        say(errorText(canRead.add("no "), readError));
        Line problem;
        problem.text(path).add(" cannot be read: ").add(reserveCopyStop);
        if (readError.is(platform::Failure::inUse))
            problem.add("; another program holds it open: end that program (the tosser, an editor), then run again");
        // Without a readable source there can be no reserve copy, so nothing after this point
        // would be reached by the run and the function ends here.
        problems.addStop(Stage::configOpen, reserveCopyVerdict(), problem);
        return facts;
    }
    say(canRead.add("yes"));

    // Opened in the run's own mode and closed again at once: nothing is written.
    BufferedFile* writing = mem::create<BufferedFile>(setting, build.configMode, 16);
    // A file that cannot be written does not end this function. The stop is added further down,
    // and the header and areas are still read, so the user also sees what the run would write once
    // the file is freed.
    const bool writable = !writing->failed() && (attributes & attrReadOnly) == 0;
    const platform::Status writeError = writing->error();
    mem::destroy(writing);
    Line canWrite;
    canWrite.add("  can be opened for writing: ");
    if (writable) {
        canWrite.add("yes");
    } else if ((attributes & attrReadOnly) != 0) {
        canWrite.add("no, it is read-only");
    } else if (writeError.is(platform::Failure::inUse)) {
        errorText(canWrite.add("no "), writeError);
    } else {
        canWrite.add("no (error ").number(static_cast<uint64_t>(writeError.code)).add(", in use or no access)");
    }
    say(canWrite);

    // Looked up once here; reserveThere is used again below to decide what the next run does with
    // an old backup that was set aside.
    const ShortText reserve = pathBeside(setting, "fastecho.bak");
    uint32_t reserveAttributes = 0;
    const bool reserveThere = fileAttributes(reserve, reserveAttributes).ok();
    Line reserveLine;
    reserveLine.add("  reserve copy: ").text(fullPath(reserve));
    if (!reserveThere) {
        reserveLine.add(", not there yet");
    } else if ((reserveAttributes & attrDirectory) != 0) {
        reserveLine.add(", a directory");
    } else {
        reserveLine.add(", there now");
        if ((reserveAttributes & attrReadOnly) != 0) reserveLine.add(", read-only (the run replaces it all the same)");
    }
    say(reserveLine);
    // Source and target of the copy would be one file, so this counts as a stop however healthy
    // the file is. It is tested ahead of the directory case, which is then not reported as well.
    if (sameName(setting, reserve)) {
        Line problem;
        problems.addStop(Stage::configOpen, reserveCopyVerdict(), problem.add("FastechoCfg names a file called fastecho.bak, where the reserve copy goes: ")
                         .add(reserveCopyStop));
    } else if (reserveThere && (reserveAttributes & attrDirectory) != 0) {
        Line problem;
        problems.addStop(Stage::reserveCopy, reserveCopyVerdict(), problem.text(fullPath(reserve)).add(" is a directory: ").add(reserveCopyStop));
    }
    // The marker that a run leaves while it writes its fields, said only where it stands.
    const ShortText marker = pathBeside(setting, "fastecho.$wr");
    if (fileExists(marker)) {
        Line markerLine;
        say(markerLine.add("  marker of a run stopped at its writes: ").text(fullPath(marker)));
        Line problem;
        problems.add(problem.add("an earlier run did not finish: fastecho.cfg may hold part of its descriptions, and the "
                                 "run warns \"an earlier run did not finish: fastecho.bak is kept from before it\" "
                                 "and keeps fastecho.bak; to undo that run, copy fastecho.bak over fastecho.cfg first"));
    }
    // What a stopped run leaves of its reserve copy beside fastecho.cfg.
    const ShortText waiting = pathBeside(setting, "fastecho.$00");
    if (fileExists(waiting)) {
        Line line;
        say(line.add("  waiting copy left by a stopped run: ").text(fullPath(waiting)));
        Line problem;
        problems.add(problem.text(fullPath(waiting)).add(" is a reserve copy that a stopped run did not put in place: "
                                                         "the next run replaces it; it can be deleted"));
    }
    const ShortText aside = pathBeside(setting, "fastecho.$bk");
    if (fileExists(aside)) {
        Line line;
        say(line.add("  old backup set aside by a stopped run: ").text(fullPath(aside)));
        Line problem;
        problem.text(fullPath(aside)).add(" is the old fastecho.bak, set aside while a stopped run put its copy in place: ");
        // The same leftover calls for opposite advice. With fastecho.bak in place it is surplus;
        // with fastecho.bak missing it is the only old backup, and deleting it would lose it.
        if (reserveThere)
            problem.add("fastecho.bak is there, so the next run deletes it; it can be deleted");
        else
            problem.add("fastecho.bak is missing, so the next run puts it back; do not delete it");
        problems.add(problem);
    }
    if (!writable) {
        Line problem;
        problem.text(path).add(" cannot be opened for writing: ");
        problems.addStop(Stage::configOpen, openingVerdict(setting), stopOpening(problem, setting).add("; make it writable, or end the program that holds it"));
    }

    // This object reads the header now and the areas later. From here on each way out must either
    // release it or hand it over in facts.
    FastechoConfig* config = FastechoConfig::open(setting, platform::openAction | build.textReadMode);
    // Two states are told apart: a header that could not be read, which already spoils the reserve
    // copy, and a file too short to hold one, which can be copied but not opened as a
    // configuration. The verdicts differ accordingly.
    if (config->state() != FastechoConfig::ready) {
        Line problem;
        if (config->state() == FastechoConfig::readFailed) {
            // A config whose header cannot be read cannot be copied either.
            problems.addStop(Stage::configOpen, reserveCopyVerdict(), problem.text(path).add(" cannot be read (error ").number(static_cast<uint64_t>(config->file().error().code))
                             .add("): ").add(reserveCopyStop));
        } else {
            problem.text(path).add(" holds ").number(static_cast<uint64_t>(size < 0 ? 0 : size))
                .add(" bytes, less than its 4644-byte header: ");
            problems.addStop(Stage::configOpen, openingVerdict(setting), stopOpening(problem, setting));
        }
        FastechoConfig::release(config);
        return facts;
    }
    const uint8_t* header = config->header();
    Line revision;
    // The low byte comes first: 06 00 at the start of the header reads as 6.
    const uint32_t revisionNumber = packing::littleEndian(header, 2);
    say(revision.add("  header revision: ").number(revisionNumber));
    // 6 is the revision whose layout the run reads: the header's size, the skip block and the
    // 190-byte area records at the places it takes them from.
    if (revisionNumber != knownRevision) {
        Line problem;
        problems.add(problem.add("the header of ").text(path).add(" gives revision ").number(revisionNumber)
                         .add(", and the run knows the layout of revision ").number(knownRevision)
                         .add(" only: it reads the file as that layout, which may put the areas and descriptions in "
                              "the wrong places; check the tosser's version, and keep fastecho.bak at hand"));
    }
    // Two bytes at offset 8, low byte first: 2C 01 gives 300. The number is only compared with
    // what the file holds; the loading does not take its count from here.
    const uint32_t headerCount = packing::littleEndian(header + 8, 2);
    Line counted;
    say(counted.add("  areas the header counts: ").number(headerCount));
    const uint32_t table = config->areaTableOffset();
    // A size that could not be told becomes 0, which makes a table offset above 0 lie past the end
    // in the tests below.
    const uint32_t fileSize = static_cast<uint32_t>(size < 0 ? 0 : size);
    // More records than the build's lists hold end the run's loading in run-time error 214;
    // the check tells them without loading them.
    const uint32_t fileRecords =
        config->areaTableReachable() && table <= fileSize ? (fileSize - table) / AreaRecordSize : 0;
    // Worked out from sizes alone, before any record is loaded. The test table <= fileSize in the
    // line above keeps the unsigned subtraction from wrapping round to a huge count.
    const bool tooMany = fileRecords > static_cast<uint32_t>(rt::listCapacityLimit());
    enterStage(Stage::areaTable);
    // The short circuit matters: with too many records loadAreas is not called at all, so the
    // check does not run into the capacity error that it is there to foretell.
    facts.areasRead = !tooMany && config->loadAreas();
    // Taken straight after the load, while the file still holds the status of that read.
    const int32_t tableError = config->file().error().code;
    // When loading was skipped the count comes from the file size; otherwise it is the number of
    // records loaded, which after a failed read is the last good one.
    const uint32_t records = tooMany ? fileRecords : static_cast<uint32_t>(config->areas().count());
    Line held;
    held.add("  area records in the file: ").number(records).add(", from byte ");
    if (config->areaTableReachable()) {
        held.number(table);
    } else {
        held.add("past 2147483647");
    }
    say(held);
    if (tooMany) {
        capacityProblem(Stage::areaTable, problems);
    } else if (!facts.areasRead) {
        Line failed;
        say(failed.add("  a read failed after record ").number(records).add(" (error ")
                 .number(static_cast<uint64_t>(tableError)).add(")"));
        Line problem;
        problem.add("a read of the area table of ").text(path).add(" fails (error ")
            .number(static_cast<uint64_t>(tableError)).add("): ");
        problems.addStop(Stage::areaTable, openingVerdict(setting),
                         stopOpening(problem, setting).add(" after it has made its reserve copy"));
    }
    // A table that starts exactly at the end of the file is not reported here: it is an empty
    // table with 0 records.
    if (!config->areaTableReachable() || table > fileSize) {
        Line problem;
        problem.add("the header puts the area table ");
        if (config->areaTableReachable()) problem.add("at byte ").number(table).add(", ");
        problems.add(problem.add("past the end of the file (").number(fileSize)
                         .add(" bytes): the run finds no areas; the file may be cut short or damaged"));
    }
    // Bytes that do not fill a record. With the table at 4644 and a file of 5600 bytes, 956 bytes
    // hold 5 records of 190, and 6 are left over.
    const uint32_t rest = config->areaTableReachable() && table <= fileSize ? (fileSize - table) % AreaRecordSize : 0;
    Line cut;
    cut.add("  last record cut short: ");
    if (rest == 0) {
        say(cut.add("no"));
    } else {
        say(cut.add("yes, ").number(rest).add(" byte(s) behind the last whole record, which the run ignores"));
        Line problem;
        problems.add(problem.add("the last area record is cut short (").number(rest)
                         .add(" of 190 bytes): the file may be cut short or damaged"));
    }
    // Compared only when the number of records is dependable. After a read that failed midway the
    // two would differ because of the error, which has been reported already.
    if ((facts.areasRead || tooMany) && headerCount != records) {
        Line problem;
        problems.add(problem.add("the header counts ").number(headerCount).add(" area(s), the file holds ")
                         .number(records).add(" record(s): the file may be cut short or come from another version "
                                              "of the tosser; the run takes the records it finds"));
    }
    // Passes the open object to the caller, which must release it once the areas and the busy flag
    // path are no longer needed.
    facts.config = config;
    return facts;
}

// Whether the run can make a missing directory, as makeDirectoryPath makes it part by part:
// the drive must be there, and each part that is there must be a directory. A part that is a
// file, or the drive, is handed back in blocker; empty when the run can make it.
void whatBlocks(const ShortText& directory, ShortText& blocker, bool& noDrive) {
    ShortText full = fullPath(directory);
    while (full.length() > 3 && (full[full.length() - 1] == '\\' || full[full.length() - 1] == '/'))
        full = full.slice(0, full.length() - 1);
    blocker = ShortText();
    noDrive = false;
    // Nothing can be made on a drive whose root is not there, so this comes before the walk
    // through the parts. A path that does not start with a letter and colon is handed back whole
    // as the blocker.
    if (full.length() < 2 || full[1] != ':' || !directoryExists(full.slice(0, 2) + ShortText("\\"))) {
        blocker = full.length() >= 2 && full[1] == ':' ? full.slice(0, 2) : full;
        noDrive = true;
        return;
    }
    // Tests each longer prefix that ends at a separator or at the end of the path. C:\A\B is
    // looked at as C:\A when end is 4 and as C:\A\B when end is 6. The length is compared first,
    // so full[end] is not read past the last character.
    for (uint32_t end = 3; end <= full.length(); ++end) {
        if (end < full.length() && full[end] != '\\' && full[end] != '/') continue;
        const ShortText part = full.slice(0, end);
        uint32_t attributes = 0;
        if (fileAttributes(part, attributes).failed()) return;  // from here on the run makes each part
        if ((attributes & attrDirectory) == 0) {
            blocker = part;
            return;
        }
    }
}

// The busy flag as the run checks and makes it.
void checkBusyFlag(const FastechoConfig& config, Problems& problems) {
    const ShortText flag = config.busyFlagPath();
    Line heading;
    say(heading.add("Busy flag: ").text(fullPath(flag)));
    // An empty directory in the header does not end the section: the flag still has a path, and
    // whether one stands there is checked below as usual.
    if (config.busyFlagDirectory().empty()) {
        Line problem;
        problem.add("the header names no directory for the busy flag: the run makes it as ").text(flag)
            .add(", in the root of the current drive, ").text(fullPath(flag));
        problems.add(hostDirectoryOf(problem, fullPath(flag))
                         .add(", where the tosser may not look; set the semaphore directory in the tosser's setup"));
    }
    const bool directoryThere = directoryExists(config.busyFlagDirectory());
    Line directory;
    directory.add("  directory exists: ");
    ShortText blocker;
    bool noDrive = false;
    // Asked only for a missing directory. An empty blocker afterwards means that the run can make
    // it, which the branches below rely on.
    if (!directoryThere) whatBlocks(config.busyFlagDirectory(), blocker, noDrive);
    if (directoryThere) {
        say(directory.add("yes"));
    } else if (blocker.empty()) {
        say(directory.add("no, the run makes it"));
    } else {
        directory.add("no, and the run cannot make it: ");
        say(noDrive ? directory.add("drive ").text(blocker).add(" is not there")
                     : directory.text(blocker).add(" is a file"));
        Line problem;
        problem.add("the busy flag's directory cannot be made (");
        if (noDrive) {
            problem.add("drive ").text(blocker).add(" is not there");
        } else {
            problem.text(blocker).add(" is a file, not a directory");
        }
        // Added as a problem and not as a stop: the run carries on without the flag, and the
        // danger lies in the tosser starting meanwhile.
        problems.add(problem.add("): the run warns \"unable to create busy flag ").text(flag)
                         .add("\" and works without a flag, so the tosser could start in the middle of it; mend "
                              "the semaphore path in the tosser's setup"));
        if (noDrive) driveProblem(fullPath(config.busyFlagDirectory()), problems);
    }
    Line now;
    now.add("  flag there now: ");
    if (config.busyFlagExists()) {
        uint32_t packed = 0;
        now.add("yes");
        // The time is an extra. When it cannot be had, the line says just "yes" and the stop is
        // reported all the same.
        if (fileTimeOf(flag, packed)) timeText(now.add(", since "), packed);
        say(now);
        Line problem;
        problem.add("a busy flag is there: the run stops with \"another copy of fastecho/feutil/velkor is "
                    "working!\"; if no tosser or tool is at work (a crash leaves the flag behind), delete ")
            .text(fullPath(flag));
        Line verdict;
        problems.addStop(Stage::busyFlag, verdict.add("the run would stop: another copy of fastecho/feutil/velkor is working!"),
                         problem);
        return;
    }
    uint32_t attributes = 0;
    // Reached only when busyFlagExists has said no, so a directory of that name does not stop the
    // run as a flag would; it only keeps the flag from being made.
    if (fileAttributes(flag, attributes).ok() && (attributes & attrDirectory) != 0) {
        say(now.add("no, but a directory of that name stands there"));
        Line problem;
        problems.add(problem.text(fullPath(flag)).add(" is a directory: the run warns \"unable to create busy flag ")
                         .text(flag).add("\" and works without a flag"));
        return;
    }
    say(now.add("no"));
}

// A UTF-8 byte-order mark before the first line: the run takes it into that line's tag.
void byteOrderMarkProblem(const ShortText& setting, const ByteFacts& facts, Problems& problems) {
    // Steps over the three bytes of the mark. Callers must have seen byteOrderMark set, which
    // guarantees that head holds at least those three.
    const char* chars = reinterpret_cast<const char*>(facts.head) + 3;
    // Only the first 64 bytes of the file are kept, so at most 61 characters of the first line are
    // looked at here, even when the line is longer.
    uint32_t length = 0;
    while (3 + length < facts.headLength && chars[length] != '\r' && chars[length] != '\n') ++length;
    EcholistLine line;
    echolist::takeApart(chars, length, line);
    Line problem;
    problem.add("the echolist begins with a UTF-8 byte-order mark: the run reads it as the tag of the first line");
    // The area is named only when the line without its mark is an area line with a tag in it.
    // Otherwise the wording stays general, as there is no tag to show.
    if (line.isArea && line.tagLast > line.tagFirst) {
        const ShortText tag(chars + line.tagFirst, line.tagLast - line.tagFirst);
        problem.add(", so the area of that line, ").text(upcaseText(tag)).add(", gets no description");
    } else {
        problem.add(", so the area of that line gets no description");
    }
    const ShortText input = fullPath(setting);
    problem.add("; convert it with velkor-list-").add(platform::thisBuild().programName + 7)
        .add(", which drops the mark (iconv -f UTF-8 -t CP866 stops at it): velkor-list-")
        .add(platform::thisBuild().programName + 7).add(" -o ");
    pathWord(problem, convertedName(input)).add(" ");
    pathWord(problem, input).add(", and name the new list in Echolist");
    problems.add(problem);
}

// The area lines of the echolist, and those whose description field names an area: columns
// swapped, ",Description,TAG".
struct ListTally {
    int32_t areaLines = 0;
    int32_t swapped = 0;
};

// Reads the list a second time, apart from the scan, because the scan reports which tags match but
// not whether a description would have matched. The index is built over the caller's areas and
// lives only for this call.
ListTally tallyList(const ShortText& setting, const ItemList<AreaEntry>& areas) {
    ListTally tally;
    AreaIndex* index = mem::create<AreaIndex>(areas);
    BufferedFile* file =
        mem::create<BufferedFile>(setting, platform::openAction | platform::thisBuild().echolistMode, 16384);
    const int32_t size = file->failed() ? -1 : file->size();
    // Asking for the size can leave an error behind, and the loop takes any error in the file for
    // a failed read. A failed open is already covered by the size of -1.
    file->resetStatus();
    ShortText text;
    // Reading is held to the size found at the start, so lines appended meanwhile are not
    // followed. A negative size skips the loop and gives a tally of zeros.
    while (size >= 0 && !atEndOfFile(file) && file->position() < size) {
        readLine(file, text);
        // Tested before the line is used, so a line cut off by a failed read is not counted.
        if (file->error().failed()) break;
        const char* chars = text.chars();
        EcholistLine line;
        echolist::takeApart(chars, text.length(), line);
        if (!line.isArea) continue;
        ++tally.areaLines;
        uint32_t first = 0, last = 0;
        echolist::descriptionField(chars, line, first, last);
        ShortText description(chars + first, last - first);
        trimBlanks(description);
        // Trimmed and upper-cased like a tag before the lookup. A line ",General chat,RU.TALK" has
        // RU.TALK in its description field; when that is an area's name, the line counts as
        // swapped.
        if (!description.empty() && index->find(upcaseText(description)) >= 0) ++tally.swapped;
    }
    mem::destroy(file);
    mem::destroy(index);
    return tally;
}

// Why the run's scan would give up on the echolist, which stops the run.
void echolistProblem(const EcholistFailure& failure, const ShortText& setting, Problems& problems) {
    Line problem;
    // Each kind supplies only the beginning of the sentence; the stop itself is the same for all
    // of them. The default covers a plain failure to open.
    switch (failure.kind) {
        case EcholistFailure::tooLarge:
            problem.add("the echolist is too large for this build: ");
            break;
        case EcholistFailure::sizeUnknown:
            problem.add("the echolist has no size the system can tell (a pipe, say), so the run cannot read it "
                        "as it stood: ");
            break;
        case EcholistFailure::readFailed:
            problem.add("a read of the echolist fails (error ").number(static_cast<uint64_t>(failure.errorCode))
                .add("): ");
            break;
        default:
            problem.add("the echolist cannot be opened: ");
            break;
    }
    problems.addStop(Stage::echolist, openingVerdict(setting), stopOpening(problem, setting));
}

// The echolist's bytes; false when the run could not open it or tell its size.
bool checkEcholistFile(const ShortText& setting, Problems& problems, bool& otherForm) {
    if (setting.empty()) {
        say("Echolist: not set");
    } else {
        Line heading;
        say(heading.add("Echolist: ").text(fullPath(setting)));
    }
    // The file is opened in the run's echolist mode, and an empty setting takes this way too. The
    // branch below therefore words an unset Echolist and a file that will not open separately.
    const ByteFacts facts = readByteFacts(setting, platform::thisBuild().echolistMode);
    if (!facts.opened) {
        uint32_t attributes = 0;
        // A directory is told apart after the failed open, because its remedy is another: name the
        // list inside it rather than look for a missing file or a program holding it.
        const bool directory =
            !setting.empty() && fileAttributes(setting, attributes).ok() && (attributes & attrDirectory) != 0;
        say(directory ? "  can be read: no, it is a directory, not a file" : "  can be read: no");
        Line problem;
        if (directory) {
            problem.text(fullPath(setting)).add(" is a directory, not a file: ");
            problems.addStop(Stage::echolist, openingVerdict(setting),
                             stopOpening(problem, setting).add(" after it has made its reserve copy; name the list "
                                                               "file itself in Echolist"));
            return false;
        }
        problem.add(setting.empty() ? "Echolist is not set: " : "the echolist cannot be opened");
        // A code is shown only for a sharing violation, where it helps to find the program in the
        // way; other failures keep the short wording.
        if (!setting.empty() && facts.error.is(platform::Failure::inUse)) errorText(problem.add(" "), facts.error);
        if (!setting.empty()) problem.add(": ");
        problems.addStop(Stage::echolist, openingVerdict(setting),
                         stopOpening(problem, setting).add(" after it has made its reserve copy"));
        if (!setting.empty()) driveProblem(fullPath(setting), problems);
        return false;
    }
    // The file opened, yet the run could not bound its reading. An ok status in sizeError means
    // that the size is beyond what a position reaches; a failed one means that there is no size at
    // all. The two map onto the two kinds of EcholistFailure below.
    if (!facts.sized) {
        Line size;
        size.add("  size: ");
        if (facts.sizeError.failed()) {
            size.add("the system cannot tell");
        } else if (facts.size == 0xFFFFFFFFu) {
            size.add("4 GiB or more");
        } else {
            size.number(facts.size).add(" bytes, 2 GiB or more");
        }
        say(size);
        EcholistFailure failure;
        failure.kind = facts.sizeError.ok() ? EcholistFailure::tooLarge : EcholistFailure::sizeUnknown;
        echolistProblem(failure, setting, problems);
        return false;
    }
    Line size;
    size.add("  size: ").number(facts.size).add(" bytes; line ends: ");
    describeLineEnds(facts, size);
    say(size);
    Line text;
    text.add("  text: ");
    // One valid sequence is not enough, since code page 866 text can form one by chance. The bytes
    // 8F E0 A8 A2 A5 E2 hold one valid sequence, E0 A8 A2, but also three invalid bytes, and so
    // count as 8-bit text.
    if (facts.utf8Sequences > 0 && facts.invalidUtf8 == 0) {
        say(text.add("looks like UTF-8: ").number(facts.utf8Sequences).add(" multi-byte sequence(s), none invalid"));
    } else if (facts.invalidUtf8 == 0) {
        // Neither sequences nor invalid bytes means that no byte of 80h or more was met, as each
        // such byte ends up in one of the two counts.
        say(text.add("plain ASCII"));
    } else {
        say(text.add("8-bit, not UTF-8 (code page 866, as the run takes it)"));
    }
    if (facts.byteOrderMark) byteOrderMarkProblem(setting, facts, problems);
    // Told whether the mark was reported, so that the same advice does not appear twice. The
    // answer goes out in otherForm and later keeps preview from adding guesses about why nothing
    // matches.
    otherForm = adviseConversion(setting, facts.byteOrderMark, problems);
    return true;
}

// Area names the scan can never reach: a name given twice (the first area of a name takes the
// description) and a name with small letters (the tags of the list are upper-cased).
void checkAreaNames(const ItemList<AreaEntry>& areas, Problems& problems) {
    AreaIndex* index = mem::create<AreaIndex>(areas);
    int32_t twice = 0, small = 0;
    ShortText firstTwice, firstSmall;
    for (int32_t i = 0; i < areas.count(); ++i) {
        const ShortText name = areas.at(i).name.value();
        // The index gives the first area of a name, so a later one finds an index other than its
        // own. With areas A, B, A the third finds 0, not 2, and is counted.
        if (index->find(name) != i) {
            if (twice++ == 0) firstTwice = name;
        } else if (!(upcaseText(name) == name)) {
            if (small++ == 0) firstSmall = name;
        }
    }
    mem::destroy(index);
    if (twice > 0) {
        Line problem;
        problems.add(problem.number(static_cast<uint64_t>(twice)).add(" area name(s) of fastecho.cfg are given twice (")
                         .quoted(firstTwice).add(", say): only the first area of a name gets its description; "
                                                 "remove the second from the tosser's setup"));
    }
    if (small > 0) {
        Line problem;
        problems.add(problem.number(static_cast<uint64_t>(small)).add(" area name(s) of fastecho.cfg hold small letters (")
                         .quoted(firstSmall).add(", say): the run upper-cases the echolist's tags, so no line can "
                                                 "match them; write the names in capitals in the tosser's setup"));
    }
}

void listAreas(const ShortText& setting, const ItemList<AreaEntry>& areas) {
    Line heading;
    say(heading.add("Areas of ").text(fullPath(setting)).add(": ").number(static_cast<uint64_t>(areas.count())));
    for (int32_t i = 0; i < areas.count(); ++i) {
        const AreaEntry& area = areas.at(i);
        Line line;
        line.add("  ").number(static_cast<uint64_t>(i + 1)).add(" ").text(area.name.value()).add(": ");
        // Only a null description is shown as empty; one that is there is quoted, so that blanks
        // at its ends can be seen.
        if (area.description.isNull()) {
            line.add("empty");
        } else {
            line.quoted(area.description.value());
        }
        say(line);
    }
}

// The run's plan, made by its own scan over the loaded areas: each write with its field.
// readsFlag: the echolist is the busy flag, which the run makes empty just before it reads it.
// The number of writes; -1 when the scan gives up.
int32_t preview(const ProgramSettings& settings, const Options& options, FastechoConfig& config, bool readsFlag,
                bool settingsStop, bool otherForm, Problems& problems) {
    const ItemList<AreaEntry>& areas = config.areas();

    // The notes outlive the scan: the callbacks fill them through the pointer, and everything
    // printed below draws on them. Each return must free them and the tag list.
    ScanNotes* notes = mem::create<ScanNotes>();
    if (options.listUnmatched) notes->unmatchedTags = mem::create<TextList>(16, 16);
    Logger* log = Logger::open(ShortText(), ShortText(), 0);
    // Must come before the scan, so that its warnings land in the notes instead of on the console.
    log->redirectConsole(noteLogLine, notes);
    const ScanObserver observer{noteUnmatched, notes};
    EcholistFailure failure;
    // The flag does not exist yet, so there is nothing to scan now. Once made it is empty, and an
    // empty plan is what the run would get from it.
    UpdatePlan* plan = readsFlag ? mem::create<UpdatePlan>()
                                 : scanEcholist(settings.echolist, settings.forceDesc, settings.upcaseFirstDescChar,
                                                areas, *log, &observer, &failure);
    Logger::close(log);
    // A null plan means that the scan gave up, with the reason in failure. The -1 returned sets
    // this apart from a plan that holds no writes.
    if (plan == nullptr) {
        echolistProblem(failure, settings.echolist, problems);
        mem::destroy(notes->unmatchedTags);
        mem::destroy(notes);
        return -1;
    }

    Line warned;
    say(warned.add("  lines the run warns about: ").number(static_cast<uint64_t>(notes->warnings)));
    for (int32_t i = 0; i < notes->warnings && i < warningsShown; ++i) {
        Line line;
        say(line.add("    Warning: ").text(notes->firstWarnings[i]));
    }
    if (notes->warnings > 0) {
        Line problem;
        problems.add(problem.number(static_cast<uint64_t>(notes->warnings))
                         .add(" echolist line(s) do not begin with a comma: the run warns about each and still "
                              "reads them; begin each area line with \",\""));
    }

    say(settingsStop ? "Preview of the writes once the settings are mended (the run stops at them now):"
                      : "Preview of the writes, in the run's order:");
    // One byte for each area, plus one so that a table without areas still asks for a block of at
    // least one byte. Cleared by hand, as 0 has to mean that no write touches the area.
    auto* written = static_cast<uint8_t*>(mem::allocate(static_cast<uint32_t>(areas.count()) + 1));
    __builtin_memset(written, 0, static_cast<uint32_t>(areas.count()) + 1);
    int32_t emptied = 0;  // descriptions a line with none would wipe out (ForceDesc)
    for (int32_t k = 0; k < plan->count(); ++k) {
        const PlannedWrite& write = plan->at(k);
        const AreaEntry& area = areas.at(write.areaIndex);
        const char* field = write.field;
        const uint32_t n = write.textLength();
        // 2 marks a write with text, 1 a write that leaves the field empty. Writes are taken in
        // the run's order, so when two name the same area the later one decides.
        written[write.areaIndex] = n > 0 ? 2 : 1;
        const ShortText now = area.description.value();
        // Compared with the description in the file now and not with an earlier write of the plan.
        // Writing nothing into an empty field loses nothing and is not counted.
        if (n == 0 && !now.empty()) ++emptied;
        Line line;
        line.add("  ").text(area.name.value()).add(": ");
        if (now.empty()) {
            line.add("empty");
        } else {
            line.quoted(now);
        }
        line.add(" -> ");
        if (n == 0) {
            line.add("empty");
        } else {
            line.add("\"").text(field, n).add("\"");
        }
        // The texts are compared only to explain the write. One that changes nothing stays in the
        // plan and counts like the others.
        if (now == ShortText(field, n)) {
            line.add(n == 0 ? " (already empty; counts as added)" : " (already this description; counts as added)");
        } else {
            line.add(now.empty() ? " (fills an empty field)" : " (replaces the description)");
        }
        say(line);
    }
    Line count;
    say(count.add("  descriptions to be written: ").number(static_cast<uint64_t>(plan->count())));
    // A list that gives the run nothing to do, when no other problem has told why already.
    if (!readsFlag && !otherForm && areas.count() > 0) {
        const ListTally tally = tallyList(settings.echolist, areas);
        Line problem;
        // From the most basic cause to the most general: no area lines at all, then swapped
        // columns, then a list that does not belong to this configuration. As many unmatched tags
        // as area lines means that no tag hit.
        if (tally.areaLines == 0) {
            problems.add(problem.add("the echolist holds no area lines: the run writes no description; check that "
                                     "Echolist names the list, and that the list is not empty"));
        } else if (notes->unmatched >= tally.areaLines && tally.swapped > 0) {
            problems.add(problem.add("the echolist's columns look swapped: ")
                             .number(static_cast<uint64_t>(tally.swapped))
                             .add(" line(s) give an area name of fastecho.cfg where the description goes, and no tag "
                                  "matches an area; write each line as ,TAG,Description"));
        } else if (notes->unmatched >= tally.areaLines) {
            problems.add(problem.add("none of the ").number(static_cast<uint64_t>(notes->unmatched))
                             .add(" entries of the echolist matches an area of fastecho.cfg: the run writes no "
                                  "description; check that Echolist and FastechoCfg belong together (--unmatched "
                                  "lists the tags)"));
        }
    }
    if (emptied > 0) {
        Line problem;
        problems.add(problem.add("ForceDesc is on and echolist lines give no description: the run would empty ")
                         .number(static_cast<uint64_t>(emptied))
                         .add(" description(s) now in fastecho.cfg; give those lines descriptions, or turn ForceDesc off"));
    }

    int32_t withoutDescription = 0;
    // An area lacks a description when its last write empties it, or when no write touches it and
    // it has none now. Of three areas, one emptied, one given text and one untouched with a null
    // description, two are counted.
    for (int32_t i = 0; i < areas.count(); ++i)
        if (written[i] == 1 || (written[i] == 0 && areas.at(i).description.isNull())) ++withoutDescription;
    mem::release(written);
    say("Coverage:");
    Line empty;
    say(empty.add("  areas without a description after the run: ")
             .number(static_cast<uint64_t>(withoutDescription))
             .add(" of ")
             .number(static_cast<uint64_t>(areas.count())));
    Line unmatched;
    say(unmatched.add("  list entries that match no area: ").number(static_cast<uint64_t>(notes->unmatched)));
    if (notes->unmatchedTags != nullptr) {
        say("Echolist tags that match no area:");
        notes->unmatchedTags->forEach([](const HeapText& tag) {
            Line line;
            say(line.add("  ").text(heapTextValue(tag)));
        });
        // The list may have stopped at the build's capacity while the count went on. With 20 tags
        // counted and 16 held, the line says "and 4 more".
        if (notes->unmatchedTags->count() < notes->unmatched) {
            Line more;
            say(more.add("  and ").number(static_cast<uint64_t>(notes->unmatched - notes->unmatchedTags->count()))
                     .add(" more"));
        }
    }
    mem::destroy(notes->unmatchedTags);
    mem::destroy(notes);
    // Read out before the plan is destroyed, as the count goes with it.
    const int32_t writes = plan->count();
    mem::destroy(plan);
    return writes;
}

}  // namespace

void capacityProblem(Stage stage, Problems& problems) {
    const platform::BuildValues& build = platform::thisBuild();
    Line problem;
    // The figure comes from this build's own values, so the text names the limit that the user
    // would really hit.
    problem.add(build.programName).add(" keeps at most ").number(static_cast<uint64_t>(build.listCapacity))
        .add(" items in a list, and ");
    switch (stage) {
        case Stage::settings:
            problem.add("the settings give more values than that");
            break;
        case Stage::areaTable:
            problem.add("fastecho.cfg holds more area records than that");
            break;
        case Stage::echolist:
            problem.add("the echolist gives more entries than that");
            break;
        default:
            problem.add("the setup gives more than that");
            break;
    }
    problem.add(": the run ends in run-time error 214 (exit code 214)");
    // Relies on the order of the Stage values: those after busyFlag come once the reserve copy is
    // made. A new stage has to be put in its proper place for this sentence to stay true.
    if (stage > Stage::busyFlag) problem.add(" after it has made its reserve copy");
    problem.add("; run velkor-w32 or velkor-os2, which keep more");
    Line verdict;
    problems.addStop(stage, verdict.add("the run would end in run-time error 214"), problem);
}

int32_t checkFiles(const ProgramSettings& settings, const Options& options, bool settingsStop, Problems& problems) {
    // Stays -1 unless preview gives a count, so a setup whose files cannot be read is told apart
    // from one with 0 writes.
    int32_t writes = -1;
    checkLogFile(settings.logFile, problems);
    // Both settings must be filled before the paths are compared, so that two unset names do not
    // pass for one file. Full paths are compared because the same file can be given in different
    // ways.
    if (!settings.logFile.empty() && !settings.echolist.empty() &&
        sameName(fullPath(settings.logFile), fullPath(settings.echolist))) {
        Line problem;
        problems.add(problem.add("LogFile and Echolist name the same file, ").text(fullPath(settings.echolist))
                         .add(": the run reads its own log lines back as list lines, warns about them, and the list "
                              "grows with every run; give the log a file of its own"));
    }
    if (!settings.echolist.empty() && !settings.fastechoCfg.empty() &&
        sameName(fullPath(settings.echolist), fullPath(settings.fastechoCfg))) {
        Line problem;
        problems.add(problem.add("Echolist names fastecho.cfg, ").text(fullPath(settings.fastechoCfg))
                         .add(": the run would read the tosser's binary file as its list and match nothing; name the "
                              "echolist"));
    }
    // The stage is set before the work it covers. checkConfig moves it on to areaTable itself, and
    // it is set to echolist below.
    enterStage(Stage::configOpen);
    ConfigFacts facts = checkConfig(settings.fastechoCfg, problems);
    if (facts.config != nullptr) {
        // Needs only the header, so it is done even when the area table could not be read whole.
        // The two area sections below wait for areasRead.
        checkBusyFlag(*facts.config, problems);
        // The descriptions as fastecho.cfg holds them now.
        if (options.listAreas && facts.areasRead) listAreas(settings.fastechoCfg, facts.config->areas());
        if (facts.areasRead) checkAreaNames(facts.config->areas(), problems);
    }
    // A setup can name the busy flag as its echolist: it is there, empty, once the run made it.
    const bool readsFlag = facts.config != nullptr && !settings.echolist.empty() &&
                           sameName(fullPath(settings.echolist), fullPath(facts.config->busyFlagPath())) &&
                           !facts.config->busyFlagExists();
    // The flag case leaves both at these values: the list will open, and it has no foreign form.
    // Otherwise checkEcholistFile decides, and it sets otherForm only when it returns true.
    bool echolistOpens = true, otherForm = false;
    enterStage(Stage::echolist);
    if (readsFlag) {
        Line heading;
        say(heading.add("Echolist: ").text(fullPath(settings.echolist)));
        say("  it is the busy flag, which the run makes, empty, before it reads it");
    } else {
        // Done even without a usable fastecho.cfg, so that one run of the check shows the troubles
        // of both files.
        echolistOpens = checkEcholistFile(settings.echolist, problems, otherForm);
    }
    if (facts.config != nullptr) {
        // The run that cannot read the whole table stops before its scan.
        if (echolistOpens && facts.areasRead)
            writes = preview(settings, options, *facts.config, readsFlag, settingsStop, otherForm, problems);
        // Ends the life of the object that checkConfig opened. The areas and the flag path belong
        // to it, so this has to stay behind the preview.
        FastechoConfig::release(facts.config);
    }
    return writes;
}

}  // namespace check
