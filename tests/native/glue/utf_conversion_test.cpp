// The two conversions and their buffers, checked against a plain decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glue/host_text.h"
#include "glue/utf_buffers.h"
#include "tests/native/glue/text_support.h"

namespace ludra {
namespace {

using testing::fill;

// count() leaves out the terminator; passing 1 reads one unit more, so that a test can check the
// zero behind the text.
std::vector<char16_t> unitsOf(const Utf16Buffer& buffer, std::int32_t withTerminator = 0) {
    return std::vector<char16_t>(buffer.units(), buffer.units() + buffer.count() + withTerminator);
}

TEST(Utf16ToUtf32, StopsWhenTheRoomIsUsedUp) {
    const char16_t units[] = {0x41, 0x42, 0x43};
    char32_t out[3] = {};
    EXPECT_EQ(utf16ToUtf32(units, 3, out, 2), 2);
    EXPECT_EQ(out[0], 0x41u);
    EXPECT_EQ(out[1], 0x42u);
    // The third element was zeroed above and must stay so: nothing is written past a room of 2.
    EXPECT_EQ(out[2], 0u);
}

TEST(Utf16ToUtf32, APairNeedsRoomForOneCodePoint) {
    const char16_t units[] = {0x41, 0xD83D, 0xDE00};
    char32_t out[2] = {};
    // The room counts code points, not units. The letter uses up a room of 1, so the pair is left
    // out whole; a room of 2 takes all three units.
    EXPECT_EQ(utf16ToUtf32(units, 3, out, 1), 1);
    EXPECT_EQ(utf16ToUtf32(units, 3, out, 2), 2);
    EXPECT_EQ(out[1], 0x1F600u);
}

// The ends of the range of pairs, both ways: U+10000 and U+10FFFF, the last
// code point there is.
TEST(Utf16ToUtf32, PairsAtTheEndsOfTheRangeConvertBothWays) {
    const struct {
        char32_t codePoint;
        char16_t high;
        char16_t low;
    } cases[] = {{0x10000, 0xD800, 0xDC00}, {0x10FFFF, 0xDBFF, 0xDFFF}};
    // Each half carries 10 bits above 0x10000. 0xD800 and 0xDC00 carry zeros and give 0x10000;
    // 0xDBFF and 0xDFFF carry 0x3FF each and give 0x10000 + 0xFFC00 + 0x3FF = 0x10FFFF.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
        const char16_t units[] = {c.high, c.low};
        char32_t out[2] = {};
        EXPECT_EQ(utf16ToUtf32(units, 2, out, 2), 1);
        EXPECT_EQ(out[0], c.codePoint);
        HostTextBuffer<15> text;
        fill(text, {c.codePoint});
        const Utf16Buffer buffer(*text);
        EXPECT_EQ(unitsOf(buffer, 1), (std::vector<char16_t>{c.high, c.low, 0}));
    }
}

TEST(Utf16ToUtf32, ZeroUnitsAreCodePointsAndNonPositiveCountsConvertNothing) {
    const char16_t units[] = {0x41, 0x0000, 0x42};
    char32_t out[3] = {};
    // The given count alone ends the text, so a zero unit in the middle is converted like any
    // other.
    EXPECT_EQ(utf16ToUtf32(units, 3, out, 3), 3);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(utf16ToUtf32(units, 0, out, 3), 0);
    EXPECT_EQ(utf16ToUtf32(units, -4, out, 3), 0);
}

TEST(Utf16Buffer, HoldsTheTextZeroTerminatedOnItsInlineRoom) {
    HostTextBuffer<80> text;
    fill(text, {0x41, 0x1F600});
    const Utf16Buffer buffer(*text);
    // One unit for the letter and two for the code point above 0xFFFF; the terminator is not
    // counted.
    EXPECT_EQ(buffer.count(), 3);
    EXPECT_FALSE(buffer.onHeap());
    EXPECT_EQ(unitsOf(buffer, 1), (std::vector<char16_t>{0x41, 0xD83D, 0xDE00, 0}));
}

TEST(Utf16Buffer, EmptyTextGivesTheTerminatorAlone) {
    HostTextBuffer<15> text;
    initText(text);
    const Utf16Buffer buffer(*text);
    EXPECT_EQ(buffer.count(), 0);
    // Even an empty text has a readable terminator, so units() can be handed on as a
    // zero-terminated string without a test for emptiness.
    EXPECT_EQ(buffer.units()[0], 0);
}

TEST(Utf16Buffer, CodePointAboveTheUnicodeRangeBecomesUnitOne) {
    HostTextBuffer<15> text;
    // 0x110000 is one past the last code point. It is replaced and not treated as the end, so the
    // letter behind it still arrives.
    fill(text, {0x110000, 0x41});
    const Utf16Buffer buffer(*text);
    EXPECT_EQ(unitsOf(buffer, 1), (std::vector<char16_t>{0x0001, 0x41, 0}));
}

TEST(Utf16Buffer, SurrogateCodePointsPassUnchanged) {
    HostTextBuffer<15> text;
    // Surrogates are not checked in this direction. Side by side, these two come out as units that
    // a reader of UTF-16 would take for one pair, U+103FF.
    fill(text, {0xD800, 0xDFFF});
    const Utf16Buffer buffer(*text);
    EXPECT_EQ(unitsOf(buffer), (std::vector<char16_t>{0xD800, 0xDFFF}));
}

TEST(Utf16Buffer, ALengthTheHostCorruptedIsBoundedBeforeTheTextIsRead) {
    HostTextBuffer<15> text;
    fill(text, std::u32string(15, U'a'));
    // The length is plain memory that may hold anything. It has to be cut to the capacity of 15
    // before the characters are read, or the read would run far past the buffer.
    text->length = 5000;
    const Utf16Buffer buffer(*text);
    EXPECT_EQ(buffer.count(), 15);
}

// onHeap tells whether this many code points, at one unit each, outgrow the inline room.
struct GrowthCase {
    std::int32_t codePoints;
    bool onHeap;
};

class Utf32ToUtf16Growth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(Utf32ToUtf16Growth, GrowsBy1024UnitsAndKeepsEveryUnitInOrder) {
    const GrowthCase c = GetParam();
    std::vector<char32_t> input(std::size_t(c.codePoints));
    // The values run from 0x100 to at most 0xD0FF, below the surrogates, so each code point gives
    // exactly one unit. Neighbours differ, so a unit lost or moved while the buffer grows shows up
    // in the comparison.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = char32_t(0x100 + i % 0xD000);
    Utf16Buffer buffer;
    EXPECT_EQ(utf32ToUtf16(input.data(), c.codePoints, buffer, kInlineUnits), c.codePoints);
    EXPECT_EQ(buffer.onHeap(), c.onHeap);
    ASSERT_EQ(buffer.count(), c.codePoints);
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_EQ(buffer.units()[i], input[i]) << i;
}

// 1024 units just fit inline and 1025 are the first to need the heap. 2048 fills the room after
// one step of 1024 units, and 2100 needs a second step.
INSTANTIATE_TEST_SUITE_P(Sizes, Utf32ToUtf16Growth,
                         ::testing::Values(GrowthCase{1024, false}, GrowthCase{1025, true},
                                           GrowthCase{1500, true}, GrowthCase{2048, true},
                                           GrowthCase{2100, true}),
                         [](const ::testing::TestParamInfo<GrowthCase>& param) {
                             return std::to_string(param.param.codePoints) + "CodePoints";
                         });

TEST(Utf32ToUtf16, APairSplitAtTheRoomBoundaryGrowsInTheMiddle) {
    // The letters take units 0 to 1022 and leave one unit of inline room, while the pair needs
    // two. The buffer has to grow with the pair kept whole, its halves at 1023 and 1024.
    std::vector<char32_t> input(1023, U'a');
    input.push_back(0x1F600);
    Utf16Buffer buffer;
    EXPECT_EQ(utf32ToUtf16(input.data(), 1024, buffer, kInlineUnits), 1025);
    EXPECT_TRUE(buffer.onHeap());
    EXPECT_EQ(buffer.units()[1023], 0xD83D);
    EXPECT_EQ(buffer.units()[1024], 0xDE00);
}

TEST(Utf32Buffer, StaysInlineUpTo1024UnitsAndGoesToTheHeapBeyond) {
    const std::u16string small(1024, u'k');
    const Utf32Buffer inlineBuffer(small.data(), 1024);
    EXPECT_FALSE(inlineBuffer.onHeap());
    EXPECT_EQ(inlineBuffer.count(), 1024);

    const std::u16string large(1025, u'k');
    const Utf32Buffer heapBuffer(large.data(), 1025);
    EXPECT_TRUE(heapBuffer.onHeap());
    EXPECT_EQ(heapBuffer.count(), 1025);

    // A count of 0 gives a null pointer although the source is not null, unlike Utf16Buffer, which
    // keeps a terminator. Callers have to go by count().
    const Utf32Buffer empty(small.data(), 0);
    EXPECT_EQ(empty.codePoints(), nullptr);
    EXPECT_EQ(empty.count(), 0);
}

}  // namespace
}  // namespace ludra
