// The code page tables against the host's iconv, byte by byte, and 866's byte of each code point
// they hold.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>

#include "platform/packing.h"
#include "text/codepages.h"

namespace {

// The code point of one byte as iconv reads it in the set; 0 when iconv refuses the byte.
uint32_t iconvCodePoint(const char* set, uint8_t byte) {
    // UTF-32LE names its byte order, so iconv writes no byte order mark and the code point is in
    // the first four bytes.
    iconv_t converter = iconv_open("UTF-32LE", set);
    // Above every Unicode code point, so an unknown set can't be taken for a refused byte, which
    // gives 0.
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0xFFFFFFFFu;
    char in = static_cast<char>(byte);
    unsigned char out[8] = {};
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    // Closed before the result is looked at, so the refusal path leaves no converter open.
    iconv_close(converter);
    if (done == static_cast<size_t>(-1)) return 0;
    return packing::littleEndian(out, 4);
}

struct Set {
    const char* iconvName;
    Encoding encoding;
};

class CodePage : public testing::TestWithParam<Set> {};

TEST_P(CodePage, EveryHighByteIsTheCodePointIconvGives) {
    // 41h is only a probe for whether iconv knows the set; without it every byte would be compared
    // with FFFFFFFFh.
    if (iconvCodePoint(GetParam().iconvName, 0x41) == 0xFFFFFFFFu) GTEST_SKIP() << "iconv knows no " << GetParam().iconvName;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        EXPECT_EQ(codePointOf(GetParam().encoding, static_cast<uint8_t>(byte)),
                  iconvCodePoint(GetParam().iconvName, static_cast<uint8_t>(byte)))
            << GetParam().iconvName << " byte " << byte;
}

TEST_P(CodePage, EachCodePointGoesTo866AsIconvTakesIt) {
    iconv_t converter = iconv_open("CP866", "UTF-32LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv knows no CP866";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const uint32_t point = codePointOf(GetParam().encoding, static_cast<uint8_t>(byte));
        // 0 marks a byte with no character in the set, so there is nothing to convert.
        if (point == 0) continue;
        // The two upper bytes can be zero because these sets hold only code points below U+10000:
        // U+2502 goes in as 02 25 00 00.
        unsigned char in[4] = {static_cast<unsigned char>(point), static_cast<unsigned char>(point >> 8), 0, 0};
        char out[4] = {};
        char* inAt = reinterpret_cast<char*>(in);
        char* outAt = out;
        size_t inLeft = 4, outLeft = sizeof out;
        const bool has = iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1);
        // Puts the converter back in its starting state, since one converter serves all 128 bytes
        // and may just have refused one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // Where iconv has no 866 byte for the point, cp866Of has to give 0.
        EXPECT_EQ(cp866Of(point), has ? static_cast<uint8_t>(out[0]) : 0) << "U+" << std::hex << point;
    }
    iconv_close(converter);
}

INSTANTIATE_TEST_SUITE_P(Sets, CodePage,
                         testing::Values(Set{"CP866", Encoding::cp866}, Set{"KOI8-R", Encoding::koi8r},
                                         Set{"CP1251", Encoding::cp1251}),
                         [](const testing::TestParamInfo<Set>& param) {
                             std::string name = param.param.iconvName;
                             // Test names may not hold a dash: KOI8-R becomes KOI8R.
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(CodePage, NamesAreTakenInAnyCase) {
    // None of the names below means ascii, so the first match has to set encoding.
    Encoding encoding = Encoding::ascii;
    ASSERT_TRUE(encodingOfName("koi8-r", encoding));
    EXPECT_EQ(encoding, Encoding::koi8r);
    ASSERT_TRUE(encodingOfName("Windows-1251", encoding));
    EXPECT_EQ(encoding, Encoding::cp1251);
    ASSERT_TRUE(encodingOfName("utf-16be", encoding));
    EXPECT_EQ(encoding, Encoding::utf16be);
    EXPECT_FALSE(encodingOfName("EBCDIC", encoding));
}

}  // namespace
