// Memory blocks of the host stand-ins: the blocks VirtualAlloc, DosAllocMem and the RTM calls
// hand out, counted so that a test can give a program less memory than the host has.
// Host code: libc and std allowed.
//
// Host-layer setting: VELKOR_HOST_MEMORY=<bytes> caps the bytes of live blocks and is what the
// stand-ins report as free memory; read at every call.
#pragma once

#include <cstdint>
#include <map>

namespace hostmemory {

// The live blocks of one stand-in: each platform counts its own memory.
struct Account {
    std::map<void*, uint64_t> live;
    uint64_t liveBytes = 0;
};

// The stand-in whose blocks an account counts.
enum class Owner : uint8_t { kernel32, doscalls, rtm };
// The account of a stand-in; never destroyed, so usable to the very end of the process.
Account& account(Owner owner);

// The VELKOR_HOST_MEMORY setting, when it is given.
bool cap(uint64_t& bytes);

// A zero-filled block counted as live; null when the live bytes would pass limit or the host
// has no memory left.
void* take(Account& account, uint64_t size, uint64_t limit);
// False when block is not a live block of the account.
bool give(Account& account, void* block);

// A figure of /proc/meminfo in bytes (0 when missing).
uint64_t memInfo(const char* key);
// The address space the process may use (its limit when one is set), and what is left of it.
uint64_t addressSpace();
uint64_t addressSpaceLeft();

}  // namespace hostmemory
