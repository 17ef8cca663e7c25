// The program's entry: start-up in its fixed order, then each run step once, then exit code 0.
// A step that cannot go on does not return; it stops the process.
#include "run/run.h"

#include "exitreport/exitreport.h"
#include "log/console.h"
#include "platform/platform.h"
#include "platform/variants.h"
#include "runtime/runerror.h"
#include "util/files.h"
#include "util/text.h"

namespace {

constinit Run runState{};

constexpr const char* buildStamp = "16:28:55 11/07/2000";
constexpr const char* busyText = "another copy of fastecho/feutil/velkor is working!";

}  // namespace

Run& theRun() { return runState; }

ShortText titleText() {
    return ShortText("Velkor ") + ShortText(platform::thisBuild().titleTag) + ShortText(" ver 0.3");
}

void printBanner() {
    Console::writeLine(ShortText("\r\n") + titleText() + ShortText(" (compiled on ") + ShortText(buildStamp) +
                       ShortText(")"));
    Console::writeLine("  starting");
}

void openLog() {
    Run& run = theRun();
    if (run.settings.logFile.empty()) {
        run.log = Logger::open(ShortText(), ShortText(), 0);
        return;
    }
    Console::writeLine(ShortText("  opening log-file: ") + run.settings.logFile);
    run.log = Logger::open(run.settings.logFile, "K.T.", 1);
    run.log->writeFileOnly(titleText() + ShortText(" started:"), '>');
}

void prepareFastechoConfig() {
    Run& run = theRun();
    const ShortText& path = run.settings.fastechoCfg;
    const ShortText reserve = pathBeside(path, "fastecho.bak");
    run.log->write(ShortText("  making reserve copy of fastecho.cfg - ") + reserve, '%');
    if (!copyFile(path, reserve)) run.log->fatal("unable to make reserve copy");

    run.config = FastechoConfig::open(path);
    if (run.config->state() != FastechoConfig::ready) {
        FastechoConfig::release(run.config);
        run.log->fatal(ShortText("unable to open file ") + path);
    }
    if (run.config->busyFlagExists()) {
        FastechoConfig::release(run.config);
        run.log->fatal(busyText);
    }
    switch (run.config->createBusyFlag()) {
        case FastechoConfig::FlagCreation::created:
            run.holdsBusyFlag = true;
            break;
        case FastechoConfig::FlagCreation::foundFile:
            // Another program set its flag between the check and the creation.
            FastechoConfig::release(run.config);
            run.log->fatal(busyText);
        case FastechoConfig::FlagCreation::failed:
            break;  // the run goes on without a flag
    }
    run.config->loadAreas();
}

void releaseFastechoConfig() {
    Run& run = theRun();
    const ShortText flag = run.config->busyFlagPath();
    FastechoConfig::release(run.config);
    // A flag this run did not make belongs to someone else.
    if (run.holdsBusyFlag) deleteFile(flag);
    run.holdsBusyFlag = false;
}

void printSummary() {
    Run& run = theRun();
    // At most one per UpdateList item, so well inside the signed range.
    const int32_t added = static_cast<int32_t>(run.descriptionsAdded);
    run.log->write(ShortText("  description(s) were added to ") + intToText(added) + ShortText(" area(s)"), 'i');
    run.log->write(titleText() + ShortText(" finished."), '>');
    Logger::close(run.log);
    Console::writeLine(ShortText("[memory leak = ") + run.heapMeter.differenceText() + ShortText("]"));
}

extern "C" void velkorMain() {
    ProgramDir = programDirectory();
    // From here on a processor fault is a run-time error too, and ends in the exit report.
    rt::installFaultHandling();
    ExitReport::install();
    Run& run = theRun();
    run.heapMeter.start();
    printBanner();
    readSettings(run.settingsPath, run.settings);
    openLog();
    prepareFastechoConfig();
    scanEcholist();
    writeDescriptions();
    printSummary();
    rt::halt(0);
}
