// The report of velkor-check: the details kept in blocks until the verdict and the problems
// have gone out, through the console. No platform code.
#include "check/report.h"

#include "console/console.h"
#include "runtime/memory.h"

namespace check {
namespace {

// Gathers the text of a check in memory and writes it out at the end, so that the verdict can come
// first although it is known last. Lines given to say go into a chain of blocks, while problems go
// into their own list, in the order found. writeReport then sends the verdict, the problems and
// the kept lines to the console, in that order.
constexpr uint32_t blockBytes = 32768 - 16;

// With its link and its count, a block stays within 32768 bytes.
struct Block {
    Block* next;
    uint32_t used;
    char bytes[blockBytes];
};

constinit Block* firstBlock = nullptr;
constinit Block* lastBlock = nullptr;
constinit Stage stageNow = Stage::none;

void keep(const char* bytes, uint32_t count) {
    // A piece is never split: if it doesn't fit in what is left, the rest of the block stays empty
    // and a new one is begun. So count must be at most blockBytes.
    if (lastBlock == nullptr || blockBytes - lastBlock->used < count) {
        auto* block = static_cast<Block*>(mem::allocate(sizeof(Block)));
        block->next = nullptr;
        block->used = 0;
        if (lastBlock == nullptr) {
            firstBlock = block;
        } else {
            lastBlock->next = block;
        }
        lastBlock = block;
    }
    __builtin_memcpy(lastBlock->bytes + lastBlock->used, bytes, count);
    lastBlock->used += count;
}

// Writes on, noting a failure; after one, nothing more is tried.
struct Output {
    bool ok = true;
    void put(const char* bytes, uint32_t count) {
        if (ok && count > 0) ok = Console::write(bytes, count);
    }
    void put(const char* words) {
        char piece[64];
        uint32_t n = 0;
        while (*words != 0) {
            piece[n++] = *words++;
            if (n == sizeof piece) {
                put(piece, n);
                n = 0;
            }
        }
        // Sends what is left over; with n at 0, as after exactly 64 characters, the other put
        // writes nothing.
        put(piece, n);
    }
    void number(uint32_t value) {
        char digits[10];
        uint32_t n = 0;
        // Digits come out last first, 305 as 5, 0, 3, and are turned round below. The loop runs
        // once even for 0, and ten places hold the largest uint32_t, 4294967295.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char text[10];
        for (uint32_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
        put(text, n);
    }
};

}  // namespace

void say(Line& line) {
    keep(line.chars(), line.length());
    keep("\r\n", 2);
}

void say(const char* words) {
    Line line;
    say(line.add(words));
}

void enterStage(Stage stage) { stageNow = stage; }
Stage currentStage() { return stageNow; }

Problems::~Problems() {
    while (first_ != nullptr) {
        Entry* next = first_->next;
        mem::destroy(first_);
        first_ = next;
    }
}

// Stage::none marks a problem that doesn't stop the run; firstStop passes over it.
void Problems::add(const Line& line) { addStop(Stage::none, Line(), line); }

void Problems::addStop(Stage stage, const Line& verdict, const Line& line) {
    Entry* entry = mem::create<Entry>();
    entry->line = line;
    entry->verdict = verdict;
    entry->stage = stage;
    // The entry is linked only once filled, so a report written from the exit handler meets whole
    // entries only.
    if (last_ == nullptr) {
        first_ = entry;
    } else {
        last_->next = entry;
    }
    last_ = entry;
    ++count_;
}

const Line* Problems::firstStop() const {
    const Entry* found = nullptr;
    for (const Entry* entry = first_; entry != nullptr; entry = entry->next)
        if (entry->stage != Stage::none && (found == nullptr || entry->stage < found->stage)) found = entry;
    return found == nullptr ? nullptr : &found->verdict;
}

bool writeReport(const char* status, const char* verdict, uint32_t length, const Problems* problems, bool brief) {
    Output out;
    if (status != nullptr) {
        out.put("VELKOR-CHECK ");
        out.put(status);
        out.put(" - ");
        out.put(verdict, length);
        out.put("\r\n");
    }
    // A brief report answers for the verdict line alone.
    if (brief) return out.ok;
    if (problems != nullptr && problems->count() > 0) {
        out.put("Problems: ");
        out.number(static_cast<uint32_t>(problems->count()));
        out.put("\r\n");
        for (const Problems::Entry* entry = problems->first_; entry != nullptr; entry = entry->next) {
            out.put("  - ");
            out.put(entry->line.chars(), entry->line.length());
            out.put("\r\n");
        }
    }
    for (const Block* block = firstBlock; block != nullptr; block = block->next) out.put(block->bytes, block->used);
    return out.ok;
}

}  // namespace check
