// Memory blocks of the host stand-ins; see hostmemory.h.
#include "platform/host/hostmemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostmemory {

// Hands out zeroed heap blocks charged to per-owner accounts, and reads the host's memory figures.
// take records each block's size in its account and give looks it up there, so a block must go
// back through the account it came from.
Account& account(Owner owner) {
    static Account* accounts = new Account[3];
    return accounts[static_cast<uint8_t>(owner)];
}

// Leaves bytes untouched on false, which also covers trailing text: "64k" is refused.
bool cap(uint64_t& bytes) {
    const char* text = std::getenv("VELKOR_HOST_MEMORY");
    if (text == nullptr || *text == 0) return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != 0) return false;
    bytes = value;
    return true;
}

void* take(Account& b, uint64_t size, uint64_t limit) {
    // Subtracting cannot wrap after the first test, whereas adding a huge size could: with limit
    // 100 and 70 live, 30 fits, 31 does not.
    if (b.liveBytes > limit || size > limit - b.liveBytes) return nullptr;
    void* block = std::calloc(1, size);
    if (block == nullptr) return nullptr;
    b.live[block] = size;
    b.liveBytes += size;
    return block;
}

// An unknown or already returned block gives false and is not freed.
bool give(Account& b, void* block) {
    auto it = b.live.find(block);
    if (it == b.live.end()) return false;
    b.liveBytes -= it->second;
    b.live.erase(it);
    std::free(block);
    return true;
}

uint64_t memInfo(const char* key) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return 0;
    char line[256];
    uint64_t value = 0;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The colon keeps "Active" from matching "Active(anon)".
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::strtoull(line + keyLength + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

uint64_t addressSpace() {
    uint64_t space = uint64_t{1} << 47;  // the user half of the address space
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) space = limit.rlim_cur;
    return space;
}

uint64_t addressSpaceLeft() {
    const uint64_t space = addressSpace();
    uint64_t used = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long long pages = 0;
        // The first field counts mapped virtual pages, the quantity RLIMIT_AS bounds.
        if (std::fscanf(f, "%llu", &pages) == 1) used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        std::fclose(f);
    }
    return used < space ? space - used : 0;
}

}  // namespace hostmemory
