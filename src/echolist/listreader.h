// Reading a sysop's list in whatever set its bytes are in: its lines as ASCII-compatible bytes
// (a UTF-16 list given as UTF-8), the guess of its 8-bit set from the frequencies of its
// letters, each line turned into code page 866, and one look at a whole list (set and form)
// for velkor-check and velkor-list. Over BufferedFile; no platform code.
#pragma once

#include <cstdint>

#include "echolist/listform.h"
#include "files/bufferedfile.h"
#include "runtime/shorttext.h"
#include "text/codepages.h"

// The bytes 80h-FFh of a file and whether they make UTF-8.
// The counts of the bytes are needed only for a file that is not UTF-8: they are kept from the
// first byte that is not UTF-8 on (or from the start, when counting is set), and uncounted says
// how many came before.
struct ByteTally {
    uint32_t high[128] = {};
    uint32_t highBytes = 0;      // all of them, counted or not
    uint32_t uncounted = 0;      // of those, the ones not in high
    uint32_t utf8Sequences = 0;  // valid multi-byte sequences
    uint32_t invalidUtf8 = 0;    // bytes of 80h and more outside one
    bool counting = false;

    void add(const char* chars, uint32_t count);
    void finish();  // a sequence cut short by the end of the file

private:
    uint32_t pending_ = 0;  // continuation bytes the sequence still needs
    uint32_t taken_ = 0;    // of the current sequence
};

enum class Certainty : uint8_t { sure, likely, unsure };
const char* certaintyText(Certainty certainty);  // "sure", "fairly sure", "not sure"

struct EncodingGuess {
    enum class Basis : uint8_t { given, mark, ascii, utf8, frequencies };
    Encoding encoding = Encoding::ascii;
    Basis basis = Basis::ascii;
    Certainty certainty = Certainty::sure;
    // Frequencies only: how well the letters fit Russian text in this set and in the next
    // best, in percent, and how many letters there were.
    uint32_t fitPercent = 0;
    Encoding next = Encoding::cp866;
    uint32_t nextPercent = 0;
    uint32_t letters = 0;
};
EncodingGuess guessEncoding(const ByteTally& tally);

// The lines of a file, each without its line end: CR, LF, CR LF and LF CR end a line, as for
// the run. A line longer than the reader's buffer is cut there (cutShort) and the rest of it
// skipped.
class RawLines {
public:
    static constexpr uint32_t capacity = 65536;

    RawLines(const ShortText& name, uint16_t modeWord, ByteTally* tally = nullptr);
    ~RawLines();
    RawLines(const RawLines&) = delete;
    RawLines& operator=(const RawLines&) = delete;

    bool opened() const { return opened_; }
    int32_t errorCode() const { return errorCode_; }
    bool readFailed() const { return readFailed_; }  // a read after the open failed: the lines end there
    // The set a byte-order mark names; ascii when the file has none.
    Encoding mark() const { return mark_; }

    bool next(const char*& chars, uint32_t& length, bool& cutShort);
    uint32_t lineNumber() const { return lineNumber_; }

    // Before the first line: the bytes of the first read, for a look at the start of the file,
    // and the tally that counts them and every later read from then on.
    const char* start(uint32_t& count);
    void countInto(ByteTally* tally) { tally_ = tally; }

private:
    bool refill();
    uint32_t readInto(char* target, uint32_t room);
    uint32_t transcode(const uint8_t* raw, uint32_t count, char* out);

    BufferedFile* file_ = nullptr;
    ByteTally* tally_;
    bool opened_ = false;
    int32_t errorCode_ = 0;
    bool readFailed_ = false;
    Encoding mark_ = Encoding::ascii;
    uint32_t size_ = 0;
    uint32_t read_ = 0;  // bytes of the file read so far, the mark included
    char* block_ = nullptr;
    uint32_t begin_ = 0, end_ = 0;
    bool skipping_ = false;  // the rest of a line that was too long
    uint32_t lineNumber_ = 0;
    // UTF-16: the file's bytes before they become UTF-8, a byte of a unit cut by a read, and a
    // first half of a pair cut by one.
    uint8_t* raw_ = nullptr;
    int32_t oddByte_ = -1;
    uint32_t highSurrogate_ = 0;
};

// Turns the lines of one set into code page 866; a character 866 has not is written as "?".
class LineDecoder {
public:
    struct Replacement {
        uint32_t column;     // 0-based, in the line as decoded
        uint32_t codePoint;  // of the character; for a byte that is not UTF-8, the byte
        bool notUtf8;
    };
    static constexpr uint32_t kept = 16;  // replacements of a line told one by one

    explicit LineDecoder(Encoding encoding);
    ~LineDecoder();
    LineDecoder(const LineDecoder&) = delete;
    LineDecoder& operator=(const LineDecoder&) = delete;

    // out has room for count bytes: no set gives more than one byte of 866 per byte.
    uint32_t decode(const char* chars, uint32_t count, char* out);
    uint32_t replacements() const { return replacements_; }  // of the last line
    const Replacement& replacement(uint32_t k) const { return replaced_[k]; }

private:
    void replace(uint32_t column, uint32_t codePoint, bool notUtf8);

    Encoding encoding_;
    uint8_t map_[256];  // 8-bit sets: 866's byte of each byte, 0 for none
    uint8_t* pairs_ = nullptr;  // UTF-8: 866's byte of each code point below 800h, 0 for none
    uint32_t replacements_ = 0;
    Replacement replaced_[kept];
};

// One look at a whole list: its set and its form, and its first lines that fit no form.
struct ListShape {
    bool opened = false;
    int32_t errorCode = 0;
    bool readFailed = false;
    uint32_t lines = 0;
    EncodingGuess guess;
    FormTally tally;
    ListForm form = ListForm::none;
    static constexpr uint32_t shown = 3;
    uint32_t neitherCount = 0;  // lines that fit neither form
    uint32_t neitherLine[shown] = {};
    ShortText neither[shown];  // their first bytes, as they stand in the file

    void addNeither(uint32_t lineNumber, const char* chars, uint32_t length);
};
// given: the set the sysop named, or null to guess it.
void examineList(const ShortText& name, uint16_t modeWord, const Encoding* given, ListShape& shape);

// The rest of examineList once the lines are read (and their reader closed): the form, and the
// set as given, as the mark says or as the tally of the whole file (finished) suggests. The tally
// may be read again from the start when bytes before the first that was not UTF-8 went
// uncounted.
void settleShape(const ShortText& name, uint16_t modeWord, const Encoding* given, Encoding mark, ByteTally* tally,
                 ListShape& shape);
