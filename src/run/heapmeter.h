// HeapMeter: how much dynamic memory the run still holds at its end compared with its start.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"

struct HeapMeter {
    int32_t recorded = 0;
    bool stopped = true;

    void start();
    void stop();
    int32_t difference();
    ShortText differenceText();
};
