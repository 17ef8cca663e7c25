// Exclusive creation of an empty file. Calls the platform services only.
#include "files/exclusivecreate.h"

#include "files/files.h"
#include "platform/platform.h"

namespace {

// A create refused for a name that is free again when it is asked after: another program's file
// came and went in between, and the name is tried again, this many times in all.
constexpr int32_t attempts = 3;

}  // namespace

ExclusiveCreate createNewEmptyFile(const ShortText& name, bool& made) {
    ShortText holder;
    const uint16_t modeWord = platform::createNewAction | platform::thisBuild().createMode;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        platform::FileHandle handle = 0;
        if (platform::openFile(platformName(name, holder), modeWord, handle).ok()) {
            made = true;
            holdFile(handle);
            closeHeldFile();
            clearIoStatus();
            return ExclusiveCreate::created;
        }
        // A directory of that name is a taken name to the create as well, and a failure of
        // another kind can pass; only the file test tells the cases apart.
        if (fileExists(name)) return ExclusiveCreate::fileExists;
    }
    return ExclusiveCreate::failed;
}
