// The echolist scan: each line gives a tag and a description; the first area of that name
// takes the description, and the plan gets a write of its field. Nothing is written to
// fastecho.cfg here, and the area list is only read.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "runtime/itemlist.h"
#include "runtime/shorttext.h"
#include "update/plan.h"

// Told of each area line whose tag names no area (velkor-check counts them); the run has none.
struct ScanObserver {
    void (*unmatched)(void* context, const char* tag, uint32_t length, int32_t lineNumber);
    void* context;
};

// Why scanEcholist gave no list, with the platform's code where there is one.
struct EcholistFailure {
    enum Kind : uint8_t { none, notOpened, tooLarge, sizeUnknown, readFailed };
    Kind kind = none;
    int32_t errorCode = 0;
};

// The plan of the field writes, in echolist order, the first character of each text upper-cased
// when upcaseFirst is on. A line that does not begin with a comma is warned about through log,
// naming the echolist as given. Null when the echolist cannot be read through, with the reason
// in failure when one is given: it cannot be opened, it is larger than a position can reach,
// the platform cannot tell its size (a pipe), or a read of it failed.
UpdatePlan* scanEcholist(const ShortText& echolist, bool forceDesc, bool upcaseFirst, const ItemList<AreaEntry>& areas,
                         Logger& log, const ScanObserver* observer = nullptr, EcholistFailure* failure = nullptr);
