// fastecho.cfg images for tests, the demo and benchmarks: a builder that lays out the header,
// the skip block, the preceding records and the area records byte by byte, and readers that
// take fields back out of an image. Host code: the std library is allowed.
//
// Every byte the program is not meant to interpret is filled with a non-zero pattern of its
// region, so a read or write at a wrong position shows in the bytes:
//   header 'H', skip block 'S', preceding records 'P', unused record bytes (63-81) 'R'.
// Texts of a record are zero-filled behind them up to the next field, as the tosser leaves them;
// a text that fills its whole field has no zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fecfg {

// Raw bytes. std::string holds any byte and compares and prints well in test failures.
using Bytes = std::string;

constexpr uint32_t headerSize = 4644;
constexpr uint32_t revisionOffset = 0;             // u16, the tosser's; Velkor never uses it
constexpr uint32_t precedingCountOffset = 6;       // u16
constexpr uint32_t areaCountOffset = 8;            // u16, the tosser's; Velkor never uses it
constexpr uint32_t busyFlagDirectoryOffset = 908;  // zero-terminated text
constexpr uint32_t precedingSizeOffset = 4638;     // u16
constexpr uint32_t skipBytesOffset = 4640;         // u32

constexpr uint32_t recordSize = 190;
constexpr uint32_t nameOffset = 0;
constexpr uint32_t nameField = 62;
constexpr uint32_t codesOffset = 62;
constexpr uint32_t text82Offset = 82;
constexpr uint32_t text82Field = 56;
constexpr uint32_t descriptionOffset = 138;
constexpr uint32_t descriptionField = 52;

constexpr char headerFill = 'H';
constexpr char skipFill = 'S';
constexpr char precedingFill = 'P';
constexpr char recordFill = 'R';

struct Area {
    Bytes name;         // at 0, at most 62 bytes
    uint8_t codes = 0;  // byte 62: low and high four bits
    Bytes text82;       // at 82, at most 56 bytes
    Bytes description;  // at 138, at most 52 bytes; 52 leaves no zero byte
};

struct Config {
    // Header fields, written as given.
    uint16_t precedingRecordCount = 0;
    uint16_t precedingRecordSize = 0;
    uint32_t skipBytes = 0;
    Bytes busyFlagDirectory;  // followed by one zero byte; at most 3729 bytes
    // The tosser's own revision and area count; left as fill bytes unless set.
    std::optional<uint16_t> revision;
    std::optional<uint16_t> areaCount;

    // Bytes actually placed between the header and the table. By default what the header
    // fields say; set them to build a header that points elsewhere (past the end, say).
    std::optional<uint64_t> skipBlockLength;
    std::optional<uint64_t> precedingLength;

    std::vector<Area> areas;
    Bytes trailing;  // after the last record, e.g. a part-record

    // skipBytes + precedingRecordCount * precedingRecordSize + 4644, without wrapping.
    uint64_t declaredTableOffset() const;
    // Where the builder places the first record.
    uint64_t tableOffset() const;
    uint64_t descriptionPosition(size_t index) const;

    // Throws std::invalid_argument when a text does not fit its field.
    Bytes build() const;
};

// Reading an image back. Each throws std::out_of_range when the bytes are not there.
uint16_t u16At(const Bytes& image, uint64_t offset);
uint32_t u32At(const Bytes& image, uint64_t offset);
Bytes bytesAt(const Bytes& image, uint64_t offset, size_t length);
// The text at offset up to its first zero byte, but no further than limit bytes.
Bytes zeroTerminatedAt(const Bytes& image, uint64_t offset, size_t limit);

struct Header {
    uint16_t precedingRecordCount;
    uint16_t precedingRecordSize;
    uint32_t skipBytes;
    Bytes busyFlagDirectory;
    uint64_t tableOffset;  // declared, without wrapping
};
Header readHeader(const Bytes& image);

struct RecordView {
    Bytes name;
    uint8_t codes;
    Bytes text82;
    Bytes description;
};
// Every whole record from the declared table offset to the end of the image. A text runs to
// its first zero byte or to the end of the record.
std::vector<RecordView> readRecords(const Bytes& image);

// The 52 raw bytes of the description field of record index.
Bytes descriptionFieldOf(const Bytes& image, size_t index);

// Offsets at which two images differ, as half-open ranges [first, second); a length difference
// gives one range over the longer tail.
std::vector<std::pair<uint64_t, uint64_t>> differingRanges(const Bytes& a, const Bytes& b);

}  // namespace fecfg
