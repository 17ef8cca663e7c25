// The row of velkor-w32 in the table of build values.
#include "platform/variants.h"

namespace platform {

const BuildValues& thisBuild() { return w32Values; }

}  // namespace platform
