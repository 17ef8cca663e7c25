// FastechoConfig: the tosser's binary configuration file, its header, its area table and the
// busy flag. Only description fields are ever written, by the description writer.
#pragma once

#include <cstdint>

#include "files/bufferedfile.h"
#include "runtime/arena.h"
#include "runtime/heaptext.h"
#include "runtime/itemlist.h"
#include "runtime/shorttext.h"

constexpr uint32_t ConfigHeaderSize = 4644;
constexpr uint32_t AreaRecordSize = 190;
constexpr uint32_t DescriptionFieldOffset = 138;
constexpr uint32_t DescriptionFieldSize = 52;
constexpr uint32_t BusyFlagDirectoryOffset = 908;

// A text of an area record as the area list keeps it, in its own text blocks: a length byte
// and the characters up to the field's first zero. Null for an empty field.
class RecordText {
public:
    RecordText() = default;
    // The text at lengthThenChars (a length byte, 1 to 255, then the characters), which must
    // outlive this RecordText.
    explicit RecordText(const uint8_t* lengthThenChars) : text_(lengthThenChars) {}

    bool isNull() const { return text_ == nullptr; }
    uint32_t length() const { return text_ == nullptr ? 0 : text_[0]; }
    const char* chars() const { return text_ == nullptr ? "" : reinterpret_cast<const char*>(text_ + 1); }
    bool equals(const char* chars, uint32_t count) const {
        return count == length() && (count == 0 || __builtin_memcmp(chars, this->chars(), count) == 0);
    }
    ShortText value() const { return ShortText(chars(), length()); }

private:
    const uint8_t* text_ = nullptr;
};

// An area as the run and velkor-check need it: its name and its description as they stand.
// The record's other fields are not kept.
struct AreaEntry {
    RecordText name;
    RecordText description;
};

class FastechoConfig {
public:
    // shortRead: the file ends inside the header; readFailed: the platform failed a read of it.
    enum State : uint8_t { ready = 0, openFailed = 1, shortRead = 2, readFailed = 3 };

    // Always gives an object; the caller looks at state() and releases it when it is not 0.
    static FastechoConfig* open(const ShortText& path);
    // The same with another mode word: velkor-check reads the file without opening it for writing.
    static FastechoConfig* open(const ShortText& path, uint16_t modeWord);
    // Closes the file (writing out buffered bytes) and frees everything; clears the pointer.
    static void release(FastechoConfig*& config);

    // True when the table was read whole, to the end of the file; false when a read failed on
    // the way (the platform's status in file().error()), the list then holding the records
    // before it.
    bool loadAreas();

    uint8_t state() const { return state_; }
    BufferedFile& file() { return *file_; }
    uint32_t areaTableOffset() const { return areaTableOffset_; }
    // False when the header puts the table where no seek can reach (past 2^31 or wrapping).
    bool areaTableReachable() const { return tableReachable_; }
    ItemList<AreaEntry>& areas() { return *areas_; }
    const uint8_t* header() const { return header_; }

    ShortText busyFlagDirectory() const;
    ShortText busyFlagPath() const;
    bool busyFlagExists() const;
    // The check and the creation are one step: the flag is created only when no file of that
    // name exists, and a file that appeared since busyFlagExists counts as a flag found.
    // made turns true the moment the flag exists, before the call returns.
    enum class FlagCreation : uint8_t { created, foundFile, failed };
    FlagCreation createBusyFlag(bool& made) const;

    explicit FastechoConfig(const ShortText& path);
    ~FastechoConfig();

private:
    // The area list's entries and texts lie in an arena of their own, so that a large table is
    // not a heap block per entry and per text.
    AreaEntry* newEntry();
    void keepText(RecordText& text, const uint8_t* record, uint32_t offset);
    void releaseAreas();

    HeapText path_;
    BufferedFile* file_ = nullptr;
    uint8_t state_ = ready;
    uint8_t* header_ = nullptr;
    uint32_t areaTableOffset_ = 0;
    bool tableReachable_ = false;
    ItemList<AreaEntry>* areas_ = nullptr;
    Arena areaStore_{32768};
};
