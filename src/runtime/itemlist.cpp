// ItemList: the build's capacity, the one thing about it that asks the platform.
#include "runtime/itemlist.h"

#include "platform/platform.h"

namespace rt {

int32_t listCapacityLimit() { return platform::thisBuild().listCapacity; }

}  // namespace rt
