// The description writer: each planned write goes into its area's 52-byte field in place. No
// other byte of the file is written.
#include "update/writer.h"

#include "text/text.h"

namespace {

// False when the field lies where a BufferedFile position cannot reach.
bool writeField(FastechoConfig& config, const PlannedWrite& write) {
    BufferedFile& file = config.file();
    file.resetStatus();
    const uint64_t position = uint64_t{config.areaTableOffset()} +
                              static_cast<uint64_t>(write.areaIndex) * AreaRecordSize + DescriptionFieldOffset;
    if (position > 0x7FFFFFFFu) return false;
    file.seek(static_cast<int32_t>(position));
    file.write(write.field, DescriptionFieldSize);
    // Written out at once: a failure left in the buffer would show only when the file is
    // closed, after the area had been reported as written.
    file.flush();
    return !file.failed();
}

}  // namespace

uint32_t writeDescriptions(FastechoConfig& config, const UpdatePlan& plan, Logger& log) {
    uint32_t added = 0;
    for (int32_t k = 0; k < plan.count(); ++k) {
        const PlannedWrite& write = plan.at(k);
        const ShortText name = config.areas().at(write.areaIndex).name.value();
        if (!writeField(config, write)) {
            log.warning(ShortText("unable to write description for area ") + name);
            continue;
        }
        log.write(ShortText("  > ") + name, 'i');
        ++added;
    }
    return added;
}
