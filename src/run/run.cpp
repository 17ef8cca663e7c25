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
constexpr const char* reserveCopyFailed = "unable to make reserve copy";

// The reserve copy's names until it replaces fastecho.bak: beside it, valid DOS names, one
// per run at work.
constexpr const char* waitingNameStem = "fastecho.$";
constexpr int32_t waitingNameCount = 100;

constinit rt::ExitHandler nextExitHandler = nullptr;

// However the run ends, what it holds of the sysop's files is let go of.
void endOfRun() {
    // Unhooked first, so that a fault in here still ends in the handlers after it.
    rt::setExitHandler(nextExitHandler);
    releaseFastechoConfig();
}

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

namespace {

bool sameName(const ShortText& a, const ShortText& b) { return upcaseText(a) == upcaseText(b); }

// The reserve copy under the first free waiting name beside fastecho.cfg.
bool makeWaitingCopy(const ShortText& config, ReserveCopy& copy) {
    for (int32_t n = 0; n < waitingNameCount; ++n) {
        copy.waitingName = pathBeside(config, ShortText(waitingNameStem) + padLeft(intToText(n), '0', 2));
        if (sameName(config, copy.waitingName)) continue;
        switch (copyToNewFile(config, copy.waitingName, copy.attributes, copy.made)) {
            case CopyResult::copied: return true;
            case CopyResult::nameTaken: continue;
            case CopyResult::failed: return false;
        }
    }
    return false;
}

// Once the old backup may be gone, the placing is finished rather than undone. Repeatable: a
// rename already done leaves only the attributes to give.
bool placeReserveCopy(ReserveCopy& copy) {
    if (!replaceFile(copy.waitingName, copy.reserveName) && fileExists(copy.waitingName)) return false;
    copy.made = false;
    copy.placing = false;
    setFileAttributes(copy.reserveName, copy.attributes);
    return true;
}

}  // namespace

void prepareFastechoConfig() {
    Run& run = theRun();
    const ShortText& path = run.settings.fastechoCfg;
    ReserveCopy& copy = run.reserveCopy;
    copy.reserveName = pathBeside(path, "fastecho.bak");
    run.log->write(ShortText("  making reserve copy of fastecho.cfg - ") + copy.reserveName, '%');
    // Replacing the config by its own copy would leave no reserve copy.
    if (sameName(path, copy.reserveName) || !makeWaitingCopy(path, copy)) run.log->fatal(reserveCopyFailed);

    // From here on every stop lets go of the config, the flag and the waiting copy through
    // releaseFastechoConfig, which the run's end-of-run handler calls.
    run.config = FastechoConfig::open(path);
    if (run.config->state() != FastechoConfig::ready) run.log->fatal(ShortText("unable to open file ") + path);
    run.busyFlag = run.config->busyFlagPath();
    if (run.config->busyFlagExists()) run.log->fatal(busyText);
    switch (run.config->createBusyFlag(run.holdsBusyFlag)) {
        case FastechoConfig::FlagCreation::created:
            break;
        case FastechoConfig::FlagCreation::foundFile:
            // Another program set its flag between the check and the creation.
            run.log->fatal(busyText);
        case FastechoConfig::FlagCreation::failed:
            run.log->warning(ShortText("unable to create busy flag ") + run.busyFlag);
            break;  // the run goes on without a flag
    }
    copy.placing = true;
    if (!placeReserveCopy(copy)) {
        // The waiting copy is deleted only while something still stands under the reserve
        // name: where the old copy is deleted before the rename, it may be the only one left.
        copy.placing = false;
        fileAttributes(copy.reserveName);
        if (LastFileError != 0 && LastFileError != 5) copy.made = false;
        run.log->fatal(reserveCopyFailed);
    }
    run.config->loadAreas();
}

void releaseFastechoConfig() {
    Run& run = theRun();
    closeHeldFiles();
    ReserveCopy& copy = run.reserveCopy;
    if (copy.placing) placeReserveCopy(copy);
    if (copy.made) deleteFile(copy.waitingName);
    copy.made = false;
    copy.placing = false;
    if (run.config != nullptr) FastechoConfig::release(run.config);
    // A flag this run did not make belongs to someone else.
    if (run.holdsBusyFlag) deleteFile(run.busyFlag);
    run.holdsBusyFlag = false;
}

void installRunEnd() {
    nextExitHandler = rt::exitHandler();
    rt::setExitHandler(endOfRun);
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
    installRunEnd();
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
