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

// The run step readSettings: settingsPath becomes ProgramDir + "Velkor.cfg", which is read into
// settings; errors in it end the run with exit code 1, after each has been named.
void readSettings(ShortText& settingsPath, ProgramSettings& settings);
bool parseBoolean(const ShortText& value, bool& setting);
