// The least run (velkor-bench --least-run, started in the run directory as the floors are): the
// least a program can do and still leave what a run of a benchmark setup leaves, in plain C++.
// It makes the system calls a run cannot leave out, in blocks of 256 KiB: fastecho.cfg read
// once and the reserve copy written from its bytes, under a name of its own until it takes
// fastecho.bak's, the echolist read once; the marker file fastecho.$wr made before the first
// field is written and deleted after the last; per description the field, the log line and the
// console line, each one call; and the flushes to the disk the programs make (the copy before
// it takes its name, the marker, the directory after each, fastecho.cfg at the end). Then the
// processing a run cannot skip: the area names hashed, each echolist line's end found, the line
// trimmed, its tag upper-cased (code page 866) and looked up, the first area of a name winning;
// as with ForceDesc off, only an empty description is filled, the field holding its first 51
// characters; each log line dated by its own clock reading; the warning of a line without its
// leading comma; the summary line.
// Left out, as costing a run a few calls at most: the settings file, the banner and the start,
// reserve-copy and end lines, the busy flag, the heap figure, and the stops a run makes when a
// file cannot be opened (here the least run just ends with 1). The file names are those the
// setups' Velkor.cfg gives. Host code: the std library is allowed.
#include "leastrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {
namespace {

constexpr const char* configName = "fastecho.cfg";
constexpr const char* reserveName = "fastecho.bak";
constexpr const char* waitingName = "fastecho.$00";  // the copy until it takes fastecho.bak's name
constexpr const char* markerName = "fastecho.$wr";   // stands while the fields are being written
constexpr const char* echolistName = "echolist.lst";
constexpr const char* logName = "velkor.log";
constexpr std::string_view logTag = "K.T.";

// fastecho.cfg: the header, and the area records behind it.
constexpr size_t headerSize = 4644;
constexpr size_t precedingCountAt = 6;    // u16
constexpr size_t precedingSizeAt = 4638;  // u16
constexpr size_t skipBytesAt = 4640;      // u32
constexpr size_t recordSize = 190;
constexpr size_t descriptionAt = 138;  // in the record
constexpr size_t fieldSize = 52;       // at most 51 characters, then zeros

// Reads and writes of files go in blocks this large.
constexpr size_t largeBlock = 262144;

constexpr size_t maxText = 255;  // of a line as read, and of a log or console line before its end
constexpr std::string_view lineEnd = "\r\n";

// --- the reserve copy and fastecho.cfg --------------------------------------------------------

// Sixteen bytes a step where the processor has SSE2, one otherwise; the loads of a step may
// reach past the text's end, up to `slack` bytes, which the buffers hold.
constexpr size_t slack = 16;

// A file's bytes, left as read: filling them first would cost a pass over them.
class Bytes {
public:
    void resize(size_t size) {
        bytes_.reset(new char[size + slack]);
        size_ = size;
    }
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
};

// All of fastecho.cfg in large reads, through the handle the fields are written by; the
// reserve copy is written from the same bytes, so that the file is read once.
bool readConfig(int handle, Bytes& bytes) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return false;
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t got = ::read(handle, bytes.data() + at, std::min<size_t>(bytes.size() - at, largeBlock));
        if (got <= 0) return false;
        at += static_cast<size_t>(got);
    }
    return bytes.size() >= headerSize;
}

// The flushes that put a file on the disk, as the programs make them: of the file, and of the
// directory when the file is new to it or a name in it changed. Without them (--no-flush) the
// run is the same but for these calls, so that the bench can tell their cost.
class Flushes {
public:
    explicit Flushes(bool on) : directory_(on ? ::open(".", O_RDONLY | O_DIRECTORY) : -1), on_(on) {}
    ~Flushes() {
        if (directory_ >= 0) ::close(directory_);
    }
    bool file(int handle) const { return !on_ || ::fsync(handle) == 0; }
    bool directory() const { return !on_ || (directory_ >= 0 && ::fsync(directory_) == 0); }

private:
    int directory_;
    bool on_;
};

// The copy, written under a name of its own and put on the disk, then given fastecho.bak's name.
bool writeReserve(const Bytes& bytes, const Flushes& flushes) {
    const int to = ::open(waitingName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (to < 0) return false;
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(to, bytes.data() + at, std::min<size_t>(bytes.size() - at, largeBlock));
        if (put <= 0) return false;
        at += static_cast<size_t>(put);
    }
    if (!flushes.file(to) || ::close(to) != 0 || !flushes.directory()) return false;
    return ::rename(waitingName, reserveName) == 0 && flushes.directory();
}

// The marker of a run at its writes, on the disk before the first field is written.
bool makeMarker(const Flushes& flushes) {
    const int marker = ::open(markerName, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return marker >= 0 && flushes.file(marker) && ::close(marker) == 0 && flushes.directory();
}

uint32_t u16At(const Bytes& bytes, size_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);  // little-endian, as the file is
    return value;
}

uint32_t u32At(const Bytes& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The area records as read, and the descriptions the run gives them.
class Areas {
public:
    explicit Areas(const Bytes& file)
        : file_(file),
          table_(u32At(file, skipBytesAt) + u16At(file, precedingCountAt) * u16At(file, precedingSizeAt) +
                 uint32_t{headerSize}),
          count_(file.size() > table_ ? static_cast<uint32_t>((file.size() - table_) / recordSize) : 0),
          fieldOf_(count_, noField) {}

    uint32_t count() const { return count_; }

    // Up to the record's first zero byte.
    std::string_view name(uint32_t area) const {
        const char* record = file_.data() + table_ + size_t{area} * recordSize;
        return {record, ::strnlen(record, recordSize)};
    }

    bool descriptionEmpty(uint32_t area) const { return field(area)[0] == 0; }

    void setDescription(uint32_t area, std::string_view text) {
        if (fieldOf_[area] == noField) {
            fieldOf_[area] = static_cast<uint32_t>(fields_.size());
            fields_.emplace_back();
        }
        std::array<char, fieldSize>& field = fields_[fieldOf_[area]];
        field.fill(0);
        std::memcpy(field.data(), text.data(), std::min(text.size(), fieldSize - 1));
    }

    // The 52 bytes the writer puts in place.
    const char* field(uint32_t area) const {
        if (fieldOf_[area] != noField) return fields_[fieldOf_[area]].data();
        return file_.data() + table_ + size_t{area} * recordSize + descriptionAt;
    }

    off_t fieldOffset(uint32_t area) const {
        return static_cast<off_t>(table_) + static_cast<off_t>(area) * static_cast<off_t>(recordSize) +
               static_cast<off_t>(descriptionAt);
    }

private:
    static constexpr uint32_t noField = UINT32_MAX;
    const Bytes& file_;
    uint32_t table_;  // where the records begin: behind the header, the skip block and the node records
    uint32_t count_;  // whole records; a trailing part of one is not an area
    std::vector<uint32_t> fieldOf_;  // each area's new description in fields_, if it has one
    std::vector<std::array<char, fieldSize>> fields_;
};

// --- the area index ---------------------------------------------------------------------------

#ifdef __SSE2__
// 0xFF in each byte from low to low + count - 1, 0 in the others.
inline __m128i byteInRange(__m128i bytes, uint8_t low, uint8_t count) {
    const __m128i from = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_subs_epu8(from, _mm_set1_epi8(static_cast<char>(count - 1))), _mm_setzero_si128());
}

// upcaseChar of code page 866: the ASCII letters, the Cyrillic ones, and yo.
inline __m128i upperCased(__m128i bytes) {
    const __m128i by32 = _mm_or_si128(byteInRange(bytes, 'a', 26), byteInRange(bytes, 0xA0, 16));
    const __m128i by80 = byteInRange(bytes, 0xE0, 16);
    const __m128i by1 = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xF1)));
    const __m128i less = _mm_or_si128(_mm_or_si128(_mm_and_si128(by32, _mm_set1_epi8(32)),
                                                   _mm_and_si128(by80, _mm_set1_epi8(80))),
                                      _mm_and_si128(by1, _mm_set1_epi8(1)));
    return _mm_sub_epi8(bytes, less);
}

// The first n bytes of a step kept, the others zero.
alignas(16) constexpr uint8_t keepBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
inline __m128i firstBytes(__m128i bytes, size_t n) {
    return _mm_and_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keepBytes + 16 - n)));
}

inline uint64_t mixStep(uint64_t hash, __m128i bytes) {
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
    const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
    return ((hash ^ low) * 0x9E3779B97F4A7C15u ^ high) * 0xC2B2AE3D27D4EB4Fu;
}
#else
constexpr std::array<char, 256> upperCase = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        int upper = c;
        if ((c >= 'a' && c <= 'z') || (c >= 0xA0 && c <= 0xAF)) upper = c - 32;
        else if (c >= 0xE0 && c <= 0xEF) upper = c - 80;
        else if (c == 0xF1) upper = 0xF0;
        table[static_cast<size_t>(c)] = static_cast<char>(upper);
    }
    return table;
}();
#endif

inline uint32_t finishHash(uint64_t hash, size_t length) {
    hash = (hash ^ length) * 0xFF51AFD7ED558CCDu;
    return static_cast<uint32_t>(hash >> 32 ^ hash);
}

// The hash of a text sixteen bytes a step: a tag is upper-cased as it is hashed, and an area's
// name is hashed as it stands, so that a tag finds the name it equals once upper-cased.
// A tag ends at a comma or at `to`; a name only at `to`. The upper-cased tag goes to `copy`
// (room for its bytes and a step more), and its length to `length`.
template <bool isTag>
inline uint32_t hashText(const char* from, const char* to, char* copy, size_t& length) {
    uint64_t hash = 0;
#ifdef __SSE2__
    for (size_t at = 0;; at += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const size_t left = static_cast<size_t>(to - from) - at;
        unsigned stops = left < 16 ? 1u << left : 0;
        if (isTag) {
            stops |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
            bytes = upperCased(bytes);
        }
        if (stops != 0) {
            const size_t n = static_cast<size_t>(__builtin_ctz(stops));
            bytes = firstBytes(bytes, n);
            if (isTag) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), bytes);
            length = at + n;
            return finishHash(mixStep(hash, bytes), length);
        }
        if (isTag) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), bytes);
        hash = mixStep(hash, bytes);
    }
#else
    size_t n = 0;
    for (; from + n != to && (!isTag || from[n] != ','); ++n) {
        const char c = isTag ? upperCase[static_cast<uint8_t>(from[n])] : from[n];
        if (isTag) copy[n] = c;
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3u;
    }
    length = n;
    return finishHash(hash, n);
#endif
}

// The areas by name, the first area of a name kept: open addressing over at least twice as
// many slots as areas, and a filter of eight bits a slot that turns most unknown tags away
// before a slot is read.
class AreaIndex {
public:
    explicit AreaIndex(const Areas& areas) : areas_(areas) {
        size_t slots = 16;
        while (slots < size_t{areas.count()} * 2) slots *= 2;
        slots_.assign(slots, Slot{0, empty});
        filter_.assign(slots * 8 / 64, 0);
        for (uint32_t area = 0; area < areas.count(); ++area) add(area);
    }

    // The area of the name, or -1.
    int32_t find(std::string_view name, uint32_t hash) const {
        if (!inFilter(hash)) return -1;
        for (size_t s = hash & (slots_.size() - 1); slots_[s].area != empty; s = (s + 1) & (slots_.size() - 1))
            if (slots_[s].hash == hash && areas_.name(static_cast<uint32_t>(slots_[s].area)) == name)
                return slots_[s].area;
        return -1;
    }

private:
    static constexpr int32_t empty = -1;
    struct Slot {
        uint32_t hash;
        int32_t area;
    };

    void add(uint32_t area) {
        const std::string_view name = areas_.name(area);
        size_t length = 0;
        const uint32_t hash = hashText<false>(name.data(), name.data() + name.size(), nullptr, length);
        if (find(name, hash) >= 0) return;  // a later area of the same name is never found
        size_t s = hash & (slots_.size() - 1);
        while (slots_[s].area != empty) s = (s + 1) & (slots_.size() - 1);
        slots_[s] = Slot{hash, static_cast<int32_t>(area)};
        const size_t bit = filterBit(hash);
        filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }

    // Other bits of the hash than the slot's, spread by a multiplication.
    size_t filterBit(uint32_t hash) const { return (uint64_t{hash * 0x9E3779B1u} * filter_.size() * 64) >> 32; }
    bool inFilter(uint32_t hash) const {
        const size_t bit = filterBit(hash);
        return (filter_[bit / 64] >> (bit % 64) & 1) != 0;
    }

    const Areas& areas_;
    std::vector<Slot> slots_;
    std::vector<uint64_t> filter_;
};

// --- the log and the console ------------------------------------------------------------------

// A line cut at 255 characters with its end behind it, handed to the system in one write.
class Line {
public:
    void add(std::string_view text) {
        const size_t n = std::min(text.size(), maxText - length_);
        std::memcpy(bytes_ + length_, text.data(), n);
        length_ += n;
    }
    void add(char c) { add(std::string_view(&c, 1)); }
    bool writeTo(int handle) {
        std::memcpy(bytes_ + length_, lineEnd.data(), lineEnd.size());
        const size_t size = length_ + lineEnd.size();
        return ::write(handle, bytes_, size) == static_cast<ssize_t>(size);
    }

private:
    char bytes_[maxText + lineEnd.size()];
    size_t length_ = 0;
};

// Mark, date and time, tag, text, each line handed to the system at once and dated by its own
// reading of the clock; the date's text is made again only when the second has changed.
class Log {
public:
    bool open() {
        handle_ = ::open(logName, O_WRONLY | O_CREAT | O_APPEND, 0666);
        return handle_ >= 0;
    }
    ~Log() {
        if (handle_ >= 0) ::close(handle_);
    }

    // The prefix goes between the tag and the text: "Warning: ", or a line's lead.
    void write(char mark, std::string_view prefix, std::string_view text) {
        Line line;
        line.add(mark);
        line.add(' ');
        line.add(now());
        line.add(' ');
        line.add(logTag);
        line.add(' ');
        line.add(prefix);
        line.add(text);
        line.writeTo(handle_);  // a log line that cannot be written is left out, as in a run
    }

private:
    std::string_view now() {
        timespec clock{};
        ::clock_gettime(CLOCK_REALTIME, &clock);
        if (clock.tv_sec != second_) {
            second_ = clock.tv_sec;
            tm local{};
            ::localtime_r(&second_, &local);
            // dd Mon yy hh:mm:ss
            static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            char* at = date_;
            const auto twoDigits = [&at](int value) {
                *at++ = static_cast<char>('0' + value / 10);
                *at++ = static_cast<char>('0' + value % 10);
            };
            twoDigits(local.tm_mday);
            *at++ = ' ';
            std::memcpy(at, months[local.tm_mon], 3);
            at += 3;
            *at++ = ' ';
            twoDigits(local.tm_year % 100);
            *at++ = ' ';
            twoDigits(local.tm_hour);
            *at++ = ':';
            twoDigits(local.tm_min);
            *at++ = ':';
            twoDigits(local.tm_sec);
        }
        return {date_, sizeof date_};
    }

    int handle_ = -1;
    time_t second_ = -1;
    char date_[18] = {};
};

void consoleLine(std::string_view prefix, std::string_view text) {
    Line line;
    line.add(prefix);
    line.add(text);
    line.writeTo(1);
}

// --- the echolist -----------------------------------------------------------------------------

// The first CR or LF from `from` on, or `to`.
inline const char* findLineEnd(const char* from, const char* to) {
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; from < to; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (ends != 0) return std::min(from + __builtin_ctz(static_cast<unsigned>(ends)), to);
    }
    return to;
#else
    while (from != to && *from != '\r' && *from != '\n') ++from;
    return from;
#endif
}

// The first comma from `from` on, or `to`.
inline const char* findComma(const char* from, const char* to) {
    const void* comma = std::memchr(from, ',', static_cast<size_t>(to - from));
    return comma != nullptr ? static_cast<const char*>(comma) : to;
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// "HOLD" or "DOWN" in any case: of the bytes, only the ASCII letters meet these with bit 5 off.
inline bool startsWithStatus(const char* from) {
    uint32_t word = 0;
    std::memcpy(&word, from, sizeof word);
    word &= 0xDFDFDFDFu;
    return word == ('H' | 'O' << 8 | 'L' << 16 | uint32_t{'D'} << 24) ||
           word == ('D' | 'O' << 8 | 'W' << 16 | uint32_t{'N'} << 24);
}

// --- the run ----------------------------------------------------------------------------------

struct Run {
    Areas& areas;
    const AreaIndex& index;
    Log& log;
    std::vector<uint32_t> queue;  // the areas to write, in the order of their lines
    uint16_t added = 0;           // 16 bits, as the run counts

    void report(std::string_view lead, std::string_view text) {
        log.write('i', lead, text);
        consoleLine(lead, text);
    }
    void warning(std::string_view text) {
        log.write('?', "Warning: ", text);
        consoleLine("Warning: ", text);
    }
    void unknownLine(uint32_t lineNumber) {
        char text[64] = "[file ";
        char* at = text + std::strlen(text);
        at = std::copy_n(echolistName, std::strlen(echolistName), at);
        at = std::copy_n(", line ", 7, at);
        at = std::to_chars(at, text + sizeof text, lineNumber).ptr;
        constexpr std::string_view tail = "] - unknown shit";
        at = std::copy(tail.begin(), tail.end(), at);
        warning(std::string_view(text, static_cast<size_t>(at - text)));
    }
};

// A line of the echolist, cut at 255 characters: trimmed, a HOLD or DOWN taken off, its tag
// upper-cased and looked up, and its description, the field behind the tag, found only for an
// area that takes it.
void scanLine(const char* from, const char* to, uint32_t lineNumber, Run& run) {
    while (from != to && isBlank(*from)) ++from;
    if (from == to || *from == ';') return;
    while (isBlank(to[-1])) --to;
    if (to - from >= 4 && startsWithStatus(from)) from += 4;
    if (from == to || *from != ',') run.unknownLine(lineNumber);
    while (from != to && *from == ',') ++from;

    char tag[maxText + slack];
    size_t length = 0;
    const uint32_t hash = hashText<true>(from, to, tag, length);
    const int32_t area = run.index.find(std::string_view(tag, length), hash);
    if (area < 0 || !run.areas.descriptionEmpty(static_cast<uint32_t>(area))) return;
    const char* description = from + length;
    while (description != to && *description == ',') ++description;
    const char* end = findComma(description, to);
    run.areas.setDescription(static_cast<uint32_t>(area),
                             std::string_view(description, static_cast<size_t>(end - description)));
    run.queue.push_back(static_cast<uint32_t>(area));
}

// The lines, read in large blocks: ends CR, LF, CR LF and LF CR. A line open at a block's end
// is carried to the buffer's start, at most 255 characters of it, the next block behind it.
bool scanEcholist(Run& run) {
    const int handle = ::open(echolistName, O_RDONLY);
    if (handle < 0) return false;
    const std::unique_ptr<char[]> buffer(new char[maxText + largeBlock + slack]);
    char* const start = buffer.get();
    size_t carried = 0;
    char partner = 0;  // after an end at a block's end: the byte that, coming first, is part of it
    uint32_t lineNumber = 0;
    for (;;) {
        const ssize_t got = ::read(handle, start + carried, largeBlock);
        if (got <= 0) break;  // a read error ends the list, as in a run
        const char* const end = start + carried + got;
        const char* line = start;
        const char* search = start + carried;  // a carried part holds no end
        if (partner != 0 && *line == partner) line = search = line + 1;
        partner = 0;
        for (;;) {
            const char* stop = findLineEnd(search, end);
            if (stop == end) break;
            scanLine(line, stop - line > static_cast<ptrdiff_t>(maxText) ? line + maxText : stop, ++lineNumber, run);
            const char other = *stop == '\r' ? '\n' : '\r';
            line = search = stop + 1;
            if (line == end) {
                partner = other;
                break;
            }
            if (*line == other) line = search = line + 1;
        }
        carried = std::min(static_cast<size_t>(end - line), maxText);
        std::memmove(start, line, carried);
    }
    if (carried != 0) scanLine(start, start + carried, ++lineNumber, run);  // the last line, without an end
    ::close(handle);
    return true;
}

void writeDescriptions(Run& run, int config) {
    for (const uint32_t area : run.queue) {
        const std::string_view name = run.areas.name(area);
        if (::pwrite(config, run.areas.field(area), fieldSize, run.areas.fieldOffset(area)) !=
            static_cast<ssize_t>(fieldSize)) {
            run.warning("unable to write description for area " + std::string(name));
            continue;
        }
        run.report("  > ", name);
        ++run.added;
    }
}

}  // namespace

int leastRunMain(bool flush) {
    Log log;
    if (!log.open()) return 1;
    const Flushes flushes(flush);
    const int config = ::open(configName, O_RDWR);
    Bytes file;
    if (config < 0 || !readConfig(config, file) || !writeReserve(file, flushes)) return 1;
    Areas areas(file);
    const AreaIndex index(areas);
    Run run{areas, index, log, {}, 0};
    if (!scanEcholist(run)) return 1;
    const bool marked = !run.queue.empty();
    if (marked && !makeMarker(flushes)) return 1;
    writeDescriptions(run, config);
    // fastecho.cfg on the disk before the marker goes, and before the busy flag would.
    if (!flushes.file(config) || ::close(config) != 0) return 1;
    if (marked && ::unlink(markerName) != 0) return 1;
    run.report("", "  description(s) were added to " + std::to_string(run.added) + " area(s)");
    return 0;
}

}  // namespace bench
