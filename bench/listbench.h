// velkor-list beside iconv: a generated list of a million UTF-8 lines made into code page 866,
// by velkor-list-w32 (which also reads the fields, merges and checks) and by
// iconv -f UTF-8 -t CP866 (which converts and parses nothing), timed side by side.
#pragma once

#include <string>

namespace bench {

struct ListFigures {
    bool ran = false;
    std::string failure;
    unsigned lines = 0;
    double bytes = 0;
    double listSeconds = 0, iconvSeconds = 0;
    double listUserSeconds = 0, listSystemSeconds = 0;
    double peakMiB = 0;
};

// The list is made once into dataDir/list (fixed seed); runs alternate between the two.
ListFigures measureList(const std::string& binDir, const std::string& dataDir, int runs);

constexpr double listRatioTarget = 1.5;

}  // namespace bench
