// The program's own settings, read from Velkor.cfg beside the program.
#pragma once

#include "runtime/shorttext.h"

struct ProgramSettings {
    ShortText fastechoCfg;
    ShortText logFile;
    ShortText echolist;
    bool forceDesc = false;
    bool upcaseFirstDescChar = false;
};

// Reads SettingsPath into settings, or ends the run with exit code 1.
void readSettings(ShortText& settingsPath, ProgramSettings& settings);
bool parseBoolean(const ShortText& value, bool& setting);
