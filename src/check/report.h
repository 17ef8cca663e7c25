// The report of velkor-check: its verdict first, in the form monitoring systems read, then the
// problems found, then the details, which are kept until the two have gone out before them.
// No platform code beyond standard output.
#pragma once

#include <cstdint>

#include "console/reportline.h"
#include "runtime/shorttext.h"

namespace check {

using report::Line;
using report::setUtf8Console;

// A line of the details, kept until writeReport.
void say(Line& line);
void say(const char* words);

// Where in the run's order a stop would come: the verdict names the first one.
enum class Stage : uint8_t { none = 0, settings, configOpen, busyFlag, reserveCopy, areaTable, echolist };

// The section the check is in, for a run-time error that ends it there.
void enterStage(Stage stage);
Stage currentStage();

// The problems found, in the order found.
class Problems {
public:
    Problems() = default;
    ~Problems();
    Problems(const Problems&) = delete;
    Problems& operator=(const Problems&) = delete;

    // Something that looks wrong; the run goes on.
    void add(const Line& line);
    // Something the run would stop at; verdict is what the run would do, as the first line
    // gives it ("the run would stop: unable to make reserve copy").
    void addStop(Stage stage, const Line& verdict, const Line& line);
    int32_t count() const { return count_; }
    // The verdict of the stop that comes first in the run's order; null when none.
    const Line* firstStop() const;

private:
    friend bool writeReport(const char* status, const char* verdict, uint32_t length, const Problems* problems,
                            bool brief);
    struct Entry {
        Line line;
        Line verdict;
        Stage stage = Stage::none;
        Entry* next = nullptr;
    };
    Entry* first_ = nullptr;
    Entry* last_ = nullptr;
    int32_t count_ = 0;
};

// "VELKOR-CHECK <status> - <verdict>" (none when status is null), then, unless brief, the
// problems (when there are) and the details. False when a write of it failed (a full disk,
// say). Allocates nothing, so that it can report a check ended by a want of memory.
bool writeReport(const char* status, const char* verdict, uint32_t length, const Problems* problems, bool brief);

}  // namespace check
