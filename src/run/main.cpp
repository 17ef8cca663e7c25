// The run's entry: start-up in its fixed order, then each run step once, then exit code 0.
// A step that cannot go on does not return; it stops the process. Only the run links it.
#include "exitreport/exitreport.h"
#include "files/files.h"
#include "platform/platform.h"
#include "run/holdings.h"
#include "run/request.h"
#include "run/run.h"
#include "runtime/memory.h"
#include "runtime/runerror.h"
#include "settings/programsettings.h"
#include "update/scan.h"
#include "update/writer.h"

namespace {

constexpr size_t commandLineSize = 1024;

}  // namespace

extern "C" void velkorMain() {
    ProgramDir = programDirectory();
    // A word of help or version is answered before anything is read: no file is opened for it.
    char commandLine[commandLineSize];
    platform::commandArguments(commandLine, sizeof commandLine);
    switch (requestOf(commandLine)) {
        case Request::help:
            printUsage(ProgramDir + ShortText("Velkor.cfg"));
            rt::halt(0);
        case Request::version:
            printVersion();
            rt::halt(0);
        case Request::run:
            break;
    }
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
    UpdatePlan* plan =
        scanEcholist(settings.echolist, settings.forceDesc, settings.upcaseFirstDescChar, config.areas(), *log);
    if (plan == nullptr) log->fatal(ShortText("unable to open file ") + settings.echolist);
    beginWrites(held, plan->count());
    const uint32_t added = writeDescriptions(config, *plan, *log);
    finishWrites(held);
    mem::destroy(plan);
    printSummary(log, added, heapMeter);
    rt::halt(0);
}
