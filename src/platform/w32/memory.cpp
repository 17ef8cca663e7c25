// Memory blocks and the free-memory figure of velkor-w32: kernel32 calls only.
#include "platform/platform.h"
#include "platform/w32/kernel32.h"

namespace platform {

using namespace win32;

void* allocateBlock(uint32_t size) { return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }

void releaseBlock(void* block, uint32_t) { VirtualFree(block, 0, MEM_RELEASE); }

// The smaller of the available virtual memory and available physical memory plus paging file.
uint32_t freeMemory() {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    const uint64_t virtualFree = status.dwAvailVirtual;
    const uint64_t backingFree = static_cast<uint64_t>(status.dwAvailPhys) + status.dwAvailPageFile;
    const uint64_t figure = virtualFree < backingFree ? virtualFree : backingFree;
    return figure > 2147483647u ? 2147483647u : static_cast<uint32_t>(figure);
}

}  // namespace platform
