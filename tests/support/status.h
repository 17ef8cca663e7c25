// Platform statuses in tests. Where a test holds one build's services to that platform's own
// codes, a Status compares with the number as it is; gtest shows the kind and the code.
#pragma once

#include <ostream>

#include "platform/platform.h"

namespace platform {

inline bool operator==(const Status& status, int code) { return status.code == code; }
inline bool operator==(const Status& a, const Status& b) { return a.failure == b.failure && a.code == b.code; }

inline const char* failureName(Failure failure) {
    switch (failure) {
        case Failure::none: return "none";
        case Failure::notFound: return "notFound";
        case Failure::pathNotFound: return "pathNotFound";
        case Failure::accessDenied: return "accessDenied";
        case Failure::inUse: return "inUse";
        case Failure::exists: return "exists";
        case Failure::diskFull: return "diskFull";
        case Failure::other: return "other";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, Failure failure) { return out << failureName(failure); }
inline std::ostream& operator<<(std::ostream& out, const Status& status) {
    return out << failureName(status.failure) << " (" << status.code << ")";
}

}  // namespace platform
