// The echolist scan: each line gives a tag and a description; the first area of that name
// takes the description and is queued for the writer. Nothing is written to fastecho.cfg here.
#include "run/scan.h"

#include "platform/variants.h"
#include "run/areaindex.h"
#include "runtime/memory.h"
#include "util/bufferedfile.h"
#include "util/echolistline.h"
#include "util/linereader.h"
#include "util/text.h"

namespace {

constexpr uint32_t echolistBufferSize = 16384;

// One echolist line, taken apart where it stands: an echolist can hold a million lines, and a
// copy of each would cost as much as the rest of the work on it. Only the tag is copied, to be
// upper-cased.
struct ScanLine {
    const char* chars = nullptr;  // in the echolist's buffer, or in the holder
    uint32_t length = 0;
    int32_t number = 0;
    bool isArea = false;  // neither empty nor a comment
    bool warns = false;   // no comma in front of the tag
    uint32_t tagLength = 0;
    uint32_t rest = 0;  // where the search for the description starts
    uint32_t end = 0;   // behind the last character that is not blank
    AreaIndex::Lookup lookup;
    char tag[ShortText::maxLength];
};

// Lines read ahead of their turn: enough for the index memory of their tags to arrive while
// the lines in front of them are handled. They all stand in one fill of the buffer.
constexpr uint32_t batchLines = 32;

struct Batch {
    ScanLine lines[batchLines];
    ShortText holder;  // the first line, when it had to be read across a refill
};

// What every line of one scan is settled against.
struct Scan {
    const ShortText& echolist;
    bool forceDesc;
    const AreaIndex& index;
    UpdateList& updates;
    Logger& log;
    const ScanObserver* observer;
};

void takeApart(ScanLine& line, const AreaIndex& index) {
    EcholistLine fields;
    echolist::takeApart(line.chars, line.length, fields);
    line.isArea = fields.isArea;
    if (!line.isArea) return;
    line.warns = fields.warns;
    line.tagLength = fields.tagLast - fields.tagFirst;
    upcaseCopy(line.chars + fields.tagFirst, line.tagLength, line.tag);
    line.rest = fields.rest;
    line.end = fields.end;
    line.lookup = index.begin(line.tag, line.tagLength);
}

// In echolist order: whether an area takes the description depends on the lines before.
void settle(ScanLine& line, const Scan& scan) {
    if (!line.isArea) return;
    if (line.warns)
        scan.log.warning(ShortText("[file ") + scan.echolist + ShortText(", line ") + intToText(line.number) +
                         ShortText("] - unknown shit"));
    AreaEntry* area = nullptr;
    const int32_t areaIndex = scan.index.finish(line.lookup, line.tag, line.tagLength, area);
    if (areaIndex < 0) {
        if (scan.observer != nullptr)
            scan.observer->unmatched(scan.observer->context, line.tag, line.tagLength, line.number);
        return;
    }
    if (!scan.forceDesc && !area->description.isNull()) return;
    // Most lines name no area that takes a description: only now is the second field read.
    uint32_t i = line.rest, first = 0, last = 0;
    echolist::nextField(line.chars, i, line.end, first, last);
    area->description.set(line.chars + first, last - first);
    UpdateItem* item = mem::create<UpdateItem>();
    item->areaIndex = areaIndex;
    scan.updates.append(item);
}

// Each step over the whole batch before the next, so that the memory a step asks for has
// come in by the time the step after it reads it.
void scanBatch(Batch& batch, uint32_t count, const Scan& scan) {
    for (uint32_t k = 0; k < count; ++k) takeApart(batch.lines[k], scan.index);
    for (uint32_t k = 0; k < count; ++k)
        if (batch.lines[k].isArea) scan.index.advance(batch.lines[k].lookup);
    for (uint32_t k = 0; k < count; ++k) settle(batch.lines[k], scan);
}

}  // namespace

UpdateList* scanEcholist(const ShortText& echolistName, bool forceDesc, ItemList<AreaEntry>& areas, Logger& log,
                         const ScanObserver* observer, EcholistFailure* failure) {
    EcholistFailure none;
    EcholistFailure& failed = failure != nullptr ? *failure : none;
    failed = EcholistFailure();
    BufferedFile* echolist =
        mem::create<BufferedFile>(echolistName, platform::thisBuild().echolistMode, echolistBufferSize);
    // The file is read as it stood when opened: when the log is this same file, each warning
    // would otherwise come back as a new bad line and the scan would never end. So a file
    // without a size is not read: one that no position can reach (2 GiB and more), or one
    // whose size the platform cannot tell (a pipe), which would pass for an empty one.
    if (echolist->failed()) {
        failed.kind = EcholistFailure::notOpened;
        failed.errorCode = echolist->error().code;
        mem::destroy(echolist);
        return nullptr;
    }
    const int32_t sizeAtOpen = echolist->size();
    if (sizeAtOpen < 0) {
        failed.kind = echolist->error().ok() ? EcholistFailure::tooLarge : EcholistFailure::sizeUnknown;
        failed.errorCode = echolist->error().code;
        mem::destroy(echolist);
        return nullptr;
    }
    UpdateList* updates = mem::create<UpdateList>(16, 1);

    const AreaIndex index(areas);
    const Scan scan{echolistName, forceDesc, index, *updates, log, observer};
    Batch* batch = mem::create<Batch>();
    int32_t lineNumber = 0;
    for (;;) {
        uint32_t count = 0;
        while (count < batchLines && !atEndOfFile(echolist) && echolist->position() < sizeAtOpen) {
            ScanLine& line = batch->lines[count];
            // A line's characters start where the reader stands: line ends are consumed whole.
            const int32_t lineStart = echolist->position();
            if (!takeBufferedLine(echolist, line.chars, line.length)) {
                // The refill would take the characters of the lines before from under them.
                if (count > 0) break;
                readLine(echolist, batch->holder);
                line.chars = batch->holder.chars();
                line.length = batch->holder.length();
            }
            if (static_cast<int64_t>(lineStart) + line.length > sizeAtOpen)
                line.length = static_cast<uint32_t>(sizeAtOpen - lineStart);
            line.number = ++lineNumber;
            ++count;
        }
        // A read that failed is no end of the file: what stands behind it is unknown, and a
        // run that went on would report the areas of the lines read as all there were.
        if (echolist->error().failed()) {
            failed.kind = EcholistFailure::readFailed;
            failed.errorCode = echolist->error().code;
            mem::destroy(batch);
            mem::destroy(echolist);
            mem::destroy(updates);
            return nullptr;
        }
        if (count == 0) break;
        scanBatch(*batch, count, scan);
    }
    mem::destroy(batch);
    mem::destroy(echolist);
    return updates;
}
