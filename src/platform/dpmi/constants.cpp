// The row of velkor-dpmi in the table of build values.
#include "platform/variants.h"

namespace platform {

const BuildValues& thisBuild() { return dpmiValues; }

}  // namespace platform
