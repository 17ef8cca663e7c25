// What velkor-dpmi learns of the session it was started in: the command tail and whether the
// console takes UTF-8. DOS calls only.
#include "platform/dpmi/dos.h"
#include "platform/platform.h"

namespace platform {

void commandArguments(char* result, size_t resultSize) {
    if (resultSize == 0) return;
    result[0] = 0;
    const uint8_t* tail = dos::commandTail();
    if (tail == nullptr) return;
    const size_t count = tail[0] < 127 ? tail[0] : 127;
    const char* text = reinterpret_cast<const char*>(tail + 1);
    size_t from = 0;
    while (from < count && (text[from] == ' ' || text[from] == '\t')) ++from;
    size_t n = 0;
    while (from + n < count && text[from + n] != '\r' && n + 1 < resultSize) {
        result[n] = text[from + n];
        ++n;
    }
    result[n] = 0;
}

bool consoleShowsUtf8() { return dos::activeCodePage() == dos::utf8CodePage; }

}  // namespace platform
