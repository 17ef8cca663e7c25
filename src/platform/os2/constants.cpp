// The row of velkor-os2 in the table of build values.
#include "platform/variants.h"

namespace platform {

const BuildValues& thisBuild() { return os2Values; }

}  // namespace platform
