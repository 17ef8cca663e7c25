// velkor-check's report lines: the code page 866 table against the host's iconv, and how the
// texts from the files are shown.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "check/report.h"
#include "text/codepages.h"

namespace {

// Checks utf8Of866 against iconv for the codes from 80h up, then what check::Line makes of control
// codes and high bytes. shown() passes bytes through a fresh Line; its result depends on the
// setting made by setUtf8Console, which outlives the Line, so the second test ends by switching it
// off again.
std::string shown(const std::string& bytes) {
    check::Line line;
    line.text(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return std::string(line.chars(), line.length());
}

TEST(CheckReport, CodePage866IsConvertedAsIconvConvertsIt) {
    iconv_t converter = iconv_open("UTF-8", "CP866");
    if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv knows no CP866 here";
    for (int code = 0x80; code <= 0xFF; ++code) {
        char in = static_cast<char>(code);
        char out[8] = {};
        char* inAt = &in;
        char* outAt = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inAt, &inLeft, &outAt, &outLeft), static_cast<size_t>(-1)) << code;
        // Three bytes are enough for UTF-8 below U+10000, where 866's characters lie.
        char ours[3];
        const uint32_t n = utf8Of866(static_cast<uint8_t>(code), ours);
        EXPECT_EQ(std::string(ours, n), std::string(out, sizeof out - outLeft)) << "code " << code;
    }
    iconv_close(converter);
}

TEST(CheckReport, TextsShowControlCodesAndKeepOrConvertTheirBytes) {
    check::setUtf8Console(false);
    EXPECT_EQ(shown("a\tb\r\nc\x1A\x7F"), "a<TAB>b<CR><LF>c<1A><7F>");
    EXPECT_EQ(shown("\x8F\xE0"), "\x8F\xE0");  // byte for byte
    check::setUtf8Console(true);
    // With UTF-8 on, the three 866 bytes become 2 + 2 + 3 bytes.
    EXPECT_EQ(shown("\x8F\xE0\xB3"), "Пр│");
    check::setUtf8Console(false);
}

}  // namespace
