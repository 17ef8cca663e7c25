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

// Run-wide objects, created in this order.
struct Run {
    HeapMeter heapMeter;
    ShortText settingsPath;
    ProgramSettings settings;
    Logger* log = nullptr;
    FastechoConfig* config = nullptr;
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

// Closes fastecho.cfg, releasing the configuration object, then removes the busy flag if this
// run holds it: the flag is kept until every byte written has reached the file.
void releaseFastechoConfig();

// Parsing and matching of one echolist line, apart from reading it (used by the scan and its
// tests). Needs the log, the settings, the loaded configuration and the UpdateList of theRun().
class AreaIndex;
void scanLine(const ShortText& line, int32_t lineNumber, const AreaIndex& index);
