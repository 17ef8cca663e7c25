// What velkor-os2 learns of the session it was started in: the command line's arguments and
// whether the console takes UTF-8. DOSCALLS calls only.
#include "platform/os2/doscalls.h"
#include "platform/platform.h"

namespace platform {

void commandArguments(char* result, size_t resultSize) {
    if (resultSize == 0) return;
    result[0] = 0;
    os2::TIB* thread = nullptr;
    os2::PIB* process = nullptr;
    if (os2::DosGetInfoBlocks(&thread, &process) != 0 || process == nullptr || process->pib_pchcmd == nullptr) return;
    // The program's name, its zero, then the arguments as the command processor passed them.
    const char* at = process->pib_pchcmd;
    while (*at != 0) ++at;
    ++at;
    while (*at == ' ' || *at == '\t') ++at;
    size_t n = 0;
    while (at[n] != 0 && n + 1 < resultSize) {
        result[n] = at[n];
        ++n;
    }
    result[n] = 0;
}

bool consoleShowsUtf8() {
    os2::ULONG pages[1] = {0};
    os2::ULONG length = 0;
    if (os2::DosQueryCp(sizeof pages, pages, &length) != 0 || length < sizeof pages[0]) return false;
    return pages[0] == os2::CP_UTF8;
}

}  // namespace platform
