// The run's own steps: the banner, the log's opening and the summary. The entry that calls
// the steps in order is in main.cpp.
#include "run/run.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "text/text.h"

namespace {

constexpr const char* buildStamp = "16:28:55 11/07/2000";

}  // namespace

ShortText titleText() {
    return ShortText("Velkor ") + ShortText(platform::thisBuild().titleTag) + ShortText(" ver 0.3");
}

ShortText bannerText() { return titleText() + ShortText(" (compiled on ") + ShortText(buildStamp) + ShortText(")"); }

void printBanner() {
    Console::writeLine(ShortText("\r\n") + bannerText());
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
    // At most one per write of the plan, so well inside the signed range.
    const int32_t added = static_cast<int32_t>(descriptionsAdded);
    log->write(ShortText("  description(s) were added to ") + intToText(added) + ShortText(" area(s)"), 'i');
    log->write(titleText() + ShortText(" finished."), '>');
    Logger::close(log);
    Console::writeLine(ShortText("[memory leak = ") + heapMeter.differenceText() + ShortText("]"));
}
