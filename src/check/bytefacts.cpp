// The raw bytes of a text file as velkor-check sees them: size, line ends, a byte-order mark
// and whether the text looks like UTF-8. Read only, through a BufferedFile.
#include "check/check.h"
#include "runtime/memory.h"
#include "util/bufferedfile.h"

namespace check {

ByteFacts readByteFacts(const ShortText& name, uint16_t modeWord) {
    ByteFacts facts;
    BufferedFile* file = mem::create<BufferedFile>(name, modeWord, 16384);
    if (file->status() != 0) {
        facts.errorCode = file->errorInfo();
        mem::destroy(file);
        return facts;
    }
    facts.opened = true;
    const int32_t size = file->size();
    facts.sized = size >= 0;
    facts.sizeError = file->errorInfo();
    file->resetStatus();
    facts.size = size < 0 ? 0 : static_cast<uint64_t>(size);
    uint8_t first[3] = {0, 0, 0};
    uint32_t pending = 0;  // continuation bytes a UTF-8 sequence still needs
    uint32_t taken = 0;    // of the current sequence
    bool lastWasCr = false;
    for (uint64_t at = 0; at < facts.size; ++at) {
        const uint8_t c = file->readByte();
        if (file->status() != 0) break;
        if (at < 3) first[at] = c;
        if (c == '\n') {
            if (lastWasCr) {
                ++facts.crLf;
                --facts.crOnly;
            } else {
                ++facts.lfOnly;
            }
        } else if (c == '\r') {
            ++facts.crOnly;  // taken back when an LF follows
        }
        lastWasCr = c == '\r';
        if (pending > 0) {
            if ((c & 0xC0) == 0x80) {
                ++taken;
                if (--pending == 0) ++facts.utf8Sequences;
                continue;
            }
            facts.invalidUtf8 += taken;
            pending = 0;
        }
        if (c < 0x80) continue;
        taken = 1;
        if (c >= 0xC2 && c <= 0xDF) {
            pending = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            pending = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            pending = 3;
        } else {
            ++facts.invalidUtf8;
        }
    }
    facts.invalidUtf8 += pending > 0 ? taken : 0;
    facts.byteOrderMark = facts.size >= 3 && first[0] == 0xEF && first[1] == 0xBB && first[2] == 0xBF;
    mem::destroy(file);
    return facts;
}

void describeLineEnds(const ByteFacts& facts, Line& line) {
    const uint32_t kinds = (facts.crLf > 0 ? 1 : 0) + (facts.lfOnly > 0 ? 1 : 0) + (facts.crOnly > 0 ? 1 : 0);
    if (kinds == 0) {
        line.add("none (one line)");
        return;
    }
    if (kinds > 1) line.add("mixed: ");
    bool first = true;
    auto part = [&](uint32_t count, const char* name) {
        if (count == 0) return;
        if (!first) line.add(", ");
        first = false;
        line.number(count).add(" ").add(name);
    };
    part(facts.crLf, "CR LF");
    part(facts.lfOnly, "LF only");
    part(facts.crOnly, "CR only");
}

}  // namespace check
