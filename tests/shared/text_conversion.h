// Text from Windows as the characters a host's cell holds, for tests of both
// trees: UTF-16 units (char16_t natively, wchar_t or WCHAR under Windows)
// converted as the library converts them, a surrogate pair to one character
// and a lone or reversed surrogate cutting the text before it.
#pragma once

#include <cwchar>
#include <string>
#include <string_view>

namespace ludra::testing {

template <typename Unit>
std::u32string toUtf32(std::basic_string_view<Unit> text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 units");
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char32_t>(static_cast<char16_t>(text[i]));
        const auto next =
            i + 1 < text.size() ? static_cast<char32_t>(static_cast<char16_t>(text[i + 1])) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            out.push_back(0x10000 + ((unit & 0x3FF) << 10) + (next & 0x3FF));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            break;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

inline std::u32string toUtf32(std::u16string_view text) {
    return toUtf32<char16_t>(text);
}

#if WCHAR_MAX == 0xFFFF
inline std::u32string toUtf32(std::wstring_view text) {
    return toUtf32<wchar_t>(text);
}
// A zero-terminated text, as Windows hands names out; null is an empty text.
inline std::u32string toUtf32(const wchar_t* text) {
    return text != nullptr ? toUtf32(std::wstring_view(text)) : std::u32string();
}
#endif

}  // namespace ludra::testing
