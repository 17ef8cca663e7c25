// The host beneath the host programs, as platform services: the host directory of a drive and
// the drive map's setting, both from the core's one reading of the map (hostnames.cpp). Host
// code. The real programs link their own answer instead: no host (platform/w32/real).
#include <cstring>
#include <string>

#include "platform/host/hostfs.h"
#include "platform/host/hostlookup.h"
#include "platform/platform.h"

namespace platform {

bool hostDirectory(char drive, char* result, size_t resultSize) {
    if (resultSize > 0) result[0] = 0;
    std::string root;
    if (hostfs::detail::driveRoot(hostfs::detail::asciiUpper(drive), root) != hostfs::Outcome::ok) return false;
    if (root.size() >= resultSize) return false;
    std::memcpy(result, root.c_str(), root.size() + 1);
    return true;
}

void driveMapSetting(DriveMapSetting& setting) {
    const hostfs::DriveMapReading map = hostfs::readDriveMap(0);
    setting.hostBeneath = true;
    setting.name = hostfs::driveMapName;
    setting.set = map.set;
    setting.wellFormed = map.wellFormed;
    const size_t length = map.text.size() < sizeof setting.text ? map.text.size() : sizeof setting.text - 1;
    std::memcpy(setting.text, map.text.data(), length);
    setting.text[length] = 0;
}

}  // namespace platform
