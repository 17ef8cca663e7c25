// velkor-check: what a run of this build would do with its setup, said in words, with nothing
// written. The sections follow the run's steps; each reads with the run's own code.
#pragma once

#include <cstdint>

#include "check/report.h"
#include "platform/platform.h"
#include "runtime/shorttext.h"
#include "settings/programsettings.h"

namespace check {

struct Options {
    ShortText settingsFile;  // as given, or the run's own: ProgramDir + "Velkor.cfg"
    bool listAreas = false;
    bool listUnmatched = false;
};

// The settings as the run would take them, and whether the run would stop on them.
struct SettingsOutcome {
    ProgramSettings settings;
    bool runStops = false;
};

// Each section prints its facts and adds what looks wrong to problems.
// given: named on the command line, where the run reads only the Velkor.cfg beside it.
void checkSettings(const ShortText& settingsFile, bool given, SettingsOutcome& outcome, Problems& problems);
// fastecho.cfg, its reserve copy, header and table, the busy flag, the echolist, and the
// preview of the writes; the area list when asked. settingsStop: the run stops at its settings,
// so the preview is what it would write once they are mended. The number of writes of the
// preview; -1 when there is none.
int32_t checkFiles(const ProgramSettings& settings, const Options& options, bool settingsStop, Problems& problems);
// A list past the build's capacity, met in the section of that stage: the run ends there in
// run-time error 214 too.
void capacityProblem(Stage stage, Problems& problems);

// The host beneath the host programs (none on a real system, where both add nothing): the
// host directory that a full path's drive stands for, added to a line as " (Z:\ stands for the
// host directory /)"; and, for a full path the run does not find, why the drive map gives no
// such drive, when it does not (told once a drive).
Line& hostDirectoryOf(Line& line, const ShortText& path);
void driveProblem(const ShortText& path, Problems& problems);

// Line ends of a file's raw bytes, and whether they look like UTF-8.
struct ByteFacts {
    bool opened = false;
    platform::Status error{};
    uint64_t size = 0;
    // The size could be told; else the platform's status in sizeError (ok: a size no position
    // reaches, given in size; past 32 bits 4 GiB - 1).
    bool sized = false;
    platform::Status sizeError{};
    uint32_t crLf = 0, lfOnly = 0, crOnly = 0;
    bool byteOrderMark = false;
    uint32_t utf8Sequences = 0;  // valid multi-byte sequences
    uint32_t invalidUtf8 = 0;    // bytes of 80h and more outside one
    uint32_t zeroBytes = 0;
    uint8_t head[64] = {};       // the first bytes
    uint32_t headLength = 0;
    // The first Ctrl-Z, where the run's text reading ends, and the line it stands in; after:
    // the bytes behind it other than line ends, blanks and further Ctrl-Zs.
    bool ctrlZ = false;
    uint64_t ctrlZAt = 0;
    uint32_t ctrlZLine = 0;
    uint64_t textAfterCtrlZ = 0;
    bool utf16() const;  // a UTF-16 byte-order mark, or a zero byte beside most letters
};
ByteFacts readByteFacts(const ShortText& name, uint16_t modeWord);
void describeLineEnds(const ByteFacts& facts, Line& line);
// An echolist in another set than code page 866 or in the .NA form: what it is, and the
// velkor-list command line that makes it into the run's list; true when it is either.
// markTold: a UTF-8 byte-order mark was told of already, with the same advice.
bool adviseConversion(const ShortText& echolist, bool markTold, Problems& problems);
// Where that advice puts the converted list: beside it, with .lst for its extension (.866 for
// a .lst); a path as a word of a command line, quoted when it holds a blank.
ShortText convertedName(const ShortText& echolist);
Line& pathWord(Line& line, const ShortText& path);

}  // namespace check
