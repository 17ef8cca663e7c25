// The description writer: each queued area's 52-byte field is written in place. No other byte
// of fastecho.cfg is written.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "run/scan.h"

// The 52 bytes the writer puts into a field for description: its first 51 bytes up to any NUL,
// the first one upper-cased when asked, zero-filled. Gives the length of the text.
uint32_t descriptionField(const ShortText& description, bool upcaseFirst, char (&field)[DescriptionFieldSize]);

// Writes the fields in the order of the list, each one flushed to the file, and logs "  > "
// and the area name for each; gives the number written. A field that cannot be written is
// warned about and not counted.
uint32_t writeDescriptions(FastechoConfig& config, const UpdateList& updates, bool upcaseFirstChar, Logger& log);
