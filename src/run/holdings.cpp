// The run's hold on the sysop's files: the reserve copy under a waiting name, put in place once
// the run holds the busy flag; fastecho.cfg and the flag; and the letting go at every end.
// No platform code.
#include "run/holdings.h"

#include "runtime/runerror.h"
#include "util/files.h"
#include "util/text.h"

namespace {

constexpr const char* busyText = "another copy of fastecho/feutil/velkor is working!";
constexpr const char* reserveCopyFailed = "unable to make reserve copy";

// The reserve copy's names until it replaces fastecho.bak: beside it, valid DOS names, one
// per run at work.
constexpr const char* waitingNameStem = "fastecho.$";
constexpr int32_t waitingNameCount = 100;

// The end-of-run chain is process-wide, so what it lets go of is too.
constinit Holdings* heldAtEnd = nullptr;
constinit rt::ExitHandler nextExitHandler = nullptr;

void endOfRun() {
    // Unhooked first, so that a fault in here still ends in the handlers after it.
    rt::setExitHandler(nextExitHandler);
    if (heldAtEnd != nullptr) releaseFastechoConfig(*heldAtEnd);
}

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

FastechoConfig& prepareFastechoConfig(const ShortText& path, Logger& log, Holdings& held) {
    ReserveCopy& copy = held.reserveCopy;
    copy.reserveName = pathBeside(path, "fastecho.bak");
    log.write(ShortText("  making reserve copy of fastecho.cfg - ") + copy.reserveName, '%');
    // Replacing the config by its own copy would leave no reserve copy.
    if (sameName(path, copy.reserveName) || !makeWaitingCopy(path, copy)) log.fatal(reserveCopyFailed);

    // From here on every stop lets go of the config, the flag and the waiting copy through
    // releaseFastechoConfig, which the run's end-of-run handler calls.
    held.config = FastechoConfig::open(path);
    if (held.config->state() != FastechoConfig::ready) log.fatal(ShortText("unable to open file ") + path);
    held.busyFlag = held.config->busyFlagPath();
    if (held.config->busyFlagExists()) log.fatal(busyText);
    switch (held.config->createBusyFlag(held.holdsBusyFlag)) {
        case FastechoConfig::FlagCreation::created:
            break;
        case FastechoConfig::FlagCreation::foundFile:
            // Another program set its flag between the check and the creation.
            log.fatal(busyText);
        case FastechoConfig::FlagCreation::failed:
            log.warning(ShortText("unable to create busy flag ") + held.busyFlag);
            break;  // the run goes on without a flag
    }
    copy.placing = true;
    if (!placeReserveCopy(copy)) {
        // The waiting copy is deleted only while something still stands under the reserve
        // name: where the old copy is deleted before the rename, it may be the only one left.
        copy.placing = false;
        fileAttributes(copy.reserveName);
        if (LastFileError != 0 && LastFileError != 5) copy.made = false;
        log.fatal(reserveCopyFailed);
    }
    if (!held.config->loadAreas()) log.fatal(ShortText("unable to open file ") + path);
    return *held.config;
}

void releaseFastechoConfig(Holdings& held) {
    closeHeldFiles();
    ReserveCopy& copy = held.reserveCopy;
    if (copy.placing) placeReserveCopy(copy);
    if (copy.made) deleteFile(copy.waitingName);
    copy.made = false;
    copy.placing = false;
    if (held.config != nullptr) FastechoConfig::release(held.config);
    // A flag this run did not make belongs to someone else.
    if (held.holdsBusyFlag) deleteFile(held.busyFlag);
    held.holdsBusyFlag = false;
}

void releaseAtEnd(Holdings& held) {
    heldAtEnd = &held;
    nextExitHandler = rt::exitHandler();
    rt::setExitHandler(endOfRun);
}

