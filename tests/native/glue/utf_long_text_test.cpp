// utf16ToUtf32 on texts longer than the blocks it widens at once: surrogates,
// bad units and cuts by the room at every position of a 40-unit text (so in
// and across the 16-unit blocks), checked against a unit-by-unit decoder, and
// nothing written past the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "glue/utf_buffers.h"

namespace ludra {
namespace {

constexpr std::size_t kTextUnits = 40;
constexpr char32_t kUntouched = 0xFEEDFACE;

// The rules one unit at a time: a pair gives one code point, any other
// surrogate (and a pair without room) ends the text.
std::u32string decodedPlainly(const std::u16string& units, std::size_t room) {
    std::u32string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        if (!surrogate) {
            if (out.size() == room) break;
            out.push_back(unit);
            continue;
        }
        const bool pair = unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                          units[i + 1] <= 0xDFFF;
        if (!pair || out.size() == room) break;
        out.push_back(0x10000 + ((unit & 0x3FF) << 10) + (char32_t(units[i + 1]) & 0x3FF));
        ++i;
    }
    return out;
}

std::u16string baseText() {
    std::u16string text;
    for (std::size_t i = 0; i < kTextUnits; ++i) text.push_back(char16_t(u'a' + i % 26));
    return text;
}

// Texts with one feature at each position in turn.
std::vector<std::u16string> textsToTry() {
    std::vector<std::u16string> texts{baseText()};
    // Units at the edges of the surrogate range, which are not surrogates.
    texts.push_back(baseText());
    for (std::size_t i = 0; i < kTextUnits; i += 4) {
        texts.back()[i] = 0xD7FF;
        texts.back()[i + 1] = 0xE000;
        texts.back()[i + 2] = 0xF800;
        texts.back()[i + 3] = 0xFFFF;
    }
    for (std::size_t at = 0; at < kTextUnits; ++at) {
        std::u16string lowAlone = baseText();
        lowAlone[at] = 0xDC00;
        texts.push_back(lowAlone);
        std::u16string highAlone = baseText();
        highAlone[at] = 0xDBFF;
        texts.push_back(highAlone);
        if (at + 1 < kTextUnits) {
            std::u16string pair = baseText();
            pair[at] = 0xD83D;
            pair[at + 1] = 0xDE00;
            texts.push_back(pair);
        }
    }
    return texts;
}

TEST(Utf16ToUtf32LongText, MatchesTheUnitByUnitRulesAtEveryPositionAndRoom) {
    const std::size_t rooms[] = {0, 1, 15, 16, 17, 20, 31, 32, 33, 39, 40, 41};
    const std::vector<std::u16string> texts = textsToTry();
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::u16string& text = texts[t];
        for (const std::size_t room : rooms) {
            SCOPED_TRACE("text " + std::to_string(t) + ", room " + std::to_string(room));
            std::vector<char32_t> out(kTextUnits + 2, kUntouched);
            const std::int32_t written = utf16ToUtf32(text.data(), std::int32_t(text.size()),
                                                      out.data(), std::int32_t(room));
            const std::u32string expected = decodedPlainly(text, room);
            ASSERT_EQ(std::u32string(out.data(), std::size_t(std::max(written, 0))), expected);
            for (std::size_t i = std::size_t(written); i < out.size(); ++i) {
                ASSERT_EQ(out[i], kUntouched) << "written past the text at " << i;
            }
        }
    }
}

}  // namespace
}  // namespace ludra
