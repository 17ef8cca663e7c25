// What the command line asks of the run: the run itself, or only its usage or its title line.
// A single word of help or version asks for those; any other command line is ignored, as it
// always was. Freestanding.
#pragma once

#include "runtime/shorttext.h"

enum class Request { run, help, version };

// The arguments as they stand behind the program's name.
Request requestOf(const char* arguments);

// Both write to the console only and open no file.
void printUsage(const ShortText& settingsPath);  // the banner, what the run does, its exit codes
void printVersion();                             // the banner's title line
