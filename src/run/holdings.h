// What a run holds of the sysop's files while it works, taken in the run's order and let go of
// however the run ends: the reserve copy on its way to fastecho.bak, fastecho.cfg open for
// writing, and the busy flag. No platform code.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "runtime/shorttext.h"

// The reserve copy waits beside fastecho.cfg until the run holds the busy flag, and only then
// replaces fastecho.bak: a run that stops earlier (another program's flag, a copy cut short)
// must leave the last good backup as it was. Each run makes its copy under a free name of its
// own, so that runs started at the same moment cannot take or delete each other's.
struct ReserveCopy {
    ShortText waitingName;
    ShortText reserveName;
    uint32_t attributes = 0;  // fastecho.cfg's, given to the copy once it is in place
    bool made = false;        // a file under waitingName is this run's
    bool placing = false;     // it is replacing fastecho.bak
};

struct Holdings {
    ReserveCopy reserveCopy;
    FastechoConfig* config = nullptr;
    ShortText busyFlag;          // the flag's path, once known
    bool holdsBusyFlag = false;  // this run made the flag and must remove it
};

// The run step prepareFastechoConfig: the reserve copy, fastecho.cfg opened with its header,
// the busy-flag check and the flag, the copy put in place, the area list loaded. Gives the
// configuration; a step that cannot go on stops the run through log.
FastechoConfig& prepareFastechoConfig(const ShortText& path, Logger& log, Holdings& held);

// Lets go of what the run holds, however far it got: a reserve copy that is being placed is
// put in place and one still waiting is deleted, fastecho.cfg is closed (releasing the
// configuration object), and then the busy flag is removed if this run made it, so the flag is
// kept until every byte written has reached the file. Calling it again is harmless.
void releaseFastechoConfig(Holdings& held);

// Hooks releaseFastechoConfig(held) into the end-of-run chain, ahead of the handlers already
// there, so that every stop and run-time error lets go as well; held must live until the end.
void releaseAtEnd(Holdings& held);
