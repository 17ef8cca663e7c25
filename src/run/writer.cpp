// The description writer: each queued area's 52-byte field is written in place. No other byte
// of the file is written.
#include "run/writer.h"

#include "util/bytesearch.h"
#include "util/text.h"

namespace {

constexpr uint32_t longestDescription = DescriptionFieldSize - 1;  // the field ends in a zero

// False when the field lies where a BufferedFile position cannot reach.
bool writeField(FastechoConfig& config, int32_t areaIndex, const ShortText& description, bool upcaseFirst) {
    BufferedFile& file = config.file();
    file.resetStatus();
    const uint64_t position = uint64_t{config.areaTableOffset()} +
                              static_cast<uint64_t>(areaIndex) * AreaRecordSize + DescriptionFieldOffset;
    if (position > 0x7FFFFFFFu) return false;
    file.seek(static_cast<int32_t>(position));

    char field[DescriptionFieldSize];
    descriptionField(description, upcaseFirst, field);
    file.write(field, DescriptionFieldSize);
    // Written out at once: a failure left in the buffer would show only when the file is
    // closed, after the area had been reported as written.
    file.flush();
    return !file.failed();
}

}  // namespace

uint32_t descriptionField(const ShortText& description, bool upcaseFirst, char (&field)[DescriptionFieldSize]) {
    __builtin_memset(field, 0, DescriptionFieldSize);
    uint32_t n = description.length() < longestDescription ? description.length() : longestDescription;
    // The field is zero-terminated and zero-filled: an echolist NUL ends the text there, so no
    // bytes are left behind the terminator.
    n = findByte(description.chars(), n, 0);
    __builtin_memcpy(field, description.chars(), n);
    if (upcaseFirst && n > 0) field[0] = upcaseChar(field[0]);
    return n;
}

uint32_t writeDescriptions(FastechoConfig& config, const UpdateList& updates, bool upcaseFirstChar, Logger& log) {
    uint32_t added = 0;
    for (int32_t k = 0; k < updates.count(); ++k) {
        const int32_t areaIndex = updates.at(k).areaIndex;
        const AreaEntry& area = config.areas().at(areaIndex);
        const ShortText name = heapTextValue(area.name);
        if (!writeField(config, areaIndex, heapTextValue(area.description), upcaseFirstChar)) {
            log.warning(ShortText("unable to write description for area ") + name);
            continue;
        }
        log.write(ShortText("  > ") + name, 'i');
        ++added;
    }
    return added;
}
