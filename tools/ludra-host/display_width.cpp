#include "display_width.h"

#include <algorithm>
#include <iterator>

namespace ludra::tool {
namespace {

// Both ends belong to the range, so a single code point is written with first equal to last.
struct Range {
    char32_t first;
    char32_t last;
};

// The East Asian Wide (W) and Fullwidth (F) blocks a listing meets: names
// of processes, services and files in Chinese, Japanese and Korean, and
// emoji. Sorted, for the binary search.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Marks drawn on the character before them, and characters that take no
// place: combining diacritics, zero-width spaces and joiners, variation
// selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
    const Range* end = std::end(ranges);
    // Finds the first range that ends at or after c; c is inside only if that range also starts at
    // or before it. For 0x303F in kWide this gives {0x3041, 0x33FF}, which starts too late, so the
    // answer is false.
    const Range* found = std::lower_bound(std::begin(ranges), end, c,
                                          [](const Range& r, char32_t v) { return r.last < v; });
    return found != end && found->first <= c;
}

}  // namespace

int codePointWidth(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    // No range in either table starts below 0x300, so Latin text skips both searches.
    if (c < 0x300) return 1;
    // Must come before the wide lookup: 0x3099 lies in both tables, and as a combining mark it has
    // to count 0, not 2.
    if (inRanges(kZeroWidth, c)) return 0;
    return inRanges(kWide, c) ? 2 : 1;
}

namespace {

// The code point at `i` and the bytes it takes; a byte that does not start a
// valid sequence is a code point of one column by itself (`c` is then 'x').
std::size_t nextCodePoint(std::string_view utf8, std::size_t i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    bool valid = length > 0 && i + length <= utf8.size();
    c = length == 1 ? lead : static_cast<char32_t>(lead & (0x7Fu >> length));
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[i + k]);
        valid = (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
    }
    if (valid) return length;
    c = U'x';
    return 1;
}

}  // namespace

std::size_t displayWidth(std::string_view utf8) {
    std::size_t width = 0;
    char32_t c = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        i += nextCodePoint(utf8, i, c);
        width += static_cast<std::size_t>(codePointWidth(c));
    }
    return width;
}

std::string fitToWidth(std::string_view utf8, std::size_t width) {
    if (displayWidth(utf8) <= width) return std::string(utf8);
    if (width == 0) return {};
    std::size_t used = 0;
    std::size_t end = 0;
    char32_t c = 0;
    while (end < utf8.size()) {
        const std::size_t length = nextCodePoint(utf8, end, c);
        const auto columns = static_cast<std::size_t>(codePointWidth(c));
        if (used + columns > width - 1) break;
        used += columns;
        end += length;
    }
    return std::string(utf8.substr(0, end)) + "\u2026";
}

}  // namespace ludra::tool
