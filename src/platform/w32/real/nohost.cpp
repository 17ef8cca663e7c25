// velkor-w32.exe runs on Windows itself (or Wine, which is Windows to it): no host beneath the
// system, no drive map. Linked into the real program only; the host programs take the stand-ins'
// answer (platform/host/hostbeneath.cpp).
#include "platform/platform.h"

namespace platform {

bool hostDirectory(char, char* result, size_t resultSize) {
    if (resultSize > 0) result[0] = 0;
    return false;
}

void driveMapSetting(DriveMapSetting& setting) {
    setting.hostBeneath = false;
    setting.name = "";
    setting.set = false;
    setting.wellFormed = true;
    setting.text[0] = 0;
}

}  // namespace platform
