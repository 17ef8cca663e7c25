// The description writer: each planned write puts its 52 bytes into its area's field in place.
// No other byte of fastecho.cfg is written.
#pragma once

#include <cstdint>

#include "fastecho/fastechoconfig.h"
#include "log/logger.h"
#include "update/plan.h"

// Makes the writes in the order of the plan, each one flushed to the file, and logs "  > " and
// the area name for each; gives the number written. A field that cannot be written is warned
// about and not counted.
uint32_t writeDescriptions(FastechoConfig& config, const UpdatePlan& plan, Logger& log);
