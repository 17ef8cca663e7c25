// Memory blocks and the free-memory figure of velkor-os2: DOSCALLS calls only.
#include "platform/os2/doscalls.h"
#include "platform/platform.h"

namespace platform {

using namespace os2;

void* allocateBlock(uint32_t size) {
    PVOID block = nullptr;
    if (DosAllocMem(&block, size, PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR) return nullptr;
    return block;
}

void releaseBlock(void* block, uint32_t) { DosFreeMem(block); }

// The smaller of what all processes together may still allocate and what this process may.
uint32_t freeMemory() {
    ULONG figures[2] = {0, 0};  // QSV_TOTAVAILMEM, QSV_MAXPRMEM
    if (DosQuerySysInfo(QSV_TOTAVAILMEM, QSV_MAXPRMEM, figures, sizeof figures) != NO_ERROR) return 0;
    const ULONG figure = figures[0] < figures[1] ? figures[0] : figures[1];
    return figure > 2147483647u ? 2147483647u : figure;
}

}  // namespace platform
