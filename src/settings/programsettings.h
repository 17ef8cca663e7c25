// The program's own settings, read from Velkor.cfg beside the program.
#pragma once

#include "runtime/shorttext.h"

class TextList;

// The keywords of Velkor.cfg, in the order they are handed to the settings reader, which numbers
// them from 1.
inline constexpr const char* settingsKeywords[] = {"FastechoCfg", "LogFile", "Echolist", "ForceDesc",
                                                    "UpcaseFirstDescChar"};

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

// A file the run keeps that LogFile names, so that the log would be appended to it:
// fastecho.cfg, the reserve copy beside it, or one of settingsFiles (the full paths the settings
// reader read). Full paths are compared, case-blind. what says which ("the reserve copy"),
// path is its full path. False when LogFile is empty or names none of them.
bool logFileNamesKeptFile(const ProgramSettings& settings, const TextList& settingsFiles, const char*& what,
                          ShortText& path);
