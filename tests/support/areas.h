// Area lists made in a test, without a fastecho.cfg: each name kept as the area list keeps
// its texts, a length byte and the characters.
#pragma once

#include <deque>
#include <string>

#include "fastecho/fastechoconfig.h"
#include "runtime/itemlist.h"
#include "runtime/memory.h"

namespace testenv {

class Areas {
public:
    explicit Areas(int32_t capacity = 16) : list_(capacity, 16) {}
    // An area of that name (cut at 255 characters); an empty name stays null, as a record's.
    void add(const std::string& name) {
        AreaEntry* entry = mem::create<AreaEntry>();
        if (!name.empty()) {
            const std::string& kept = texts_.emplace_back(1, static_cast<char>(name.size() > 255 ? 255 : name.size()));
            texts_.back() += name.substr(0, 255);
            entry->name = RecordText(reinterpret_cast<const uint8_t*>(kept.data()));
        }
        list_.append(entry);
    }
    ItemList<AreaEntry>& list() { return list_; }

private:
    std::deque<std::string> texts_;  // a deque never moves what it holds
    ItemList<AreaEntry> list_;
};

}  // namespace testenv
