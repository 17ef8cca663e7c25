// The report of velkor-check: the report lines every companion writes, and the problems found.
// No platform code.
#pragma once

#include <cstdint>

#include "runtime/shorttext.h"
#include "util/reportline.h"

namespace check {

using report::emit;
using report::Line;
using report::setUtf8Console;

// The problems found, in the order found, shown together at the end.
class Problems {
public:
    Problems() = default;
    ~Problems();
    Problems(const Problems&) = delete;
    Problems& operator=(const Problems&) = delete;

    void add(const Line& line);
    int32_t count() const { return count_; }
    void emitAll() const;

private:
    struct Entry {
        Line line;
        Entry* next = nullptr;
    };
    Entry* first_ = nullptr;
    Entry* last_ = nullptr;
    int32_t count_ = 0;
};

}  // namespace check
