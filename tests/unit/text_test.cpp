// Text, number and date helpers: one table of cases per family of functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/memory.h"
#include "support/testenv.h"
#include "text/bytesearch.h"
#include "text/text.h"

namespace {

// The length is passed on instead of relying on a terminator, so a NUL inside the text survives
// into the std::string and takes part in the comparison. The row for 'a\0b' depends on this.
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }
ShortText txt(const std::string& s) { return ShortText(s.data(), static_cast<uint32_t>(s.size())); }

// One row: what was called, what it gave, what it should give.
struct Case {
    // Serves only as the failure message. Both other fields are already plain text, so numbers go
    // through std::to_string before they get here.
    std::string call;
    std::string got;
    std::string expected;
};

// The calls under test have all run by the time this is entered, because the braced table is built
// first, in row order. EXPECT_EQ rather than ASSERT_EQ lets one wrong row be reported without
// hiding those after it.
void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.call;
}

// The rows pin some results that are easy to "tidy up" by mistake. twoDigitText pads to two
// characters but also keeps no more than the first two, sign included: 123 gives "12" and -12
// gives "-1". shortYear gives 99 for 1999 but 0 for 2000, so it is not simply the year less 1900,
// and for 2100 the two functions chained give "10", the same as twoDigitText(100).
TEST(TextNumbersTest, DecimalGroupedTwoDigitAndHexForms) {
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first would
    // overflow; its rows guard both decimal forms. The negative grouped rows check that the sign
    // is not counted as a digit: "-100" has four characters, and grouping by characters would turn
    // it into "-,100".
    expectAll({
        {"intToText(0)", str(intToText(0)), "0"},
        {"intToText(-7)", str(intToText(-7)), "-7"},
        {"intToText(min)", str(intToText(INT32_MIN)), "-2147483648"},
        {"intToText(max)", str(intToText(INT32_MAX)), "2147483647"},

        {"intToGroupedText(0)", str(intToGroupedText(0)), "0"},
        {"intToGroupedText(999)", str(intToGroupedText(999)), "999"},
        {"intToGroupedText(1000)", str(intToGroupedText(1000)), "1,000"},
        {"intToGroupedText(12345)", str(intToGroupedText(12345)), "12,345"},
        {"intToGroupedText(100000)", str(intToGroupedText(100000)), "100,000"},
        {"intToGroupedText(1234567)", str(intToGroupedText(1234567)), "1,234,567"},
        {"intToGroupedText(max)", str(intToGroupedText(INT32_MAX)), "2,147,483,647"},
        {"intToGroupedText(-12)", str(intToGroupedText(-12)), "-12"},
        {"intToGroupedText(-100)", str(intToGroupedText(-100)), "-100"},
        {"intToGroupedText(-1000)", str(intToGroupedText(-1000)), "-1,000"},
        {"intToGroupedText(-1234)", str(intToGroupedText(-1234)), "-1,234"},
        {"intToGroupedText(-123456)", str(intToGroupedText(-123456)), "-123,456"},
        {"intToGroupedText(min)", str(intToGroupedText(INT32_MIN)), "-2,147,483,648"},

        {"twoDigitText(0)", str(twoDigitText(0)), "00"},
        {"twoDigitText(7)", str(twoDigitText(7)), "07"},
        {"twoDigitText(42)", str(twoDigitText(42)), "42"},
        {"twoDigitText(100)", str(twoDigitText(100)), "10"},
        {"twoDigitText(123)", str(twoDigitText(123)), "12"},
        {"twoDigitText(-5)", str(twoDigitText(-5)), "-5"},
        {"twoDigitText(-12)", str(twoDigitText(-12)), "-1"},

        {"hexWordText(0)", str(hexWordText(0)), "0000"},
        {"hexWordText(0x0F0F)", str(hexWordText(0x0F0F)), "0F0F"},
        {"hexWordText(0xABCD)", str(hexWordText(0xABCD)), "ABCD"},
        {"hexLongText(255)", str(hexLongText(255)), "000000FF"},
        {"hexLongText(0x00020C4A)", str(hexLongText(0x00020C4Au)), "00020C4A"},
        {"hexLongText(0xDEADBEEF)", str(hexLongText(0xDEADBEEFu)), "DEADBEEF"},

        {"shortYear(1900)", std::to_string(shortYear(1900)), "0"},
        {"shortYear(1999)", std::to_string(shortYear(1999)), "99"},
        {"shortYear(2000)", std::to_string(shortYear(2000)), "0"},
        {"shortYear(2024)", std::to_string(shortYear(2024)), "24"},
        {"shortYear(2099)", std::to_string(shortYear(2099)), "99"},
        {"twoDigitText(shortYear(2100))", str(twoDigitText(shortYear(2100))), "10"},
    });
}

// The width is a minimum, so a longer text, a zero width and a negative width all return the text
// as it was. The result is also bounded by 255 characters: at width 300, a text of 200 gets 55
// fill characters in front, not 100, and keeps all of its own.
TEST(TextNumbersTest, PadLeftFillsToTheWidthAndNeverCuts) {
    const std::string long200(200, 'x');
    expectAll({
        {"padLeft('2', '0', 3)", str(padLeft("2", '0', 3)), "002"},
        {"padLeft('1234', '0', 3)", str(padLeft("1234", '0', 3)), "1234"},
        {"padLeft('', '0', 3)", str(padLeft("", '0', 3)), "000"},
        {"padLeft('abc', ' ', 3)", str(padLeft("abc", ' ', 3)), "abc"},
        {"padLeft('ab', '0', 0)", str(padLeft("ab", '0', 0)), "ab"},
        {"padLeft('ab', '0', -5)", str(padLeft("ab", '0', -5)), "ab"},
        {"padLeft('', '*', 300)", str(padLeft("", '*', 300)), std::string(255, '*')},
        {"padLeft(200 x, '.', 300)", str(padLeft(txt(long200), '.', 300)), std::string(55, '.') + long200},
    });
}

// Small letters lie in separate ranges of this code page, each with its own distance to the
// capitals: 160 to 175 go down by 32, 224 to 239 by 80, and 241 by one. So 175 becomes 143 while
// 224 becomes 144. Codes 176 to 223 between the two Cyrillic ranges are not letters and must stay.
TEST(TextCaseTest, UpcaseCharFollowsCodePage866) {
    struct Row {
        int in, out;
    };
    // The rows sit on the edges of the ranges: '`' and '{' are the neighbours of 'a' and 'z', and
    // 176, 223 and 240 lie just outside the Cyrillic small letters.
    const Row rows[] = {
        {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'}, {'{', '{'}, {'0', '0'}, {0, 0},
        {160, 128}, {175, 143}, {176, 176}, {200, 200}, {223, 223}, {224, 144}, {228, 148},
        {239, 159}, {240, 240}, {241, 240}, {242, 242}, {255, 255}, {128, 128}, {159, 159},
    };
    for (const Row& r : rows) {
        // Where char is signed, codes from 128 up come back negative, so the result goes through
        // uint8_t before it is compared with the table.
        const int got = static_cast<uint8_t>(upcaseChar(static_cast<char>(r.in)));
        EXPECT_EQ(got, r.out) << "upcaseChar(" << r.in << ")";
    }
    // Only the 59 small letters change, and an upper-case letter never changes again.
    int changed = 0;
    // The counter is an int because an 8-bit one would wrap at 255 and never reach the end of the
    // loop.
    for (int c = 0; c < 256; ++c) {
        const char once = upcaseChar(static_cast<char>(c));
        if (static_cast<uint8_t>(once) != c) ++changed;
        EXPECT_EQ(static_cast<uint8_t>(upcaseChar(once)), static_cast<uint8_t>(once)) << "code " << c;
    }
    // The Latin letters, the two Cyrillic runs and the single letter at 241, in that order. A
    // count that is too high means some non-letter is being changed, which the sample rows above
    // could miss.
    EXPECT_EQ(changed, 26 + 16 + 16 + 1);
}

// Checks whole texts against the same mapping, including the limits: an empty text, a NUL in the
// middle that must not end the work, and a full 255 characters. In the Cyrillic row 0xAE becomes
// 0x8E (32 less) and 0xE9 becomes 0x99 (80 less), while the space is kept.
TEST(TextCaseTest, UpcaseTextKeepsTheLengthAndEveryOtherByte) {
    const std::string cyrillic = "\xAE\xA1\xE9\xA8\xA5 \xF1";  // small o b shcha i e, io
    const std::string all255(255, 'q');
    ShortText inPlace = txt("Area_1 \xE0\xA0 \xF0");
    // Must run before the table is built, since the last row reads the changed text.
    upcaseInPlace(inPlace);
    expectAll({
        {"upcaseText('')", str(upcaseText("")), ""},
        {"upcaseText('abc XYZ 1,;')", str(upcaseText("abc XYZ 1,;")), "ABC XYZ 1,;"},
        {"upcaseText(cyrillic)", str(upcaseText(txt(cyrillic))), "\x8E\x81\x99\x88\x85 \xF0"},
        {"upcaseText('a\\0b')", str(upcaseText(txt(std::string("a\0b", 3)))), std::string("A\0B", 3)},
        {"upcaseText(255 q)", str(upcaseText(txt(all255))), std::string(255, 'Q')},
        {"upcaseInPlace", str(inPlace), "AREA_1 \x90\x80 \xF0"},
    });
}

// Upper-casing a run of characters into another place, against the one-character rule, at
// every length: only count characters are written.
TEST(TextCaseTest, UpcaseCopyAgreesWithTheCharacterRule) {
    // The last literal is split before "az" because a hex escape takes in every hex digit that
    // follows, and 'a' is one. The lengths are 26, 15 and 8, so copies that end at many different
    // offsets get compared.
    const std::string pieces[] = {"abcdefghijklmnopqrstuvwxyz", "ABC.xyz_09{}`@[", "\xA0\xAF\xE0\xEF\xF1\x80" "az"};
    for (const std::string& piece : pieces) {
        for (uint32_t length = 0; length <= piece.size(); ++length) {
            const std::string chars = piece.substr(0, length);
            std::string expected;
            for (char c : chars) expected += upcaseChar(c);
            // The '?' marks places not written yet, so a character that the copy skips shows up in
            // the comparison instead of passing by luck. At length 0 the string is just the tail,
            // and nothing may be written at all.
            std::string got(length, '?');
            got += "#tail#";  // bytes behind the count stay as they are
            upcaseCopy(chars.data(), length, got.data());
            ASSERT_EQ(got, expected + "#tail#") << "length " << length;
        }
    }
}

// The byte search at every length and place around its sixteen- and eight-byte steps, among
// neighbours of the values looked for (one off, high bit flipped) that a wrong step would
// take, with a second hit behind the first. The buffer holds exactly count bytes, so the
// sanitizer build sees any read past it.
TEST(ByteSearchTest, FindsTheFirstHitAtEveryPlace) {
    // Pairs with equal values make the two-value search act as a one-value search. The NUL pair
    // makes sure zero is not taken for an end, and 0x8D has its high bit set, where signed and
    // unsigned comparison differ.
    const char values[][2] = {{',', ','}, {'\r', '\n'}, {'\0', '\0'}, {'\x8D', '\x0A'}};
    for (const auto& v : values) {
        const char a = v[0], b = v[1];
        // None of these may equal a or b, or the expected position would be wrong. That holds for
        // the pairs above, but a new pair such as 'a' and 'b' would break it, because a + 1 would
        // then be a hit.
        const char fillers[] = {static_cast<char>(a + 1), static_cast<char>(a - 1), static_cast<char>(a ^ 0x80),
                                static_cast<char>(b + 1), static_cast<char>(b ^ 0x80), 'x'};
        for (uint32_t count = 0; count <= 40; ++count) {
            // The round where at equals count plants no hit, and the search must then return
            // count.
            for (uint32_t at = 0; at <= count; ++at) {
                std::vector<char> bytes(count);
                // Since 7 leaves 1 when divided by 6, neighbouring bytes take neighbouring
                // fillers, and at shifts the start, so each filler comes to stand at different
                // offsets within a step.
                for (uint32_t i = 0; i < count; ++i) bytes[i] = fillers[(i * 7 + at) % 6];
                // Even places get a and odd places get b, so both values are found as the first
                // hit. The extra a three bytes on catches a search that reports a later match from
                // the same step.
                if (at < count) bytes[at] = (at % 2 == 0) ? a : b;
                if (at + 3 < count) bytes[at + 3] = a;
                // With nothing to search, a null pointer is passed, so the search has to look at
                // the count before it touches memory.
                const char* chars = count == 0 ? nullptr : bytes.data();
                ASSERT_EQ(findEitherByte(chars, count, a, b), at) << int(a) << " " << count << " " << at;
                // Leaves out the rounds where b was planted, as the first a then lies elsewhere.
                // The order of the tests matters: bytes[at] is read only once at is known to be
                // below count.
                if (a == b || at == count || bytes[at] == a) {
                    uint32_t firstA = 0;
                    while (firstA < count && bytes[firstA] != a) ++firstA;
                    ASSERT_EQ(findByte(chars, count, a), firstA) << int(a) << " " << count << " " << at;
                }
            }
        }
    }
}

// trimBlanks changes its argument, so those calls come before the table, while the other trimming
// functions return a new text. Blanks here are the space and the tab only. Trimming stops at the
// first character outside the set, so in "\r a \n" even the spaces stay, being shielded by the CR
// and the LF.
TEST(TextTrimTest, TrimsOnlyMembersOfTheSet) {
    const CharSet commaSpace(", ");
    ShortText blanks = txt("\t \t");
    trimBlanks(blanks);
    ShortText inner = txt(" \t a \t b\t ");
    trimBlanks(inner);
    ShortText crlf = txt("\r a \n");
    trimBlanks(crlf);
    ShortText mixed = txt("  x\r");
    trimBlanks(mixed);
    ShortText others = txt(std::string("\0 y \xFF", 5));
    trimBlanks(others);
    expectAll({
        {"trimLeftChars(', ,a, ')", str(trimLeftChars(", ,a, ", commaSpace)), "a, "},
        {"trimRightChars(', ,a, ')", str(trimRightChars(", ,a, ", commaSpace)), ", ,a"},
        {"trimChars(', ,a, ')", str(trimChars(", ,a, ", commaSpace)), "a"},
        {"trimChars(', ,')", str(trimChars(", ,", commaSpace)), ""},
        {"trimChars('')", str(trimChars("", commaSpace)), ""},
        {"trimLeftBlanks(' \\t x ')", str(trimLeftBlanks(" \t x ")), "x "},
        {"trimBlanks(tabs and spaces)", str(blanks), ""},
        {"trimBlanks(inner blanks stay)", str(inner), "a \t b"},
        {"trimBlanks(CR, LF stay)", str(crlf), "\r a \n"},
        {"trimBlanks(trailing CR)", str(mixed), "x\r"},
        {"trimBlanks(NUL, 255 stay)", str(others), std::string("\0 y \xFF", 5)},
    });
}

// Word numbers and positions count from 1, which leaves 0 free to mean "no such word". In
// ",AREA,,Some text" the first word starts at 2 and the second at 8, because the doubled comma
// makes no empty word between them. extractWord gives an empty text where wordStart gives 0.
TEST(TextWordsTest, WordsAreRunsOfNonDelimiters) {
    const CharSet comma(",");
    const ShortText line = ",AREA,,Some text";
    expectAll({
        {"wordStart(line, 1)", std::to_string(wordStart(line, comma, 1)), "2"},
        {"wordStart(line, 2)", std::to_string(wordStart(line, comma, 2)), "8"},
        {"wordStart(line, 3)", std::to_string(wordStart(line, comma, 3)), "0"},
        {"wordStart(line, 0)", std::to_string(wordStart(line, comma, 0)), "0"},
        {"wordStart(line, -1)", std::to_string(wordStart(line, comma, -1)), "0"},
        {"wordStart('', 1)", std::to_string(wordStart("", comma, 1)), "0"},
        {"wordStart(',,,', 1)", std::to_string(wordStart(",,,", comma, 1)), "0"},
        {"extractWord(line, 1)", str(extractWord(line, comma, 1)), "AREA"},
        {"extractWord(line, 2)", str(extractWord(line, comma, 2)), "Some text"},
        {"extractWord(line, 3)", str(extractWord(line, comma, 3)), ""},
        {"extractWord('a', blanks, 2)", str(extractWord("a", BlankChars, 2)), ""},
        {"extractWord('a', blanks, 0)", str(extractWord("a", BlankChars, 0)), ""},
        {"extractWord('a', blanks, 1)", str(extractWord("a", BlankChars, 1)), "a"},
        {"extractWord(' \\t a  bc\\t', blanks, 2)", str(extractWord(" \t a  bc\t", BlankChars, 2)), "bc"},
        {"extractWord('TAG,desc', comma, 2)", str(extractWord("TAG,desc", comma, 2)), "desc"},
    });
}

// Here two delimiters in a row count as two, unlike in the word functions: after one blank "KEY
// some value" still begins with a blank, and it takes two to reach "some value". A count of zero
// or less returns the whole text, and one beyond the last delimiter returns an empty text.
TEST(TextWordsTest, TextAfterDelimitersCountsEveryDelimiter) {
    const CharSet comma(",");
    expectAll({
        {"textAfterBlanks('KEY  some value', 1)", str(textAfterBlanks("KEY  some value", 1)), " some value"},
        {"textAfterBlanks('KEY  some value', 2)", str(textAfterBlanks("KEY  some value", 2)), "some value"},
        {"textAfterBlanks('KEY  some value', 3)", str(textAfterBlanks("KEY  some value", 3)), "value"},
        {"textAfterBlanks('a', 1)", str(textAfterBlanks("a", 1)), ""},
        {"textAfterBlanks('a b', 0)", str(textAfterBlanks("a b", 0)), "a b"},
        {"textAfterBlanks('a b', -1)", str(textAfterBlanks("a b", -1)), "a b"},
        {"textAfterBlanks('a\\tb', 1)", str(textAfterBlanks("a\tb", 1)), "b"},
        {"textAfterBlanks('a b ', 2)", str(textAfterBlanks("a b ", 2)), ""},
        {"textAfterBlanks('a b ', 3)", str(textAfterBlanks("a b ", 3)), ""},
        {"textAfterDelimiters('TAG,desc, more', 1)", str(textAfterDelimiters("TAG,desc, more", comma, 1)),
         "desc, more"},
        {"textAfterDelimiters(',,x', 2)", str(textAfterDelimiters(",,x", comma, 2)), "x"},
    });
}

// Copying stops at the first zero, at the limit given as second argument, or at 255 characters,
// whichever comes first. A null pointer counts as an empty text.
TEST(TextOtherTest, ZeroTerminatedTexts) {
    const std::string x300(300, 'x');
    const char abcde[] = {'a', 'b', 0, 'c', 'd', 0};
    expectAll({
        {"textFromZeroTerminated(null)", str(textFromZeroTerminated(nullptr)), ""},
        {"textFromZeroTerminated('')", str(textFromZeroTerminated("")), ""},
        {"textFromZeroTerminated('ab\\0cd')", str(textFromZeroTerminated(abcde)), "ab"},
        {"textFromZeroTerminated(300 x)", str(textFromZeroTerminated(x300.c_str())), std::string(255, 'x')},
        {"textFromZeroTerminated('abc', 2)", str(textFromZeroTerminated("abc", 2)), "ab"},
    });
}

// An empty value is represented by a null pointer and takes no memory, yet heapTextValue reads it
// back as "". The memory count is compared while held is still in scope, so it measures what
// setHeapText freed and not what a destructor might do later.
TEST(TextOwnershipTest, SetHeapTextStoresNoEmptyCopyAndFreesTheOld) {
    const uint32_t before = mem::bytesInUse();
    HeapText held;
    EXPECT_EQ(str(heapTextValue(held)), "");
    setHeapText(held, "first value");
    EXPECT_FALSE(held.isNull());
    EXPECT_EQ(str(heapTextValue(held)), "first value");
    setHeapText(held, "second");
    EXPECT_EQ(str(heapTextValue(held)), "second");
    setHeapText(held, "");
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(str(heapTextValue(held)), "");
    EXPECT_EQ(mem::bytesInUse(), before) << "the replaced copies were not all freed";
}

// Counts into an int owned by the test, because the object's own memory can no longer be read once
// it is destroyed. The counter has to outlive the object.
struct Counted {
    int* destroyed;
    explicit Counted(int* counter) : destroyed(counter) {}
    ~Counted() { ++*destroyed; }
};

// destroy sets the caller's own pointer to null, and that is what makes the second call harmless:
// without it the destructor would run again on freed memory. The memory count shows that the
// storage went back too.
TEST(TextOwnershipTest, DestroyRunsTheDestructorOnceAndClearsThePointer) {
    const uint32_t before = mem::bytesInUse();
    int destroyed = 0;
    Counted* owned = mem::create<Counted>(&destroyed);
    mem::destroy(owned);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(destroyed, 1);
    mem::destroy(owned);  // a null pointer is left alone
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(mem::bytesInUse(), before);
}

// Builds the expected text independently of the code under test, in the form "05 Mar 24 07:08:09",
// which is 18 characters. The month names come from a fixed table, so the locale has no influence.
std::string expectedDateTime(std::time_t when) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    // tm_year counts from 1900, so 2024 is stored as 124 and the remainder gives 24. tm_sec may be
    // 60 in a leap second, and that is shown as 59.
    std::snprintf(text, sizeof text, "%02d %s %02d %02d:%02d:%02d", local.tm_mday, months[local.tm_mon],
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
    return text;
}

TEST(TextDateTest, DateTimeTextIsTheLocalClock) {
    // Retried until the clock stays within one second around the call.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::time_t before = testenv::clockNow();
        const std::string got = str(dateTimeText());
        const std::time_t after = testenv::clockNow();
        // If the second changed around the call, there is no telling which of the two the text was
        // made from, so the round is thrown away without a check.
        if (before != after) continue;
        EXPECT_EQ(got.size(), 18u) << got;
        EXPECT_EQ(got, expectedDateTime(before));
        return;
    }
    FAIL() << "the clock never stood still for one call";
}

}  // namespace
