// Exclusive creation of an empty file. Calls the platform services only.
#include "util/exclusivecreate.h"

#include "platform/platform.h"
#include "util/files.h"

ExclusiveCreate createNewEmptyFile(const ShortText& name, bool& made) {
    ShortText holder;
    platform::FileHandle handle = 0;
    const uint16_t modeWord = platform::createNewAction | platform::thisBuild().createMode;
    if (platform::openFile(platformName(name, holder), modeWord, handle) == 0) {
        made = true;
        holdFile(HeldFile::destination, handle);
        closeHeldFile(HeldFile::destination);
        clearIoStatus();
        return ExclusiveCreate::created;
    }
    // The platforms disagree on the code for a name that is taken, and a directory of that
    // name fails the create as well; only the file test tells the cases apart.
    return fileExists(name) ? ExclusiveCreate::fileExists : ExclusiveCreate::failed;
}
