// HostText operations: capacities, cutting, and the record's own fields.
#include <gtest/gtest.h>

#include "glue/host_text.h"
#include "tests/native/glue/text_support.h"

namespace ludra {
namespace {

using testing::charactersOf;
using testing::fill;
using testing::lengthOf;
using testing::repeated;

// Supplies the suffix googletest puts on each parameterised test. It must be unique within a suite
// and hold only letters, digits and underscores, so a new case's name has to keep to that.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

TEST(HostText, InitSetsCapacityKindAndEmptyLength) {
    HostTextBuffer<80> text;
    // A stale length, so the final check fails if initText leaves the field alone.
    text.text.length = 17;
    initText(*text, 80);
    EXPECT_EQ(text->capacity, 80);
    EXPECT_EQ(text->kind, 2);
    EXPECT_EQ(lengthOf(*text), 0);
}

// The size is fixed by the capacity at compile time; holding two characters rather than fifteen
// does not shrink the record.
TEST(HostText, RecordOfCapacity15HoldingTwoCharactersTakesSeventyBytes) {
    HostTextBuffer<15> text;
    assignUtf16(text, u"ab");
    EXPECT_EQ(sizeof text, 70u);
    EXPECT_EQ(lengthOf(*text), 2);
    EXPECT_EQ(text->kind, 2);
}

struct AssignCase {
    const char* name;
    std::u16string units;
    std::uint8_t capacity;
    std::u32string expected;
};

class AssignUtf16 : public ::testing::TestWithParam<AssignCase> {};

TEST_P(AssignUtf16, GivesTheExpectedCharacters) {
    const AssignCase& c = GetParam();
    HostTextBuffer<255> text;
    // Without this leftover value, the Empty case could pass although assignUtf16 never wrote a
    // length.
    text.text.length = 99;
    assignUtf16(*text, c.capacity, c.units.c_str());
    EXPECT_EQ(text->capacity, c.capacity);
    EXPECT_EQ(text->kind, 2);
    EXPECT_EQ(charactersOf(*text), c.expected);
}

// Capacity counts characters, not UTF-16 units: 0xD83D 0xDE00 becomes 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600, so 0x41 plus that pair fits a capacity of 2. An unpaired surrogate ends the
// text and drops everything behind it, even a valid pair, as TwoHighSurrogates shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignUtf16,
    ::testing::Values(
        AssignCase{"Empty", u"", 255, U""},
        AssignCase{"CutAtCapacity31", std::u16string(40, u'x'), 31, repeated(U'x', 31)},
        AssignCase{"SurrogatePair", {0x41, 0xD83D, 0xDE00, 0x42}, 255, {0x41, 0x1F600, 0x42}},
        AssignCase{"LoneLowSurrogateCutsTheRest", {0x41, 0xDC00, 0x42}, 255, {0x41}},
        AssignCase{"HighSurrogateLast", {0x41, 0xD800}, 255, {0x41}},
        AssignCase{"HighSurrogateBeforeNonSurrogate", {0xD800, 0x41}, 255, U""},
        AssignCase{"TwoHighSurrogates", {0x41, 0xD800, 0xD800, 0xDC00}, 255, {0x41}},
        AssignCase{"PairsAtBothEndsOfTheSurrogateRanges",
                   {0xD800, 0xDC00, 0xDBFF, 0xDFFF},
                   255,
                   {0x10000, 0x10FFFF}},
        AssignCase{"PairAcrossTheCapacityStaysWhole", {0x41, 0xD83D, 0xDE00}, 2, {0x41, 0x1F600}},
        AssignCase{"LongerThanTheInlineRoom", std::u16string(3000, u'z'), 255,
                   repeated(U'z', 255)}),
    caseName<AssignCase>);

// Null is an accepted source and counts as empty text.
TEST(HostText, AssignFromNullGivesEmptyText) {
    HostTextBuffer<15> text;
    assignUtf16(*text, 15, nullptr);
    EXPECT_EQ(lengthOf(*text), 0);
}

struct AppendCase {
    const char* name;
    std::size_t held;
    std::size_t appended;
    std::size_t expectedLength;
};

class AppendText : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendText, AppendsOnlyWhatTheCapacityLeaves) {
    const AppendCase& c = GetParam();
    HostTextBuffer<255> destination;
    fill(destination, repeated(U'a', c.held));
    HostTextBuffer<255> source;
    fill(source, repeated(U'b', c.appended));
    appendText(*destination, *source);
    // For 250 held and 10 appended the limit of 255 leaves 5, so five b's must follow the a's. The
    // subtraction is unsigned, so a case's expectedLength must not be below held.
    const std::size_t added = c.expectedLength - c.held;
    EXPECT_EQ(charactersOf(*destination), repeated(U'a', c.held) + repeated(U'b', added));
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendText,
                         ::testing::Values(AppendCase{"FitsWhole", 3, 4, 7},
                                           AppendCase{"CutAtCapacity", 250, 10, 255},
                                           AppendCase{"FullDestination", 255, 10, 255},
                                           AppendCase{"EmptySource", 12, 0, 12}),
                         caseName<AppendCase>);

TEST(HostText, TerminateWritesZeroBehindTheLastCharacter) {
    HostTextBuffer<15> text;
    fill(text, U"abc");
    // Index 3 lies just behind "abc". Filling it first proves that the zero read below came from
    // terminateText and was not there already.
    setCharacterAt(*text, 3, U'!');
    EXPECT_EQ(terminateText(*text), characterBytes(*text));
    EXPECT_EQ(characterAt(*text, 3), 0u);
}

TEST(HostText, BoundingBringsAHostLengthBackIntoRange) {
    HostTextBuffer<80> text;
    initText(text);
    // Lengths inside 0 to 80 stay as they are, both ends included; -5 rises to 0, and 81 or 1 <<
    // 30 drops to the capacity.
    for (const auto& [written, bounded] : {std::pair{-5, 0}, std::pair{0, 0}, std::pair{80, 80},
                                           std::pair{81, 80}, std::pair{1 << 30, 80}}) {
        text->length = written;
        boundTextLength(*text);
        EXPECT_EQ(lengthOf(*text), bounded) << "host wrote " << written;
    }
}

}  // namespace
}  // namespace ludra
