// The busy flag febusy.0: an empty file in the directory that the header names at offset 908.
// Only its existence counts; its content and time stamp are never read.
#include "fastecho/fastechoconfig.h"

#include "files/exclusivecreate.h"
#include "files/files.h"
#include "text/text.h"

ShortText FastechoConfig::busyFlagDirectory() const {
    if (header_ == nullptr) return ShortText();
    return textFromZeroTerminated(reinterpret_cast<const char*>(header_ + BusyFlagDirectoryOffset),
                                  ConfigHeaderSize - BusyFlagDirectoryOffset);
}

ShortText FastechoConfig::busyFlagPath() const {
    return addTrailingBackslash(busyFlagDirectory()) + ShortText("febusy.0");
}

bool FastechoConfig::busyFlagExists() const { return fileExists(busyFlagPath()); }

FastechoConfig::FlagCreation FastechoConfig::createBusyFlag(bool& made) const {
    const ShortText directory = busyFlagDirectory();
    if (!directoryExists(directory)) makeDirectoryPath(directory);
    switch (createNewEmptyFile(busyFlagPath(), made)) {
        case ExclusiveCreate::created: return FlagCreation::created;
        case ExclusiveCreate::fileExists: return FlagCreation::foundFile;
        case ExclusiveCreate::failed: break;
    }
    return FlagCreation::failed;
}
