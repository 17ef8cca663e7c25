// The host side of the session services: main's arguments, kept for the stand-ins' command
// lines, and whether the locale is UTF-8. Host code: libc and std allowed.
#pragma once

#include <string>
#include <vector>

namespace hostsession {

// Called once by main before the program starts.
void rememberArguments(int argc, char** argv);
// argv[1] on, each in double quotes when it holds a blank, separated by one blank.
std::string argumentText();
// LC_ALL, else LC_CTYPE, else LANG, the first one set, names UTF-8.
bool localeIsUtf8();

}  // namespace hostsession
