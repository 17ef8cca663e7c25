// The problems of velkor-check, kept until the end of the report. No platform code.
#include "check/report.h"

#include "runtime/memory.h"

namespace check {

Problems::~Problems() {
    while (first_ != nullptr) {
        Entry* next = first_->next;
        mem::destroy(first_);
        first_ = next;
    }
}

void Problems::add(const Line& line) {
    Entry* entry = mem::create<Entry>();
    entry->line = line;
    if (last_ == nullptr) {
        first_ = entry;
    } else {
        last_->next = entry;
    }
    last_ = entry;
    ++count_;
}

void Problems::emitAll() const {
    for (Entry* entry = first_; entry != nullptr; entry = entry->next) {
        Line line;
        line.add("  - ").raw(entry->line.chars(), entry->line.length());
        emit(line);
    }
}

}  // namespace check
