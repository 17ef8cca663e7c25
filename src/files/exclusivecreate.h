// Creating a file only when its name is free, in one platform call, so that two programs that
// try at the same moment cannot both succeed.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

enum class ExclusiveCreate : uint8_t {
    created,     // the empty file was made and closed
    fileExists,  // a file of that name was there (a directory of that name does not count)
    failed,      // anything else: a directory of that name, a missing path, no access
};

// Reports through its result only; nothing is left pending. made turns true as soon as the
// file exists by this call, before it is closed, so that a run-time error taken at the close
// still leaves its owner knowing that the file is theirs.
ExclusiveCreate createNewEmptyFile(const ShortText& name, bool& made);
