// HeapMeter: the growth of the memory manager's bytes in use, or, where the build measures the
// other way round, the fall of its free-memory figure. No platform code beyond that figure.
#include "run/heapmeter.h"

#include "platform/platform.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "text/text.h"

namespace {

// What the platform reports free, plus what the heap holds free inside its own blocks.
uint32_t freeMemoryBytes() { return platform::freeMemory() + mem::ownFreeBytes(); }

}  // namespace

// The readings are unsigned; the difference is taken modulo 2^32, which gives the true signed
// figure whenever that fits 32 bits.
void HeapMeter::start() {
    recorded = static_cast<int32_t>(platform::thisBuild().heapFigureIsFreeMemory ? freeMemoryBytes() : mem::bytesInUse());
    stopped = false;
}

void HeapMeter::stop() {
    const uint32_t before = static_cast<uint32_t>(recorded);
    const uint32_t growth = platform::thisBuild().heapFigureIsFreeMemory ? before - freeMemoryBytes() : mem::bytesInUse() - before;
    recorded = static_cast<int32_t>(growth);
    stopped = true;
}

int32_t HeapMeter::difference() {
    if (!stopped) stop();
    return recorded;
}

ShortText HeapMeter::differenceText() { return intToGroupedText(difference()); }
