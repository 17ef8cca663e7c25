// The program's entry: start-up in its fixed order, then each run step once, then exit code 0.
// A step that cannot go on does not return; it stops the process.
#include "run/run.h"

#include "exitreport/exitreport.h"
#include "log/console.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "run/holdings.h"
#include "run/scan.h"
#include "run/writer.h"
#include "runtime/memory.h"
#include "runtime/runerror.h"
#include "settings/programsettings.h"
#include "util/files.h"
#include "util/text.h"

namespace {

constexpr const char* buildStamp = "16:28:55 11/07/2000";

}  // namespace

ShortText titleText() {
    return ShortText("Velkor ") + ShortText(platform::thisBuild().titleTag) + ShortText(" ver 0.3");
}

void printBanner() {
    Console::writeLine(ShortText("\r\n") + titleText() + ShortText(" (compiled on ") + ShortText(buildStamp) +
                       ShortText(")"));
    Console::writeLine("  starting");
}

Logger* openLog(const ShortText& logFile) {
    if (logFile.empty()) return Logger::open(ShortText(), ShortText(), 0);
    Console::writeLine(ShortText("  opening log-file: ") + logFile);
    Logger* log = Logger::open(logFile, "K.T.", 1);
    log->writeFileOnly(titleText() + ShortText(" started:"), '>');
    return log;
}

void printSummary(Logger*& log, uint32_t descriptionsAdded, HeapMeter& heapMeter) {
    // At most one per UpdateList item, so well inside the signed range.
    const int32_t added = static_cast<int32_t>(descriptionsAdded);
    log->write(ShortText("  description(s) were added to ") + intToText(added) + ShortText(" area(s)"), 'i');
    log->write(titleText() + ShortText(" finished."), '>');
    Logger::close(log);
    Console::writeLine(ShortText("[memory leak = ") + heapMeter.differenceText() + ShortText("]"));
}

extern "C" void velkorMain() {
    ProgramDir = programDirectory();
    // From here on a processor fault is a run-time error too, and ends in the exit report.
    rt::installFaultHandling();
    ExitReport::install();
    // velkorMain never returns, so what lives here lives until the process ends.
    Holdings held;
    releaseAtEnd(held);
    HeapMeter heapMeter;
    heapMeter.start();

    printBanner();
    ShortText settingsPath;
    ProgramSettings settings;
    readSettings(settingsPath, settings);
    Logger* log = openLog(settings.logFile);
    FastechoConfig& config = prepareFastechoConfig(settings.fastechoCfg, *log, held);
    UpdateList* updates = scanEcholist(settings.echolist, settings.forceDesc, config.areas(), *log);
    if (updates == nullptr) log->fatal(ShortText("unable to open file ") + settings.echolist);
    const uint32_t added = writeDescriptions(config, *updates, settings.upcaseFirstDescChar, *log);
    releaseFastechoConfig(held);
    mem::destroy(updates);
    printSummary(log, added, heapMeter);
    rt::halt(0);
}
