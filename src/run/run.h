// The run: start-up, the run steps in their order, and the run-wide state they share.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "runtime/itemlist.h"
#include "settings/programsettings.h"
#include "util/heapmeter.h"

struct UpdateItem {
    int32_t areaIndex;
};
using UpdateList = ItemList<UpdateItem>;

// The reserve copy waits beside fastecho.cfg until the run holds the busy flag, and only then
// replaces fastecho.bak: a run that stops earlier (another program's flag, a copy cut short)
// must leave the last good backup as it was.
// Each run makes its copy under a free name of its own, so that runs started at the same moment
// cannot take or delete each other's.
struct ReserveCopy {
    ShortText waitingName;
    ShortText reserveName;
    uint32_t attributes = 0;  // fastecho.cfg's, given to the copy once it is in place
    bool made = false;        // a file under waitingName is this run's
    bool placing = false;     // it is replacing fastecho.bak
};

// Run-wide objects, created in this order.
struct Run {
    HeapMeter heapMeter;
    ShortText settingsPath;
    ProgramSettings settings;
    Logger* log = nullptr;
    ReserveCopy reserveCopy;
    FastechoConfig* config = nullptr;
    ShortText busyFlag;          // the flag's path, once known
    bool holdsBusyFlag = false;  // this run made febusy.0 and must remove it
    UpdateList* updates = nullptr;
    uint32_t descriptionsAdded = 0;
};
Run& theRun();

ShortText titleText();  // "Velkor [W32] ver 0.3"

void printBanner();
void openLog();
void prepareFastechoConfig();
void scanEcholist();
void writeDescriptions();
void printSummary();

// Lets go of what the run holds of the sysop's files, however far it got: a reserve copy that
// is being placed is put in place and one still waiting is deleted, fastecho.cfg is closed
// (releasing the configuration object), and then the busy flag is removed if this run made it,
// so the flag is kept until every byte written has reached the file. Called at the end of the
// writes and, for every other end, by the run's end-of-run handler; calling it again is harmless.
void releaseFastechoConfig();
// Hooks releaseFastechoConfig into the end-of-run chain, ahead of the handlers already there.
void installRunEnd();

// Parsing and matching of one echolist line, apart from reading it (used by the scan and its
// tests). Needs the log, the settings, the loaded configuration and the UpdateList of theRun().
class AreaIndex;
void scanLine(const ShortText& line, int32_t lineNumber, const AreaIndex& index);
