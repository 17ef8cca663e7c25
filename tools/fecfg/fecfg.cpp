// fastecho.cfg images: builder and readers.
#include "fecfg.h"

#include <algorithm>
#include <stdexcept>

#include "platform/packing.h"

namespace fecfg {

namespace {

// Stores the low byte first, the order u16At reads back. The indexing is unchecked, so both bytes
// must already exist; build() sizes the header before calling this.
void putU16(Bytes& image, uint64_t offset, uint16_t value) {
    image[offset] = static_cast<char>(value & 0xFF);
    image[offset + 1] = static_cast<char>(value >> 8);
}

void putU32(Bytes& image, uint64_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Overwrites exactly field bytes, so the record keeps its length. A 33-byte description gets 19
// zero bytes behind it; one of 52 gets none and is still accepted.
void putText(Bytes& record, uint32_t offset, uint32_t field, const Bytes& text, const char* what) {
    if (text.size() > field)
        throw std::invalid_argument(std::string(what) + " of " + std::to_string(text.size()) +
                                    " bytes does not fit its " + std::to_string(field) + "-byte field");
    record.replace(offset, text.size(), text);
    record.replace(offset + text.size(), field - text.size(), field - text.size(), '\0');
}

void need(const Bytes& image, uint64_t offset, uint64_t length) {
    // Subtracting after the first test keeps a huge offset or length from wrapping, as offset +
    // length could. Zero bytes at the very end of the image pass.
    if (offset > image.size() || length > image.size() - offset)
        throw std::out_of_range("image of " + std::to_string(image.size()) + " bytes has no " + std::to_string(length) +
                                " bytes at " + std::to_string(offset));
}

}  // namespace

uint64_t Config::declaredTableOffset() const {
    // Widening before multiplying matters: two uint16_t operands would otherwise be multiplied as
    // int, which 65535 * 65535 overflows. With 64 skip bytes and 2 records of 120, the result is
    // 64 + 240 + 4644 = 4948.
    return uint64_t{skipBytes} + uint64_t{precedingRecordCount} * precedingRecordSize + headerSize;
}

// Equals declaredTableOffset() while both overrides are unset. An override set to 0 counts as set
// and places no bytes.
uint64_t Config::tableOffset() const {
    const uint64_t skip = skipBlockLength.value_or(skipBytes);
    const uint64_t preceding = precedingLength.value_or(uint64_t{precedingRecordCount} * precedingRecordSize);
    return headerSize + skip + preceding;
}

uint64_t Config::descriptionPosition(size_t index) const {
    return tableOffset() + uint64_t{index} * recordSize + descriptionOffset;
}

Bytes Config::build() const {
    // 4638 - 908 - 1 = 3729: the longest text puts its zero byte at 4637, just before the
    // preceding record size.
    constexpr uint64_t textRoom = precedingSizeOffset - busyFlagDirectoryOffset - 1;
    if (busyFlagDirectory.size() > textRoom)
        throw std::invalid_argument("busy-flag directory of " + std::to_string(busyFlagDirectory.size()) +
                                    " bytes does not fit the header");

    Bytes image;
    image.reserve(tableOffset() + areas.size() * recordSize + trailing.size());
    // The whole header must exist before the put calls and the indexed write below, which do not
    // grow the image.
    image.assign(headerSize, headerFill);
    putU16(image, precedingCountOffset, precedingRecordCount);
    if (revision) putU16(image, revisionOffset, *revision);
    if (areaCount) putU16(image, areaCountOffset, *areaCount);
    image.replace(busyFlagDirectoryOffset, busyFlagDirectory.size(), busyFlagDirectory);
    image[busyFlagDirectoryOffset + busyFlagDirectory.size()] = '\0';
    putU16(image, precedingSizeOffset, precedingRecordSize);
    putU32(image, skipBytesOffset, skipBytes);

    // These two lengths must stay in step with tableOffset(), or descriptionPosition() no longer
    // points into the records built here.
    image.append(skipBlockLength.value_or(skipBytes), skipFill);
    image.append(precedingLength.value_or(uint64_t{precedingRecordCount} * precedingRecordSize), precedingFill);

    Bytes record;
    for (const Area& area : areas) {
        // Refilling for each area keeps bytes of the previous record out of the ones no field
        // covers.
        record.assign(recordSize, recordFill);
        putText(record, nameOffset, nameField, area.name, "area name");
        record[codesOffset] = static_cast<char>(area.codes);
        putText(record, text82Offset, text82Field, area.text82, "text at 82");
        putText(record, descriptionOffset, descriptionField, area.description, "description");
        image += record;
    }
    // With 190 or more trailing bytes, readRecords() would return them as further records.
    image += trailing;
    return image;
}

uint16_t u16At(const Bytes& image, uint64_t offset) {
    need(image, offset, 2);
    return static_cast<uint16_t>(packing::littleEndian(reinterpret_cast<const uint8_t*>(image.data() + offset), 2));
}

uint32_t u32At(const Bytes& image, uint64_t offset) {
    need(image, offset, 4);
    return packing::littleEndian(reinterpret_cast<const uint8_t*>(image.data() + offset), 4);
}

Bytes bytesAt(const Bytes& image, uint64_t offset, size_t length) {
    need(image, offset, length);
    return image.substr(offset, length);
}

Bytes zeroTerminatedAt(const Bytes& image, uint64_t offset, size_t limit) {
    // Only the start is checked; substr cuts a limit that reaches past the end. Without a zero
    // byte, find gives npos and the whole room is returned.
    need(image, offset, 0);
    const Bytes room = image.substr(offset, limit);
    return room.substr(0, room.find('\0'));
}

Header readHeader(const Bytes& image) {
    need(image, 0, headerSize);
    Header header{};
    header.precedingRecordCount = u16At(image, precedingCountOffset);
    header.precedingRecordSize = u16At(image, precedingSizeOffset);
    header.skipBytes = u32At(image, skipBytesOffset);
    header.busyFlagDirectory = zeroTerminatedAt(image, busyFlagDirectoryOffset, headerSize - busyFlagDirectoryOffset);
    header.tableOffset =
        uint64_t{header.skipBytes} + uint64_t{header.precedingRecordCount} * header.precedingRecordSize + headerSize;
    return header;
}

std::vector<RecordView> readRecords(const Bytes& image) {
    const Header header = readHeader(image);
    std::vector<RecordView> records;
    // Testing at against the size first keeps the subtraction from wrapping. A table offset past
    // the end therefore gives an empty list, not an exception, and a tail shorter than 190 bytes
    // is left out.
    for (uint64_t at = header.tableOffset; at <= image.size() && image.size() - at >= recordSize; at += recordSize) {
        const Bytes record = image.substr(at, recordSize);
        // Name and text82 are limited by the record, not by their fields: a 62-byte name reads on
        // through a non-zero codes byte and whatever follows, up to the first zero.
        records.push_back(RecordView{
            zeroTerminatedAt(record, nameOffset, recordSize - nameOffset),
            static_cast<uint8_t>(record[codesOffset]),
            zeroTerminatedAt(record, text82Offset, recordSize - text82Offset),
            zeroTerminatedAt(record, descriptionOffset, descriptionField),
        });
    }
    return records;
}

Bytes descriptionFieldOf(const Bytes& image, size_t index) {
    const Header header = readHeader(image);
    // The field ends where the record does (138 + 52 = 190), so an index whose record is cut short
    // throws.
    return bytesAt(image, header.tableOffset + uint64_t{index} * recordSize + descriptionOffset, descriptionField);
}

std::vector<std::pair<uint64_t, uint64_t>> differingRanges(const Bytes& a, const Bytes& b) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    const uint64_t common = std::min(a.size(), b.size());
    for (uint64_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        uint64_t end = i + 1;
        while (end < common && a[end] != b[end]) ++end;
        ranges.emplace_back(i, end);
        // Position end is either equal in both images or the end of the common part, so the loop's
        // ++i may step over it. For "abcd" and "axyd" this gives the single range [1, 3).
        i = end;
    }
    // The tail is never merged with a difference that touches it: "ax" and "aycd" give [1, 2) and
    // [2, 4).
    if (a.size() != b.size()) ranges.emplace_back(common, std::max(a.size(), b.size()));
    return ranges;
}

}  // namespace fecfg
