// How velkor-dpmi takes processor exceptions: the run-time error number of each. No calls;
// kept in a header so that the host tests check this very table.
#pragma once

#include <cstdint>

#include "platform/dpmi/dos.h"

namespace dos {

// The one mapping of processor exceptions onto run-time error numbers.
inline int32_t runErrorOfException(uint8_t exception) {
    switch (exception) {
        case divideError: return 200;
        case overflow: return 215;
        case boundRange: return 201;
        case stackFault: return 202;
        case generalProtection:
        case pageFault: return 216;
        case floatingPointError: return 207;
        default: return 217;  // the invalid opcode among them
    }
}

}  // namespace dos
