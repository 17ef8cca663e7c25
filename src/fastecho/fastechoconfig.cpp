// FastechoConfig: opening fastecho.cfg, its header, the area table position and the area list.
// Nothing here writes to the file; the description writer does, through file().
#include "fastecho/fastechoconfig.h"

#include "platform/packing.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "text/bytesearch.h"
#include "text/text.h"

namespace {

constexpr uint32_t configBufferSize = 8192;
constexpr uint32_t precedingRecordCountOffset = 6;
constexpr uint32_t precedingRecordSizeOffset = 4638;
constexpr uint32_t skipBytesOffset = 4640;
constexpr uint32_t codesOffset = 62;
constexpr uint32_t text82Offset = 82;

uint8_t lowCodeOf(uint8_t nibble) {
    if (nibble <= 3) return nibble;
    return nibble == 7 ? 4 : 0;
}

uint8_t highCodeOf(uint8_t nibble) { return nibble <= 4 ? nibble : 0; }

// The zero-terminated text at offset, as textFromZeroTerminated gives it, straight into the
// heap: a large list has three of them per area. The whole record is in hand, so the search
// may read up to its end. (A field is shorter than the 255 characters a text can hold.)
void setFromRecord(HeapText& text, const uint8_t* record, uint32_t offset) {
    const char* chars = reinterpret_cast<const char*>(record + offset);
    text.set(chars, findByte(chars, AreaRecordSize - offset, 0));
}

AreaEntry* entryFromRecord(const uint8_t* record) {
    AreaEntry* entry = mem::create<AreaEntry>();
    setFromRecord(entry->name, record, 0);
    setFromRecord(entry->text82, record, text82Offset);
    setFromRecord(entry->description, record, DescriptionFieldOffset);
    entry->lowCode = lowCodeOf(record[codesOffset] & 0x0F);
    entry->highCode = highCodeOf(static_cast<uint8_t>(record[codesOffset] >> 4));
    return entry;
}

}  // namespace

FastechoConfig::FastechoConfig(const ShortText& path) { setHeapText(path_, path); }

FastechoConfig::~FastechoConfig() {
    // Closing first writes out the description bytes still in the buffer.
    mem::destroy(file_);
    mem::release(header_);
    header_ = nullptr;
    path_.clear();
    mem::destroy(areas_);
}

FastechoConfig* FastechoConfig::open(const ShortText& path) { return open(path, platform::thisBuild().configMode); }

FastechoConfig* FastechoConfig::open(const ShortText& path, uint16_t modeWord) {
    FastechoConfig* config = mem::create<FastechoConfig>(path);
    config->file_ = mem::create<BufferedFile>(path, modeWord, configBufferSize);
    if (config->file_->failed()) {
        config->state_ = openFailed;
        return config;
    }
    config->header_ = static_cast<uint8_t*>(mem::allocate(ConfigHeaderSize));
    BufferedFile& file = *config->file_;
    file.resetStatus();
    file.seek(0);
    file.read(config->header_, ConfigHeaderSize);
    if (file.failed()) config->state_ = file.error().failed() ? readFailed : shortRead;

    // Taken in 64 bits: a damaged header must not wrap round onto the header itself.
    const uint8_t* h = config->header_;
    const uint64_t position = uint64_t{packing::littleEndian(h + skipBytesOffset, 4)} +
                              uint64_t{packing::littleEndian(h + precedingRecordCountOffset, 2)} *
                                  packing::littleEndian(h + precedingRecordSizeOffset, 2) +
                              ConfigHeaderSize;
    if (position > 0xFFFFFFFFu) {
        config->areaTableOffset_ = 0xFFFFFFFFu;
        config->tableReachable_ = false;
    } else {
        config->areaTableOffset_ = static_cast<uint32_t>(position);
        // A BufferedFile position is signed 32-bit.
        config->tableReachable_ = position <= 0x7FFFFFFFu;
    }
    return config;
}

void FastechoConfig::release(FastechoConfig*& config) { mem::destroy(config); }

bool FastechoConfig::loadAreas() {
    mem::destroy(areas_);
    areas_ = mem::create<ItemList<AreaEntry>>(16, 16);
    state_ = shortRead;  // the load always ends at a short read
    if (!tableReachable_) return true;
    BufferedFile& file = *file_;
    file.resetStatus();
    file.seek(static_cast<int32_t>(areaTableOffset_));
    uint8_t record[AreaRecordSize];
    for (;;) {
        file.read(record, AreaRecordSize);
        // The end of the file comes without a platform failure; a failed read or seek has one.
        if (file.failed()) return file.error().ok();
        areas_->append(entryFromRecord(record));
    }
}
