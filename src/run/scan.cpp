// The echolist scan: each line gives a tag and a description; the first area of that name
// takes the description and is queued for the writer. Nothing is written to fastecho.cfg here.
#include "log/logger.h"
#include "platform/variants.h"
#include "run/areaindex.h"
#include "run/run.h"
#include "runtime/memory.h"
#include "util/bufferedfile.h"
#include "util/linereader.h"
#include "util/text.h"

namespace {

constexpr uint32_t echolistBufferSize = 16384;

bool isBlank(char c) { return BlankChars.contains(c); }

// True when the four characters, upper-cased, are the status word.
bool isStatusWord(const char* chars, const char (&word)[5]) {
    for (uint32_t k = 0; k < 4; ++k)
        if (upcaseChar(chars[k]) != word[k]) return false;
    return true;
}

// The field that starts at or after i, as extractWord with the comma as the only delimiter
// finds it: commas in front of it are skipped, and it runs up to the next comma or end.
void nextField(const char* chars, uint32_t& i, uint32_t end, uint32_t& first, uint32_t& last) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highBits = ones * 0x80;
    while (i < end && chars[i] == ',') ++i;
    first = i;
    // Eight characters a step up to the word that holds a comma (a zero byte after the XOR).
    for (; end - i >= 8; i += 8) {
        uint64_t word;
        __builtin_memcpy(&word, chars + i, 8);
        word ^= ones * ',';
        if ((word - ones) & ~word & highBits) break;
    }
    while (i < end && chars[i] != ',') ++i;
    last = i;
}

// The line is taken apart in place, by positions: one echolist can hold a million lines, and
// each copy of a text costs as much as the rest of the work on it.
}  // namespace

void scanLine(const ShortText& line, int32_t lineNumber, const AreaIndex& index) {
    Run& run = theRun();
    const char* chars = line.chars();
    uint32_t start = 0;
    uint32_t end = line.length();
    while (start < end && isBlank(chars[start])) ++start;
    while (end > start && isBlank(chars[end - 1])) --end;
    if (start == end || chars[start] == ';') return;
    if (end - start >= 4 && (isStatusWord(chars + start, "HOLD") || isStatusWord(chars + start, "DOWN"))) start += 4;
    if (start == end || chars[start] != ',')
        run.log->warning(ShortText("[file ") + run.settings.echolist + ShortText(", line ") + intToText(lineNumber) +
                         ShortText("] - unknown shit"));

    uint32_t i = start, first = 0, last = 0;
    nextField(chars, i, end, first, last);
    ShortText tag(chars + first, last - first);
    upcaseInPlace(tag);
    const int32_t areaIndex = index.find(tag);
    if (areaIndex < 0) return;
    AreaEntry& area = run.config->areas().at(areaIndex);
    if (!run.settings.forceDesc && !area.description.isNull()) return;
    // Most lines name no area that takes a description: only now is the second field read.
    nextField(chars, i, end, first, last);
    setHeapText(area.description, ShortText(chars + first, last - first));
    UpdateItem* item = mem::create<UpdateItem>();
    item->areaIndex = areaIndex;
    run.updates->append(item);
}

void scanEcholist() {
    Run& run = theRun();
    BufferedFile* echolist =
        mem::create<BufferedFile>(run.settings.echolist, platform::thisBuild().echolistMode, echolistBufferSize);
    if (echolist->status() != 0) {
        releaseFastechoConfig();
        mem::destroy(echolist);
        run.log->fatal(ShortText("unable to open file ") + run.settings.echolist);
    }
    run.updates = mem::create<UpdateList>(16, 1);

    // The file is read as it stood when opened: when the log is this same file, each warning
    // would otherwise come back as a new bad line and the scan would never end.
    const int32_t sizeAtOpen = echolist->size();
    const AreaIndex index(run.config->areas());
    int32_t lineNumber = 0;
    ShortText line;
    while (!atEndOfFile(echolist) && echolist->position() < sizeAtOpen) {
        // A line's characters start where the reader stands: line ends are consumed whole.
        const int32_t lineStart = echolist->position();
        readLine(echolist, line);
        ++lineNumber;
        if (static_cast<int64_t>(lineStart) + line.length() > sizeAtOpen)
            line.truncate(static_cast<uint32_t>(sizeAtOpen - lineStart));
        scanLine(line, lineNumber, index);
    }
    mem::destroy(echolist);
}
