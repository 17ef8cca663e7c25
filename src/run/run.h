// The run: start-up in its fixed order, then each run step once, each taking what it needs and
// giving back what it made. The steps of its own are here; the others are in settings/,
// holdings.h, scan.h and writer.h.
#pragma once

#include <cstdint>

#include "log/logger.h"
#include "run/heapmeter.h"
#include "runtime/shorttext.h"

ShortText titleText();   // "Velkor [W32] ver 0.3"
ShortText bannerText();  // the title, " (compiled on ", the build stamp and ")"

void printBanner();
// The log of the run: LogFile when it is set, else one that writes to the console only.
Logger* openLog(const ShortText& logFile);
// The count, the finished line, the closing of the log and the memory line.
void printSummary(Logger*& log, uint32_t descriptionsAdded, HeapMeter& heapMeter);
