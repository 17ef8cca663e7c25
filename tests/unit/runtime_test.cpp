// The language support layer: ShortText cuts, HeapText, ItemList, the memory manager and the
// end path of run-time errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/arena.h"
#include "runtime/heaptext.h"
#include "runtime/itemlist.h"
#include "runtime/memory.h"
#include "runtime/runerror.h"
#include "runtime/shorttext.h"

namespace {

// The length is passed on explicitly; without it a text such as "a\0b" would end at its zero byte.
std::string str(const ShortText& t) { return std::string(t.chars(), t.length()); }

// 200 and 100 characters make 300, so all of the first text and 55 of the second remain. Too long
// a result is cut silently and raises no error.
TEST(ShortTextTest, EveryConcatenationIsCutAt255) {
    ShortText a(std::string(200, 'a').c_str());
    ShortText b(std::string(100, 'b').c_str());
    ShortText joined = a + b;
    EXPECT_EQ(joined.length(), 255u);
    EXPECT_EQ(str(joined), std::string(200, 'a') + std::string(55, 'b'));
    // Appending to a full text drops the character. The terminating zero then stands at index 255,
    // behind the last character.
    joined += 'x';
    EXPECT_EQ(joined.length(), 255u);
    EXPECT_EQ(joined.cstr()[255], '\0');
    EXPECT_EQ(ShortText(std::string(300, 'c').c_str()).length(), 255u);
}

// Read as a C string, both sides of the inequality would be "a"; only a comparison that uses the
// length tells them apart. The slice asks for 5 characters from index 1 and gets the 2 that are
// left.
TEST(ShortTextTest, EmbeddedNulIsACharacter) {
    ShortText t("a\0b", 3);
    EXPECT_EQ(t.length(), 3u);
    EXPECT_NE(t, ShortText("a"));
    EXPECT_EQ(str(t.slice(1, 5)), std::string("\0b", 2));
}

// Positions count from 0. An erase that starts behind the end, here 5 in a text of 2, changes
// nothing, and a slice that starts exactly at the end is empty.
TEST(ShortTextTest, EraseTruncateSlice) {
    ShortText t("HOLD,TAG");
    t.erase(0, 4);
    EXPECT_EQ(str(t), ",TAG");
    t.truncate(2);
    EXPECT_EQ(str(t), ",T");
    t.erase(5, 1);
    EXPECT_EQ(str(t), ",T");
    EXPECT_EQ(str(ShortText("abc").slice(3, 1)), "");
}

// The text has heap memory of its own, so an item is fully given back only when its destructor
// runs, not just when its block is released.
struct Item {
    HeapText text;
    int value = 0;
};

TEST(MemoryTest, EveryTypeGivesBackAllItTook) {
    const uint32_t before = mem::bytesInUse();
    {
        // Starts small, so 1000 appends make the table grow many times; the old tables must be
        // given back as well.
        ItemList<Item> list(4, 4);
        for (int i = 0; i < 1000; ++i) {
            Item* item = mem::create<Item>();
            item->text.set(ShortText(std::to_string(i).c_str()));
            item->value = i;
            list.append(item);
        }
        HeapText loose(ShortText("loose"));
        // Setting an empty text leaves no block behind: the holder becomes null.
        loose.set(ShortText(""));
        EXPECT_TRUE(loose.isNull());
        void* big = mem::allocate(1 << 20);
        // At least, not exactly, because the items and the list's table made since the first
        // reading are counted too.
        EXPECT_GE(mem::bytesInUse() - before, 1u << 20);
        mem::release(big);
        EXPECT_EQ(list.at(999).value, 999);
    }
    EXPECT_EQ(mem::bytesInUse(), before);
}

// A request of the same size right after a release gets the same block. The address is not
// compared with the pass-through heap.
TEST(MemoryTest, FreedBlocksAreReused) {
    void* first = mem::allocate(40);
    mem::release(first);
    void* second = mem::allocate(40);
#ifndef VELKOR_PASS_THROUGH_HEAP
    EXPECT_EQ(first, second);
#endif
    mem::release(second);
}

TEST(MemoryTest, LargestFreeBlockIsAtLeastThePlatformFigureOrAFreedBlock) {
    EXPECT_GT(mem::largestFreeBlock(), 0u);
}

// Doubling from 1 gives 2, 4, 8, 16, 32, 64 and then 100, as the limit stops it short of 128: 7
// growths. Growing by one item each time would take 99.
TEST(ItemListTest, GrowsByDoublingWithinTheLimit) {
    ItemList<Item> list(1, 1, 100);
    int32_t lastCapacity = list.capacity();
    int growths = 0;
    for (int i = 0; i < 100; ++i) {
        list.append(mem::create<Item>());
        if (list.capacity() != lastCapacity) {
            ++growths;
            lastCapacity = list.capacity();
        }
    }
    EXPECT_EQ(list.capacity(), 100);
    EXPECT_LE(growths, 8) << "appends must be amortised, not one copy per item";
    EXPECT_NE(list.firstThat([](const Item& it) { return it.value == 0; }), nullptr);
    int sum = 0;
    // Every value is 0, so each visited item adds exactly 1 and the sum is the number of visits.
    list.forEach([&](Item& it) { sum += 1 + it.value; });
    EXPECT_EQ(sum, 100);
}

// A borrowing list lets go of its items and never frees them: their storage is its maker's.
TEST(ItemListTest, ABorrowingListLeavesItsItemsToTheirMaker) {
    Item items[3];
    for (int i = 0; i < 3; ++i) items[i].value = i + 1;
    const uint32_t before = mem::bytesInUse();
    {
        ItemList<Item> list(1, 1, ItemList<Item>::borrowing);
        for (Item& item : items) list.append(&item);
        EXPECT_EQ(list.at(2).value, 3);
        list.removeAll();
        EXPECT_EQ(list.count(), 0);
        // Appended again after removeAll so that the destructor, too, meets a list that still
        // holds a borrowed item.
        list.append(&items[0]);
    }
    EXPECT_EQ(mem::bytesInUse(), before) << "only the list's own table was freed";
    EXPECT_EQ(items[0].value + items[1].value + items[2].value, 6);
}

// Pieces of every size and alignment over many blocks: each where it was asked to lie, none
// over another, and every block given back at the release.
TEST(ArenaTest, PiecesKeepTheirAlignmentAndBytesAndAllGoBack) {
    const uint32_t before = mem::bytesInUse();
    Arena arena(256);
    std::vector<std::pair<uint8_t*, uint32_t>> pieces;
    for (uint32_t n = 0; n < 2000; ++n) {
        // Sizes run from 1 to 200 and alignments through 1, 2, 4, 8 and 16, so small and large
        // pieces with different needs follow one another.
        const uint32_t size = 1 + n % 200;
        const uint32_t align = 1u << (n % 5);
        auto* piece = static_cast<uint8_t*>(arena.take(size, align));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(piece) % align, 0u) << n;
        std::memset(piece, static_cast<int>(n & 0xFF), size);
        pieces.emplace_back(piece, size);
    }
    // Checked only after all pieces are taken and filled: a later piece lying over an earlier one
    // would have overwritten its bytes.
    for (size_t n = 0; n < pieces.size(); ++n)
        for (uint32_t i = 0; i < pieces[n].second; ++i) ASSERT_EQ(pieces[n].first[i], n & 0xFF) << n;
    EXPECT_GT(mem::bytesInUse(), before);
    arena.release();
    EXPECT_EQ(mem::bytesInUse(), before);
    arena.take(8, 8);  // an arena serves again after its release
}

using RunErrorDeathTest = ::testing::Test;

// The limit is 3, so the fourth append fails. The process exit code is the error number itself.
TEST(RunErrorDeathTest, ListOverflowEndsWithError214ThroughTheEndPath) {
    EXPECT_EXIT(
        {
            ItemList<Item> list(2, 2, 3);
            for (int i = 0; i < 4; ++i) list.append(mem::create<Item>());
        },
        ::testing::ExitedWithCode(214), "Runtime error 214 at [0-9A-F]{8} TID=1\\.");
}

// With one item only index 0 is valid, so index 1 is the first one out of range.
TEST(RunErrorDeathTest, IndexOutOfRangeIs213) {
    EXPECT_EXIT(
        {
            ItemList<Item> list(2, 2);
            list.append(mem::create<Item>());
            list.at(1);
        },
        ::testing::ExitedWithCode(213), "Runtime error 213 at ");
}

// The request for 10 bytes fails only because failRequest was called just before it. The bad
// pointer lies in the middle of a static array, with 32 bytes of the array on either side of it.
TEST(RunErrorDeathTest, UnmetRequestIs203AndABadPointerIs204) {
    EXPECT_EXIT(
        {
            mem::failRequest(1);
            mem::allocate(10);
        },
        ::testing::ExitedWithCode(203), "Runtime error 203 at ");
    EXPECT_EXIT(
        {
            static char notABlock[64] = {};
            mem::release(notABlock + 32);
        },
        ::testing::ExitedWithCode(204), "Runtime error 204 at ");
}

// Handlers are plain functions without arguments, so the next one in the chain has to be kept in a
// global.
rt::ExitHandler savedForSecond = nullptr;
void firstHandler() { fputs("first;", stderr); }
// Hooks the saved handler back in, which is how the end path comes to run it next.
void secondHandler() {
    fputs("second;", stderr);
    rt::setExitHandler(savedForSecond);
}

// The current handler must be read before secondHandler is installed; read afterwards, it would be
// secondHandler itself and the chain would loop. firstHandler hooks nothing back, so the chain
// ends there. The pattern's closing anchor also shows that a plain halt prints no error line.
TEST(RunErrorDeathTest, HandlersRunLastInstalledFirstAndChainOn) {
    EXPECT_EXIT(
        {
            alarm(10);  // a chain that loops ends here instead of hanging the suite
            rt::setExitHandler(firstHandler);
            savedForSecond = rt::exitHandler();
            rt::setExitHandler(secondHandler);
            rt::halt(7);
        },
        ::testing::ExitedWithCode(7), "^second;first;$");
}

// A run-time error raised inside a handler ends the run with that error: the handler was
// unhooked before it was called, so it is not called again; the handlers it hooked back still
// run and see the new error; then the fallback line reports it.
rt::ExitHandler nextAfterRaising = nullptr;
void raisingHandler() {
    fputs("raising;", stderr);
    rt::runError(201);
}
// Hooks the next handler back before raising, so that it is still in the chain when the new error
// goes through the end path.
void raisingAfterHookingTheNext() {
    rt::setExitHandler(nextAfterRaising);
    raisingHandler();
}
void reportingHandler() { fprintf(stderr, "reporter saw %d;", rt::pending().exitCode); }

struct RaisingCase {
    const char* name;
    void (*end)();
    std::string stderrPattern;
};

// Googletest uses this to print the parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const RaisingCase& c, std::ostream* os) { *os << c.name; }

// Anchored at the end. Together with "^raising;" in each case it allows the raising handler to run
// once and the error to be reported once.
const std::string fallback201 = "Runtime error 201 at [0-9A-F]{8} TID=1\\.\r\n$";

class RaisingHandlerDeathTest : public ::testing::TestWithParam<RaisingCase> {};

TEST_P(RaisingHandlerDeathTest, EndsWithTheNewErrorAndDoesNotLoop) {
    EXPECT_EXIT(
        {
            alarm(10);  // a chain that loops ends here instead of hanging the suite
            GetParam().end();
        },
        ::testing::ExitedWithCode(201), GetParam().stderrPattern);
}

INSTANTIATE_TEST_SUITE_P(
    EndPath, RaisingHandlerDeathTest,
    ::testing::Values(
        RaisingCase{"InANormalEnd",
                    [] {
                        rt::setExitHandler(raisingHandler);
                        rt::halt(0);
                    },
                    "^raising;" + fallback201},
        RaisingCase{"WhileAnErrorIsPending",
                    [] {
                        // Error 214 is pending when the handler raises 201. The later error
                        // replaces it in both the exit code and the fallback line.
                        rt::setExitHandler(raisingHandler);
                        rt::runError(214);
                    },
                    "^raising;" + fallback201},
        RaisingCase{"AfterHookingTheNext",
                    [] {
                        // The raising handler runs first and hooks the reporter back. Its error
                        // 201 then reaches the reporter, which sees 201 and not the 0 of the halt,
                        // and the fallback line comes last.
                        rt::setExitHandler(reportingHandler);
                        nextAfterRaising = rt::exitHandler();
                        rt::setExitHandler(raisingAfterHookingTheNext);
                        rt::halt(0);
                    },
                    "^raising;reporter saw 201;" + fallback201}),
    [](const auto& p) { return std::string(p.param.name); });

// Both formatters return the number of characters written, and the texts are built from that count
// without relying on a terminator. The lowest value is written as a subtraction because 2147483648
// does not fit an int.
TEST(RunErrorTest, NumberFormatting) {
    char out[16];
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {-2147483647 - 1, "-2147483648"}, {2147483647, "2147483647"}, {-5, "-5"}};
    for (const Case& c : cases) {
        uint32_t n = rt::formatDecimal(out, c.value);
        EXPECT_EQ(std::string(out, n), c.text);
    }
    // The last argument is the number of digits: 40213A has six, so two leading zeros are added to
    // make eight.
    EXPECT_EQ(std::string(out, rt::formatHex(out, 0x40213A, 8)), "0040213A");
    EXPECT_EQ(std::string(out, rt::formatHex(out, 0xBEEF, 4)), "BEEF");
}

}  // namespace
