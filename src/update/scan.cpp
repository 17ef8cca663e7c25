// The echolist scan: each line gives a tag and a description; the first area of that name
// takes the description, and the plan gets a write of its field. Nothing is written to
// fastecho.cfg here, and the area list is only read.
#include "update/scan.h"

#include "echolist/echolistline.h"
#include "files/bufferedfile.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "text/text.h"
#include "update/areaindex.h"
#include "update/linereader.h"

namespace {

// An echolist of a million lines is 80 MB: it is read in large blocks, each a single call. A
// heap without room for one beside the rest of the scan's needs gets the small buffer the
// run has always had, so that a run that fitted the heap still fits it.
constexpr uint32_t largeEcholistBuffer = 262144;
constexpr uint32_t smallEcholistBuffer = 16384;

uint32_t echolistBufferSize() {
    return mem::largestFreeBlock() / 4 >= largeEcholistBuffer ? largeEcholistBuffer : smallEcholistBuffer;
}

// One echolist line, taken apart where it stands: an echolist can hold a million lines, and a
// copy of each would cost as much as the rest of the work on it. Only the tag is copied, to be
// upper-cased.
struct ScanLine {
    const char* chars = nullptr;  // in the echolist's buffer, or in the holder
    const char* readable = nullptr;  // how far the bytes behind chars may be read
    uint32_t length = 0;
    int32_t number = 0;
    bool isArea = false;  // neither empty nor a comment
    bool warns = false;   // no comma in front of the tag
    uint32_t tagLength = 0;
    uint32_t rest = 0;  // where the search for the description starts
    uint32_t end = 0;   // behind the last character that is not blank
    AreaIndex::Lookup lookup;
    char tag[ShortText::maxLength + 16];
};

// Lines read ahead of their turn: enough for the index memory of their tags to arrive while
// the lines in front of them are handled. They all stand in one fill of the buffer.
constexpr uint32_t batchLines = 32;

struct Batch {
    ScanLine lines[batchLines];
    ShortText holder;  // the first line, when it had to be read across a refill
};

// What every line of one scan is settled against, and what the lines before have given each
// area: whether it holds a description now (from the file, or from the last line that took
// it), and the last write of it in the plan.
struct Scan {
    const ShortText& echolist;
    bool forceDesc;
    bool upcaseFirst;
    const AreaIndex& index;
    UpdatePlan& plan;
    Logger& log;
    const ScanObserver* observer;
    uint8_t* holdsText;  // per area
    int32_t* lastWrite;  // per area: the index in the plan, or -1
};

void takeApart(ScanLine& line, const AreaIndex& index) {
    EcholistLine fields;
    echolist::takeApartToTag(line.chars, line.length, fields);
    line.isArea = fields.isArea;
    if (!line.isArea) return;
    line.warns = fields.warns;
    const uint32_t hash =
        areahash::ofTag(line.chars + fields.tagFirst, line.chars + fields.end, line.readable, line.tag, line.tagLength);
    line.rest = fields.tagFirst + line.tagLength;
    line.end = fields.end;
    line.lookup = index.begin(hash);
}

// In echolist order: whether an area takes the description depends on the lines before.
void settle(ScanLine& line, const Scan& scan) {
    if (line.warns)
        scan.log.warning(ShortText("[file ") + scan.echolist + ShortText(", line ") + intToText(line.number) +
                         ShortText("] - unknown shit"));
    const int32_t areaIndex = scan.index.finish(line.lookup, line.tag, line.tagLength);
    if (areaIndex < 0) {
        if (scan.observer != nullptr)
            scan.observer->unmatched(scan.observer->context, line.tag, line.tagLength, line.number);
        return;
    }
    if (!scan.forceDesc && scan.holdsText[areaIndex] != 0) return;
    // Most lines name no area that takes a description: only now is the second field read.
    uint32_t i = line.rest, first = 0, last = 0;
    echolist::nextField(line.chars, i, line.end, first, last);
    // The line's text, not the field, tells: a description that begins with a NUL still holds
    // one, though its field is all zeros.
    scan.holdsText[areaIndex] = last > first ? 1 : 0;
    scan.lastWrite[areaIndex] = scan.plan.count();
    descriptionField(line.chars + first, last - first, scan.upcaseFirst, scan.plan.add(areaIndex).field);
}

// An area taken by more than one line is written once for each, every time with the text of
// the last of them, which is the text its field ends with.
void giveEachWriteTheLastText(const Scan& scan) {
    for (int32_t k = 0; k < scan.plan.count(); ++k) {
        PlannedWrite& write = scan.plan.at(k);
        const int32_t last = scan.lastWrite[write.areaIndex];
        if (last != k) __builtin_memcpy(write.field, scan.plan.at(last).field, DescriptionFieldSize);
    }
}

// Each step over the whole batch before the next, so that the memory a step asks for has
// come in by the time the step after it reads it.
void scanBatch(Batch& batch, uint32_t count, const Scan& scan) {
    for (uint32_t k = 0; k < count; ++k) takeApart(batch.lines[k], scan.index);
    for (uint32_t k = 0; k < count; ++k)
        if (batch.lines[k].isArea) scan.index.advance(batch.lines[k].lookup);
    // Most lines name no area: without an observer to tell, or a warning, they are done.
    for (uint32_t k = 0; k < count; ++k) {
        const ScanLine& line = batch.lines[k];
        if (line.isArea && (!line.lookup.missed() || line.warns || scan.observer != nullptr)) settle(batch.lines[k], scan);
    }
}

}  // namespace

UpdatePlan* scanEcholist(const ShortText& echolistName, bool forceDesc, bool upcaseFirst, const ItemList<AreaEntry>& areas,
                         Logger& log, const ScanObserver* observer, EcholistFailure* failure) {
    EcholistFailure none;
    EcholistFailure& failed = failure != nullptr ? *failure : none;
    failed = EcholistFailure();
    BufferedFile* echolist =
        mem::create<BufferedFile>(echolistName, platform::thisBuild().echolistMode, echolistBufferSize());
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
    UpdatePlan* plan = mem::create<UpdatePlan>();

    const AreaIndex index(areas);
    const uint32_t areaCount = static_cast<uint32_t>(areas.count());
    auto* holdsText = static_cast<uint8_t*>(mem::allocate(areaCount + 1));
    auto* lastWrite = static_cast<int32_t*>(mem::allocate((areaCount + 1) * sizeof(int32_t)));
    for (uint32_t a = 0; a < areaCount; ++a) {
        holdsText[a] = areas.at(static_cast<int32_t>(a)).description.isNull() ? 0 : 1;
        lastWrite[a] = -1;
    }
    const Scan scan{echolistName, forceDesc, upcaseFirst, index, *plan, log, observer, holdsText, lastWrite};
    Batch* batch = mem::create<Batch>();
    int32_t lineNumber = 0;
    for (;;) {
        uint32_t count = 0;
        BufferedLines buffered(echolist);
        while (count < batchLines && !atEndOfFile(echolist) && echolist->position() < sizeAtOpen) {
            ScanLine& line = batch->lines[count];
            // A line's characters start where the reader stands: line ends are consumed whole.
            const int32_t lineStart = echolist->position();
            line.readable = buffered.limit();
            if (!buffered.take(line.chars, line.length)) {
                // The refill would take the characters of the lines before from under them.
                if (count > 0) break;
                readLine(echolist, batch->holder);
                line.chars = batch->holder.chars();
                line.length = batch->holder.length();
                line.readable = line.chars + line.length;
                buffered = BufferedLines(echolist);  // at the refilled buffer
            }
            if (static_cast<int64_t>(lineStart) + line.length > sizeAtOpen)
                line.length = static_cast<uint32_t>(sizeAtOpen - lineStart);
            line.number = ++lineNumber;
            ++count;
        }
        // The end of the list is a read that brings nothing (unless one has already met it),
        // as it is for any reader: a disk that fails there fails the scan as it would behind
        // any other block.
        if (count == 0 && sizeAtOpen > 0 && !echolist->failed() && !echolist->hasBufferedBytes())
            echolist->readByte();
        // A read that failed is no end of the file: what stands behind it is unknown, and a
        // run that went on would report the areas of the lines read as all there were.
        if (echolist->error().failed()) {
            failed.kind = EcholistFailure::readFailed;
            failed.errorCode = echolist->error().code;
            mem::destroy(batch);
            mem::destroy(echolist);
            mem::release(lastWrite);
            mem::release(holdsText);
            mem::destroy(plan);
            return nullptr;
        }
        if (count == 0) break;
        scanBatch(*batch, count, scan);
    }
    mem::destroy(batch);
    mem::destroy(echolist);
    giveEachWriteTheLastText(scan);
    mem::release(lastWrite);
    mem::release(holdsText);
    return plan;
}
