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
constexpr CharSet CommaChars(",");

}  // namespace

void scanLine(ShortText line, int32_t lineNumber, const AreaIndex& index) {
    Run& run = theRun();
    trimBlanks(line);
    if (line.empty() || line[0] == ';') return;
    const ShortText prefix = upcaseText(line.slice(0, 4));
    if (prefix == ShortText("HOLD") || prefix == ShortText("DOWN")) line.erase(0, 4);
    if (line.empty() || line[0] != ',')
        run.log->warning(ShortText("[file ") + run.settings.echolist + ShortText(", line ") + intToText(lineNumber) +
                         ShortText("] - unknown shit"));

    const ShortText tag = upcaseText(extractWord(line, CommaChars, 1));
    const ShortText description = extractWord(line, CommaChars, 2);
    const int32_t areaIndex = index.find(tag);
    if (areaIndex < 0) return;
    AreaEntry& area = run.config->areas().at(areaIndex);
    if (!run.settings.forceDesc && !area.description.isNull()) return;
    setHeapText(area.description, description);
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
