// Fuzz target: FastechoConfig::open and loadAreas on arbitrary bytes as fastecho.cfg. The
// state, the table position, every entry and the busy-flag path must be what the file's bytes
// say, and the file must come out of it unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fastecho/fastechoconfig.h"
#include "files/files.h"
#include "fuzzsupport.h"
#include "runtime/memory.h"
#include "text/text.h"

namespace {

// Works out from the raw bytes what a FastechoConfig must report, then compares the two stage by
// stage. little and textAt decode the header for the table position and the busy-flag directory,
// and textAt later decodes the name and description of each record. A file shorter than the header
// ends the run early, after the state and the heap are checked. Otherwise loadAreas comes after
// the header checks, and release before the file is read again.
uint64_t little(const std::string& bytes, size_t at, size_t width) {
    uint64_t value = 0;
    // From the highest byte down: 2C 01 gives 0x012C, 300. Without the cast a byte above 0x7F
    // could be sign-extended into the value.
    for (size_t i = width; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The text at offset up to its first zero byte, at most limit bytes, cut at 255.
std::string textAt(const std::string& bytes, size_t at, size_t limit) {
    std::string text;
    while (text.size() < limit && text.size() < 255 && bytes[at + text.size()] != 0) text += bytes[at + text.size()];
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile("fastecho.cfg", image);
    const uint32_t before = mem::bytesInUse();

    FastechoConfig* config = FastechoConfig::open("fastecho.cfg");
    if (size < ConfigHeaderSize) {
        FUZZ_CHECK_EQ(static_cast<long long>(FastechoConfig::shortRead), static_cast<long long>(config->state()),
                      "state of a file shorter than the header");
        FastechoConfig::release(config);
        FUZZ_CHECK_EQ(static_cast<long long>(before), static_cast<long long>(mem::bytesInUse()), "heap after release");
        return 0;
    }
    FUZZ_CHECK_EQ(static_cast<long long>(FastechoConfig::ready), static_cast<long long>(config->state()), "state");
    FUZZ_CHECK(__builtin_memcmp(config->header(), image.data(), ConfigHeaderSize) == 0, "header as read");

    // Kept in 64 bits, since a four-byte skip plus a product of two 16-bit numbers can pass
    // 0xFFFFFFFF. Beyond that only reachability is compared, not the offset.
    const uint64_t declared = little(image, 4640, 4) + little(image, 6, 2) * little(image, 4638, 2) + ConfigHeaderSize;
    const bool reachable = declared <= 0x7FFFFFFFu;
    FUZZ_CHECK_EQ(reachable, config->areaTableReachable(), "table reachable");
    if (declared <= 0xFFFFFFFFu)
        FUZZ_CHECK_EQ(static_cast<long long>(declared), static_cast<long long>(config->areaTableOffset()),
                      "table offset");

    const std::string directory = textAt(image, BusyFlagDirectoryOffset, ConfigHeaderSize - BusyFlagDirectoryOffset);
    FUZZ_CHECK_EQ(directory, fuzz::str(config->busyFlagDirectory()), "busy-flag directory");
    // Joined with the program's own text functions, so a directory near 255 characters is treated
    // alike on both sides.
    FUZZ_CHECK_EQ(fuzz::str(addTrailingBackslash(fuzz::shortText(directory)) + ShortText("febusy.0")),
                  fuzz::str(config->busyFlagPath()), "busy-flag path");

    config->loadAreas();
    // The comparison with size guards the unsigned subtraction. The division drops a cut-off last
    // record: two and a half records behind the table start must load as two.
    const uint64_t records = reachable && declared < size ? (size - declared) / AreaRecordSize : 0;
    FUZZ_CHECK_EQ(static_cast<long long>(records), static_cast<long long>(config->areas().count()), "entries loaded");
    for (uint64_t i = 0; i < records; ++i) {
        const size_t at = static_cast<size_t>(declared + i * AreaRecordSize);
        const AreaEntry& entry = config->areas().at(static_cast<int32_t>(i));
        const std::string where = " of record " + std::to_string(i);
        FUZZ_CHECK_EQ(textAt(image, at, AreaRecordSize), fuzz::str(entry.name.value()), "name" + where);
        FUZZ_CHECK_EQ(textAt(image, at + DescriptionFieldOffset, DescriptionFieldSize),
                      fuzz::str(entry.description.value()), "description" + where);
        // An empty and a null text must both read as "" above, so telling them apart needs its own
        // test.
        FUZZ_CHECK(entry.name.isNull() == (image[at] == 0), "empty name stored as null" + where);
        FUZZ_CHECK(entry.description.isNull() == (image[at + DescriptionFieldOffset] == 0),
                   "empty description stored as null" + where);
    }

    FastechoConfig::release(config);
    FUZZ_CHECK(config == nullptr, "release clears the pointer");
    FUZZ_CHECK_EQ(static_cast<long long>(before), static_cast<long long>(mem::bytesInUse()), "heap after release");
    FUZZ_CHECK(fuzz::readFile("fastecho.cfg") == image, "fastecho.cfg unchanged by open, load and release");
    return 0;
}
