// The run's hold on the sysop's files: fastecho.cfg and the busy flag, the reserve copy made
// under the flag and put in place without a moment with no backup, the marker of a run at its
// writes, and the letting go at every end. No platform code.
#include "run/holdings.h"

#include "files/files.h"
#include "platform/variants.h"
#include "runtime/runerror.h"
#include "text/text.h"

namespace {

constexpr const char* busyText = "another copy of fastecho/feutil/velkor is working!";
constexpr const char* reserveCopyFailed = "unable to make reserve copy";
constexpr const char* backupKeptText = "an earlier run did not finish: fastecho.bak is kept from before it";

// The run's own names beside fastecho.cfg, valid DOS names: the new copy until it takes
// fastecho.bak's name, the old fastecho.bak while it does, and the marker of a run at its writes.
constexpr const char* waitingName = "fastecho.$00";
constexpr const char* asideName = "fastecho.$bk";
constexpr const char* markerName = "fastecho.$wr";

// The end-of-run chain is process-wide, so what it lets go of is too.
constinit Holdings* heldAtEnd = nullptr;
constinit rt::ExitHandler nextExitHandler = nullptr;

void endOfRun() {
    // Unhooked first, so that a fault in here still ends in the handlers after it.
    rt::setExitHandler(nextExitHandler);
    if (heldAtEnd != nullptr) releaseFastechoConfig(*heldAtEnd);
}

// fastecho.bak may be read-only, and so then is the old one set aside.
bool deleteEvenReadOnly(const ShortText& name) {
    uint32_t attributes = 0;
    if (fileAttributes(name, attributes).ok() && (attributes & attrReadOnly) != 0)
        setFileAttributes(name, attributes & ~attrReadOnly);
    return deleteFile(name);
}

// An old backup that a stopped run left set aside goes back to its name; one left beside a
// copy that had already taken the name is the older of the two, and goes.
void recoverSetAside(const ReserveCopy& copy) {
    if (!fileExists(copy.asideName)) return;
    if (fileExists(copy.reserveName))
        deleteEvenReadOnly(copy.asideName);
    else
        replaceFile(copy.asideName, copy.reserveName);
}

// The copy, read through the open the run holds, under the waiting name. A file already there
// is a copy of a run that was stopped: with the flag held nobody else is copying, so it goes.
bool makeWaitingCopy(FastechoConfig& config, const ShortText& path, ReserveCopy& copy, bool holdsFlag) {
    const platform::FileHandle source = config.file().lendHandle();
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        switch (copyToNewFile(source, path, copy.waitingName, copy.attributes, copy.made)) {
            case CopyResult::copied: return true;
            case CopyResult::failed: return false;
            case CopyResult::nameTaken:
                if (!holdsFlag || !deleteEvenReadOnly(copy.waitingName)) return false;
                break;
        }
    }
    return false;
}

// The copy not in place: the old backup back to its name, if it was set aside.
void putBack(ReserveCopy& copy) {
    if (copy.setAside && !fileExists(copy.reserveName) && replaceFile(copy.asideName, copy.reserveName))
        copy.setAside = false;
}

// The copy in place: it gets the config's attributes, and the old backup goes.
void settlePlaced(ReserveCopy& copy) {
    setFileAttributes(copy.reserveName, copy.attributes);
    if (copy.setAside && deleteEvenReadOnly(copy.asideName)) copy.setAside = false;
}

// Never a moment without fastecho.bak where the platform renames onto a file in one step; on
// the others, which delete the old file first, the old one steps aside before and is deleted
// only once the copy has its name. When this fails the old backup is there as it was.
bool placeReserveCopy(ReserveCopy& copy) {
    if (!platform::thisBuild().renamesOntoAFile && fileExists(copy.reserveName)) {
        if (!replaceFile(copy.reserveName, copy.asideName)) return false;
        copy.setAside = true;
    }
    if (!replaceFile(copy.waitingName, copy.reserveName)) {
        putBack(copy);
        return false;
    }
    copy.made = false;
    settlePlaced(copy);
    return true;
}

// However far the placing got: a stop can come between a rename and the note of it.
void letGoOfCopy(ReserveCopy& copy) {
    if (copy.made && fileExists(copy.waitingName)) {
        putBack(copy);
        deleteFile(copy.waitingName);
    } else {
        // In place, the note of it perhaps not yet taken.
        if (copy.made) setFileAttributes(copy.reserveName, copy.attributes);
        if (copy.setAside) deleteEvenReadOnly(copy.asideName);
    }
    copy.made = false;
    copy.setAside = false;
}

}  // namespace

FastechoConfig& prepareFastechoConfig(const ShortText& path, Logger& log, Holdings& held) {
    held.log = &log;
    ReserveCopy& copy = held.reserveCopy;
    copy.reserveName = pathBeside(path, "fastecho.bak");
    copy.waitingName = pathBeside(path, waitingName);
    copy.asideName = pathBeside(path, asideName);
    held.marker = pathBeside(path, markerName);
    log.write(ShortText("  making reserve copy of fastecho.cfg - ") + copy.reserveName, '%');
    // A config under one of the names the copy passes through would be replaced or deleted.
    if (sameName(path, copy.reserveName) || sameName(path, copy.waitingName) || sameName(path, copy.asideName) ||
        sameName(path, held.marker))
        log.fatal(reserveCopyFailed);

    // From here on every stop lets go of the config, the flag and the copy through
    // releaseFastechoConfig, which the run's end-of-run handler calls.
    held.config = FastechoConfig::open(path);
    if (held.config->state() != FastechoConfig::ready) {
        // A config that cannot even be read could not be copied either, and is said so. One that
        // does not open for writing is tried for reading with the config closed, so that the
        // sharing of the first open plays no part.
        const uint8_t state = held.config->state();
        FastechoConfig::release(held.config);
        const bool readable = state == FastechoConfig::shortRead ||
                              (state == FastechoConfig::openFailed && fileOpensForReading(path));
        log.fatal(readable ? ShortText("unable to open file ") + path : ShortText(reserveCopyFailed));
    }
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

    recoverSetAside(copy);
    if (fileExists(held.marker)) {
        // fastecho.cfg is half-way through an earlier run's writes; fastecho.bak is from before.
        held.markerStands = true;
        log.warning(backupKeptText);
    } else if (!makeWaitingCopy(*held.config, path, copy, held.holdsBusyFlag) || !placeReserveCopy(copy)) {
        log.fatal(reserveCopyFailed);
    }
    if (!held.config->loadAreas()) log.fatal(ShortText("unable to open file ") + path);
    return *held.config;
}

void beginWrites(Holdings& held, int32_t fieldCount) {
    if (fieldCount == 0 || held.markerStands) return;
    held.markerStands = createEmptyFile(held.marker);
}

void finishWrites(Holdings& held) {
    held.writesFinished = true;
    releaseFastechoConfig(held);
}

void releaseFastechoConfig(Holdings& held) {
    closeHeldFiles();
    letGoOfCopy(held.reserveCopy);
    if (held.config != nullptr) {
        // On the disk before the flag goes: the tosser may rewrite the file the moment it is free.
        const bool onDisk = held.config->file().commit();
        FastechoConfig::release(held.config);
        if (onDisk && held.writesFinished && held.markerStands && deleteFile(held.marker)) held.markerStands = false;
    }
    // A flag this run did not make belongs to someone else. Noted as gone only once the
    // deletion was tried: a stop inside it comes back here.
    if (held.holdsBusyFlag) {
        const bool removed = deleteFile(held.busyFlag) || !fileExists(held.busyFlag);
        held.holdsBusyFlag = false;
        // Left standing, it would keep the tosser and every later run out.
        if (!removed && held.log != nullptr)
            held.log->warning(ShortText("unable to remove busy flag ") + fullPath(held.busyFlag));
    }
    held.log = nullptr;
}

void releaseAtEnd(Holdings& held) {
    heldAtEnd = &held;
    nextExitHandler = rt::exitHandler();
    rt::setExitHandler(endOfRun);
}
