// $dectohex and $hextodec through the reference host, and the hex and
// decimal routines beside plain C-library references.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/native/walks/fault_walk_scenario.h"
#include "tests/native/host_fixture.h"
#include "sysinfo/decimal_format.h"
#include "sysinfo/numbers/hex_conversion.h"

namespace ludra {
namespace {

using refhost::Cell;

constexpr std::int32_t kDecToHex = 1000;
constexpr std::int32_t kHexToDec = 1001;

class NumberFunctionsTest : public testing::HostTest {
protected:
    Cell call(std::int32_t id, const std::vector<HostValue>& params) {
        const refhost::CallResult called = host.call(id, params);
        EXPECT_EQ(called.reply, 1);
        return called.result;
    }
    Cell hexToDec(const std::string& text) { return call(kHexToDec, {host.makeText(text)}); }
};

Cell text(const char32_t* characters) {
    return Cell{std::u32string(characters)};
}
Cell integer(std::int32_t value) {
    return Cell{value};
}

TEST_F(NumberFunctionsTest, DecToHexWritesLowercaseDigitsAndNegativesIn64Bits) {
    const struct {
        std::int32_t value;
        const char32_t* digits;
    } cases[] = {
        {255, U"ff"},
        {0, U"0"},
        {2147483647, U"7fffffff"},
        {-1, U"ffffffffffffffff"},
        {INT32_MIN, U"ffffffff80000000"},
        {0xABCDEF, U"abcdef"},
        {16, U"10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(kDecToHex, {host.makeInteger(c.value)}), text(c.digits)) << c.value;
    }
    EXPECT_TRUE(host.errorReports().empty());
}

TEST_F(NumberFunctionsTest, DecToHexCalledWronglyGivesAnEmptyTextAndReadsNothing) {
    EXPECT_EQ(call(kDecToHex, {}), text(U""));
    EXPECT_EQ(call(kDecToHex, {host.makeInteger(1), host.makeInteger(2)}), text(U""));
    EXPECT_EQ(host.callCount("GetLong"), 0);
}

TEST_F(NumberFunctionsTest, HexToDecFollowsTheConversionRules) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"ff", 255},
        {"FF", 255},
        {"0x1A", 26},
        {"0X1a", 26},
        {"  1f", 31},
        {"\t\r\n\v\f1f", 31},
        {"12zz", 18},
        {"zz", 0},
        {"", 0},
        {"7fffffff", 2147483647},
        {"80000000", INT32_MIN},
        {"ffffffff", -1},
        {"-ffffffff", 1},           // 0xFFFFFFFF itself is not too large
        {"100000000", -1},          // nine digits: above 0xFFFFFFFF
        {"-100000000", -1},         // too large whatever the sign
        {"00000000000000ff", 255},  // leading zeros are not too large
        {"-1", -1},
        {"-10", -16},
        {"+10", 16},
        {"-0x10", -16},
        {"0x", 0},
        {"0xzz", 0},
        {"x1", 0},
        {"--1", 0},
        {"- 1", 0},
        {"1 2", 1},
        {"\xef\xbc\x91", 0},  // a full-width digit one is not a digit
        {"1\xef\xbc\x91", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexToDec(c.text), integer(c.value)) << '"' << c.text << '"';
    }
    EXPECT_TRUE(host.errorReports().empty());
}

TEST_F(NumberFunctionsTest, HexToDecReadsOnlyTheFirstEightyCharacters) {
    EXPECT_EQ(hexToDec(std::string(80, ' ') + "1f"), integer(0));
    EXPECT_EQ(hexToDec(std::string(78, ' ') + "1f"), integer(31));
    EXPECT_EQ(hexToDec(std::string(79, ' ') + "1f"), integer(1));
}

TEST_F(NumberFunctionsTest, HexToDecNotesTheTextReadRightAfterReadingIt) {
    hexToDec("ff");
    const std::vector<std::string> calls = host.callTexts();
    std::size_t getText = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("GetText ", 0) == 0) getText = i;
    }
    ASSERT_LT(getText + 1, calls.size()) << host.callSequence();
    EXPECT_EQ(calls[getText + 1].rfind("NoteTextRead ", 0), 0u) << host.callSequence();
    EXPECT_EQ(host.callCount("NoteTextRead"), 1);
}

TEST_F(NumberFunctionsTest, HexToDecCalledWronglyGivesMinusOneAndReadsNothing) {
    EXPECT_EQ(call(kHexToDec, {}), integer(-1));
    EXPECT_EQ(call(kHexToDec, {host.makeText("1"), host.makeText("2")}), integer(-1));
    EXPECT_EQ(host.callCount("GetText"), 0);
}

// ---------------------------------------------------------------------------
// The routines beside references built on the C library.

std::u16string widen(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// strtoull reads the same syntax in 64 bits (the C locale's white space is
// the same six characters); the 32-bit rules are applied to its answer.
std::uint32_t referenceParse(const std::u16string& text) {
    std::string narrow;
    for (const char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '\x7f';
    std::size_t at = narrow.find_first_not_of(" \t\r\n\v\f");
    const bool negative = at != std::string::npos && narrow[at] == '-';
    errno = 0;
    const unsigned long long raw = std::strtoull(narrow.c_str(), nullptr, 16);
    if (errno == ERANGE) return 0xFFFFFFFFu;
    const unsigned long long magnitude = negative ? 0ull - raw : raw;
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const auto value = static_cast<std::uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

TEST(HexConversion, ParseAgreesWithTheCLibraryOnRandomTexts) {
    static const char16_t alphabet[] = {u' ', u'\t', u'\n',  u'+',   u'-',  u'0', u'0',
                                        u'x', u'X',  u'1',   u'9',   u'a',  u'f', u'F',
                                        u'g', u'z',  0xFF10, 0x0660, 0xD83D};
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 14);
    for (int round = 0; round < 50000; ++round) {
        std::u16string text;
        for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
        ASSERT_EQ(parseHex32(text.c_str()), referenceParse(text))
            << std::string(text.begin(), text.end());
    }
}

TEST(HexConversion, ParseOfANullTextIsZero) {
    EXPECT_EQ(parseHex32(nullptr), 0u);
}

TEST(HexConversion, FormatsAgreeWithPrintf) {
    std::mt19937_64 random(7);
    std::vector<std::int64_t> values = {0, 1, -1, INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX};
    for (int i = 0; i < 10000; ++i) values.push_back(static_cast<std::int64_t>(random()));
    for (const std::int64_t value : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%llx", static_cast<unsigned long long>(value));
        char16_t digits[kHex64Room];
        const std::size_t count = formatHex64(value, digits);
        EXPECT_EQ(std::u16string(digits), widen(expected)) << value;
        EXPECT_EQ(count, std::char_traits<char>::length(expected));

        const auto narrowValue = static_cast<std::int32_t>(value);
        std::snprintf(expected, sizeof expected, "%d", narrowValue);
        char16_t decimal[kDecimal32Room];
        EXPECT_EQ(formatDecimal32(narrowValue, decimal), std::char_traits<char>::length(expected));
        EXPECT_EQ(std::u16string(decimal), widen(expected)) << narrowValue;
    }
}

// --- Windows-fault walk ------------------------------------------------------

// Neither function makes a Windows call: as the shared cases call them, -2 in
// all 16 hexadecimal digits and 0x1F2E3D4C read back; called wrongly an
// empty text and -1.
[[maybe_unused]] const bool kDecToHexWalked = testing::registerFaultWalkScenario(
    "$dectohex", [](testing::Scenario& s, const testing::MessageCase& c) {
        const bool asDescribed = c.shape == testing::CallShape::AsDescribed;
        testing::expectResult(s, Cell{std::u32string(asDescribed ? U"fffffffffffffffe" : U"")});
    });
[[maybe_unused]] const bool kHexToDecWalked = testing::registerFaultWalkScenario(
    "$hextodec", [](testing::Scenario& s, const testing::MessageCase& c) {
        const bool asDescribed = c.shape == testing::CallShape::AsDescribed;
        testing::expectResult(s, Cell{asDescribed ? 0x1F2E3D4C : -1});
    });

}  // namespace
}  // namespace ludra
