// What a run holds of the sysop's files while it works, taken in the run's order and let go of
// however the run ends: fastecho.cfg open for writing, the busy flag, the reserve copy on its
// way to fastecho.bak, and the marker of a run at its writes. No platform code.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "runtime/shorttext.h"

// The reserve copy is read only once the run holds the busy flag, so that a tosser that was
// rewriting fastecho.cfg a moment ago has finished. It waits under a name of its own beside
// fastecho.cfg until it is whole and on the disk; then the old fastecho.bak steps aside to a
// second name, the copy takes its name, and only then is the old one deleted. A run that stops
// in between puts the old one back: there is always a last good backup.
struct ReserveCopy {
    ShortText waitingName;
    ShortText asideName;
    ShortText reserveName;
    uint32_t attributes = 0;  // fastecho.cfg's, given to the copy once it is in place
    bool made = false;        // a file under waitingName is this run's
    bool setAside = false;    // the old fastecho.bak stands under asideName, moved there by this run
};

struct Holdings {
    ReserveCopy reserveCopy;
    FastechoConfig* config = nullptr;
    ShortText busyFlag;          // the flag's path, once known
    bool holdsBusyFlag = false;  // this run made the flag and must remove it
    // Stands beside fastecho.cfg while a run writes its fields: a run that finds it knows that
    // the one before stopped half-way, and keeps fastecho.bak from before that run.
    ShortText marker;
    bool markerStands = false;   // found at the start, or made before the first write
    bool writesFinished = false; // every field has been written: the marker may go
    Logger* log = nullptr;       // the run's log, for what letting go has to report
};

// The run step prepareFastechoConfig: fastecho.cfg opened with its header, the busy-flag check
// and the flag, the reserve copy made and put in place (or, after a run that did not finish,
// the backup kept), the area list loaded. Gives the configuration; a step that cannot go on
// stops the run through log.
FastechoConfig& prepareFastechoConfig(const ShortText& path, Logger& log, Holdings& held);

// Before the first field write, when there is one to make: the marker, on the disk.
void beginWrites(Holdings& held, int32_t fieldCount);

// After the last field write: the run's end of its hold. fastecho.cfg goes to the disk, then
// the marker is removed, and everything is let go of as releaseFastechoConfig does.
void finishWrites(Holdings& held);

// Lets go of what the run holds, however far it got: a reserve copy still waiting is deleted
// and an old backup set aside is put back (or, once the copy is in place, deleted);
// fastecho.cfg is put on the disk and closed (releasing the configuration object), and then the
// busy flag is removed if this run made it, so the flag is kept until every byte written has
// reached the disk. A flag that cannot be removed is warned about. Calling it again is harmless.
void releaseFastechoConfig(Holdings& held);

// Hooks releaseFastechoConfig(held) into the end-of-run chain, ahead of the handlers already
// there, so that every stop and run-time error lets go as well; held must live until the end.
void releaseAtEnd(Holdings& held);
