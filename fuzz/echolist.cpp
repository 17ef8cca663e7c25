// Fuzz target: the echolist scan and the description writer over a generated fastecho.cfg.
// Input: one flags byte, then the area list and the echolist, split at "\n###\n". Each line of
// the area list is an area name, optionally followed by "|" and the description it already has.
// The scan must plan exactly the writes a model of its rules plans, each with the field of the
// text the area ends with, and afterwards fastecho.cfg must differ from its image only in the
// planned description fields, each holding at most 51 characters and zeros behind them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fastecho/fastechoconfig.h"
#include "fuzzsupport.h"
#include "log/logger.h"
#include "runtime/memory.h"
#include "text/text.h"
#include "update/scan.h"
#include "update/writer.h"

namespace {

// Runs the program's scan and writer on files built from one input and checks both against a small
// model. The flags byte and the text become a Layout and a list of Area, buildImage turns these
// into the bytes of fastecho.cfg, and Model is loaded back from those bytes, not from the list.
// scanModel then changes the model's descriptions and queue as the real plan should, and fieldOf
// turns a final description into field bytes. The plan is compared before the writer runs, the
// file only after config, plan and log are released.
struct Layout {
    // The area table starts at ConfigHeaderSize + skipBytes + precedingCount * precedingSize;
    // {100, 3, 200} puts it 700 bytes behind the header.
    uint32_t skipBytes;
    uint16_t precedingCount;
    uint16_t precedingSize;
};
// The last one puts the table far behind the end of the file: no areas at all.
constexpr Layout layouts[] = {{0, 0, 0}, {100, 3, 200}, {7, 1, 190}, {0x7FFFF000u, 0, 0}};

void putLittle(std::string& image, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Area {
    std::string name;
    std::string description;
};

std::string buildImage(const Layout& layout, const std::vector<Area>& areas) {
    std::string image(ConfigHeaderSize, 'H');
    putLittle(image, 6, layout.precedingCount, 2);
    image.replace(BusyFlagDirectoryOffset, 6, std::string("flags\0", 6));
    putLittle(image, 4638, layout.precedingSize, 2);
    putLittle(image, 4640, layout.skipBytes, 4);
    // The far layout only declares its distance; appending it would take about 2 GiB. Its records
    // then follow the header directly, where no table is looked for.
    if (layout.skipBytes < 0x10000u) {
        image.append(layout.skipBytes, 'S');
        image.append(size_t{layout.precedingCount} * layout.precedingSize, 'P');
    }
    for (const Area& area : areas) {
        std::string record(AreaRecordSize, 'R');
        record.replace(0, 62, std::string(62, '\0'));
        // A name of the full 62 bytes leaves no zero in its field, so reading it back runs on into
        // byte 62 and further.
        record.replace(0, area.name.size(), area.name);
        record[62] = '\x27';
        record.replace(82, 56, std::string(56, '\0'));
        record.replace(82, 4, "TEXT");
        record.replace(DescriptionFieldOffset, DescriptionFieldSize, std::string(DescriptionFieldSize, '\0'));
        record.replace(DescriptionFieldOffset, area.description.size(), area.description);
        image += record;
    }
    return image;
}

// The text up to its first zero byte, at most limit bytes.
std::string zeroTerminated(const std::string& bytes, size_t at, size_t limit) {
    std::string text;
    while (text.size() < limit && bytes[at + text.size()] != 0) text += bytes[at + text.size()];
    return text;
}

std::string trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of("\t ");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of("\t ") - first + 1);
}

std::string upcased(const std::string& text) { return fuzz::str(upcaseText(fuzz::shortText(text))); }

// The non-empty comma-separated fields of a line.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    // The extra comma flushes the last field. Empty fields vanish, so "A,,B" gives A and B, and B
    // counts as the description.
    for (char c : line + ",") {
        if (c != ',') {
            field += c;
        } else if (!field.empty()) {
            fields.push_back(field);
            field.clear();
        }
    }
    return fields;
}

struct Model {
    std::vector<std::string> names;         // as loaded
    std::vector<std::string> descriptions;  // as they stand after the scan
    std::vector<int32_t> queue;
};

void scanModel(Model& model, const std::string& echolist, bool force) {
    for (const fuzz::LinePiece& piece : fuzz::echolistPieces(echolist)) {
        std::string line = trimmed(piece.text.substr(0, ShortText::maxLength));
        if (line.empty() || line[0] == ';') continue;
        const std::string prefix = upcased(line.substr(0, 4));
        // The word goes without a look at what follows: "Hold,ABC,Talk" leaves ",ABC,Talk" and so
        // the tag ABC, while "DOWNLOADS,x" gives the tag LOADS.
        if (prefix == "HOLD" || prefix == "DOWN") line.erase(0, 4);
        const std::vector<std::string> fields = fieldsOf(line);
        // A line of commas alone has no fields; its empty tag still matches the first area with an
        // empty name.
        const std::string tag = fields.empty() ? "" : upcased(fields[0]);
        const std::string description = fields.size() < 2 ? "" : fields[1];
        for (size_t i = 0; i < model.names.size(); ++i) {
            // Only the tag was upcased: a name loaded with small ASCII letters never matches.
            if (model.names[i] != tag) continue;
            // Without force a filled area is left alone, so of "A,x" and "A,y" only the first is
            // queued; with force both are, and y stands at the end. A line without a description
            // queues an empty text, which leaves the area open to a later line.
            if (force || model.descriptions[i].empty()) {
                model.descriptions[i] = description;
                model.queue.push_back(static_cast<int32_t>(i));
            }
            // Of several areas with one name only the first is ever considered, even when it is
            // skipped for having a description.
            break;
        }
    }
}

std::string fieldOf(const std::string& description, bool upcaseFirst) {
    std::string field(DescriptionFieldSize, '\0');
    // Cut at the first zero byte, then at 51, so that at least one zero closes the field; a text
    // of 60 bytes keeps its first 51.
    const std::string text = description.substr(0, description.find('\0')).substr(0, DescriptionFieldSize - 1);
    field.replace(0, text.size(), text);
    if (upcaseFirst && !text.empty()) field[0] = upcaseChar(field[0]);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool force = (data[0] & 1) != 0;
    const bool upcaseFirst = (data[0] & 2) != 0;
    // Bits 2 and 3 pick the layout: 0x07 means force, upcaseFirst and layouts[1].
    const Layout& layout = layouts[(data[0] >> 2) & 3];
    const std::vector<std::string> parts =
        fuzz::splitParts(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "\n###\n", 2);
    const std::string echolist = parts.size() > 1 ? parts[1] : "";

    std::vector<Area> areas;
    for (const std::string& line : fuzz::splitParts(parts[0], "\n", 4000)) {
        const size_t bar = line.find('|');
        Area area{line.substr(0, bar), bar == std::string::npos ? "" : line.substr(bar + 1)};
        // These limits keep buildImage's replacements inside their fields; a longer text would
        // overwrite or lengthen the record.
        area.name.resize(area.name.size() < 62 ? area.name.size() : 62);
        area.description.resize(area.description.size() < 52 ? area.description.size() : 52);
        areas.push_back(area);
    }
    const std::string image = buildImage(layout, areas);
    fuzz::writeFile("fastecho.cfg", image);
    fuzz::writeFile("echo.lst", echolist);

    const uint64_t table = uint64_t{layout.skipBytes} + uint64_t{layout.precedingCount} * layout.precedingSize +
                           ConfigHeaderSize;
    Model model;
    // Reading the names from the image gives the model what the file really holds, including names
    // that run past their field or stop at a zero byte. With the far layout the loop body never
    // runs.
    for (size_t at = static_cast<size_t>(table); at < image.size() && table < image.size(); at += AreaRecordSize) {
        model.names.push_back(zeroTerminated(image, at, AreaRecordSize));
        model.descriptions.push_back(zeroTerminated(image, at + DescriptionFieldOffset, DescriptionFieldSize));
    }
    scanModel(model, echolist, force);

    const uint32_t before = mem::bytesInUse();
    Logger* log = Logger::open(ShortText(), ShortText(), 0);
    FastechoConfig* config = FastechoConfig::open("fastecho.cfg");
    FUZZ_CHECK_EQ(static_cast<long long>(FastechoConfig::ready), static_cast<long long>(config->state()),
                  "fastecho.cfg opens");
    config->loadAreas();
    // Equal counts come first, because area indexes from the plan are used on the model's vectors
    // below.
    FUZZ_CHECK_EQ(static_cast<long long>(model.names.size()), static_cast<long long>(config->areas().count()),
                  "areas loaded");

    UpdatePlan* plan = scanEcholist("echo.lst", force, upcaseFirst, config->areas(), *log);
    FUZZ_CHECK(plan != nullptr, "the echolist is read");
    std::vector<int32_t> queue;
    for (int32_t k = 0; k < plan->count(); ++k) queue.push_back(plan->at(k).areaIndex);
    // Order and repeats count: with force, two lines for area 3 must give 3 twice.
    FUZZ_CHECK(queue == model.queue, "planned areas: " + std::to_string(model.queue.size()) + " expected, " +
                                         std::to_string(queue.size()) + " planned");
    for (int32_t k = 0; k < plan->count(); ++k) {
        const PlannedWrite& write = plan->at(k);
        // The model holds final texts only, so two writes planned for one area must both carry the
        // text of the later line.
        FUZZ_CHECK_EQ(fieldOf(model.descriptions[static_cast<size_t>(write.areaIndex)], upcaseFirst),
                      std::string(write.field, DescriptionFieldSize),
                      "field of write " + std::to_string(k) + ", area " + std::to_string(write.areaIndex));
    }

    const uint32_t added = writeDescriptions(*config, *plan, *log);
    FUZZ_CHECK_EQ(static_cast<long long>(queue.size()), static_cast<long long>(added), "descriptions added");
    FastechoConfig::release(config);
    mem::destroy(plan);
    Logger::close(log);
    FUZZ_CHECK_EQ(static_cast<long long>(before), static_cast<long long>(mem::bytesInUse()), "heap after the run");

    const std::string after = fuzz::readFile("fastecho.cfg");
    FUZZ_CHECK_EQ(static_cast<long long>(image.size()), static_cast<long long>(after.size()), "file size");
    std::string expected = image;
    for (int32_t i : queue) {
        const size_t at = static_cast<size_t>(table) + static_cast<size_t>(i) * AreaRecordSize + DescriptionFieldOffset;
        const std::string field = after.substr(at, DescriptionFieldSize);
        const size_t zero = field.find('\0');
        FUZZ_CHECK(zero != std::string::npos && zero <= DescriptionFieldSize - 1 &&
                       field.find_first_not_of('\0', zero) == std::string::npos,
                   "field of area " + std::to_string(i) + " holds at most 51 characters, then zeros: " +
                       fuzz::show(field));
        expected.replace(at, DescriptionFieldSize, fieldOf(model.descriptions[static_cast<size_t>(i)], upcaseFirst));
    }
    if (after != expected) {
        // Ends before the strings do, since their sizes were found equal and their contents
        // differ.
        size_t at = 0;
        while (after[at] == expected[at]) ++at;
        fuzz::fail("fastecho.cfg after the writer, first difference at byte " + std::to_string(at),
                   fuzz::show(expected.substr(at, 64)), fuzz::show(after.substr(at, 64)));
    }
    return 0;
}
