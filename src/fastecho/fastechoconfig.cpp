// FastechoConfig: opening fastecho.cfg, its header, the area table position and the area list.
// Nothing here writes to the file; the description writer does, through file().
#include "fastecho/fastechoconfig.h"

#include "platform/packing.h"
#include "platform/variants.h"
#include "runtime/memory.h"
#include "text/bytesearch.h"
#include "text/text.h"

namespace {

// The table is read in blocks this large; the writer's fields go through the same buffer.
// (Below velkor-dpmi's copy block, so that a file of one buffer is copied in one read.)
constexpr uint32_t configBufferSize = 32768;
constexpr uint32_t precedingRecordCountOffset = 6;
constexpr uint32_t precedingRecordSizeOffset = 4638;
constexpr uint32_t skipBytesOffset = 4640;

// The length of the zero-terminated text at offset, as textFromZeroTerminated takes it. The
// whole record is in hand, so the search may read up to its end. (A field is shorter than the
// 255 characters a text can hold.)
uint32_t textLength(const uint8_t* record, uint32_t offset) {
    return findByte(reinterpret_cast<const char*>(record + offset), AreaRecordSize - offset, 0);
}

}  // namespace

FastechoConfig::FastechoConfig(const ShortText& path) { setHeapText(path_, path); }

FastechoConfig::~FastechoConfig() {
    // Closing first writes out the description bytes still in the buffer.
    mem::destroy(file_);
    mem::release(header_);
    header_ = nullptr;
    path_.clear();
    releaseAreas();
}

AreaEntry* FastechoConfig::newEntry() { return new (areaStore_.take(sizeof(AreaEntry), alignof(AreaEntry))) AreaEntry(); }

// The text goes into the area store as a length byte and its characters; an empty text stays
// null.
void FastechoConfig::keepText(RecordText& text, const uint8_t* record, uint32_t offset) {
    const uint32_t length = textLength(record, offset);
    if (length == 0) return;
    auto* kept = static_cast<uint8_t*>(areaStore_.take(length + 1, 1));
    kept[0] = static_cast<uint8_t>(length);
    __builtin_memcpy(kept + 1, record + offset, length);
    text = RecordText(kept);
}

void FastechoConfig::releaseAreas() {
    mem::destroy(areas_);
    areaStore_.release();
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
    releaseAreas();
    areas_ = mem::create<ItemList<AreaEntry>>(16, 16, ItemList<AreaEntry>::borrowing);
    state_ = shortRead;  // the load always ends at a short read
    if (!tableReachable_) return true;
    BufferedFile& file = *file_;
    file.resetStatus();
    file.seek(static_cast<int32_t>(areaTableOffset_));
    uint8_t copied[AreaRecordSize];
    for (;;) {
        // A record whole in the buffer is read where it lies; one across a refill is copied.
        uint32_t buffered = 0;
        const uint8_t* record = reinterpret_cast<const uint8_t*>(file.bufferedBytes(buffered));
        if (buffered >= AreaRecordSize) {
            file.skipBuffered(AreaRecordSize);
        } else {
            file.read(copied, AreaRecordSize);
            // The end of the file comes without a platform failure; a failed read or seek has one.
            if (file.failed()) return file.error().ok();
            record = copied;
        }
        AreaEntry* entry = newEntry();
        // In the list before its texts: past the build's capacity the load stops at once (214).
        areas_->append(entry);
        keepText(entry->name, record, 0);
        keepText(entry->description, record, DescriptionFieldOffset);
    }
}
