// The words of the companions' command lines. Freestanding.
#pragma once

#include "runtime/shorttext.h"

// The next word at `at`: blanks separate words, double quotes group them; false when none is left.
bool nextCommandWord(const char*& at, ShortText& word);
