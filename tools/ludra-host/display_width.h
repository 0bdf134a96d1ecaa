// How many columns of a terminal a text takes: the tables line up by it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ludra::tool {

// Columns a code point takes: 2 for East Asian wide and full-width
// characters (CJK ideographs, kana, Hangul, full-width forms, most emoji),
// 0 for combining marks, zero-width characters and controls, 1 otherwise.
int codePointWidth(char32_t c);

// The columns of a UTF-8 text, code point by code point; a byte that does
// not start a valid sequence counts as one column.
std::size_t displayWidth(std::string_view utf8);

// `utf8` whole when it takes at most `width` columns; else as many of its
// first code points as take `width` - 1 columns, and an ellipsis (U+2026).
std::string fitToWidth(std::string_view utf8, std::size_t width);

}  // namespace ludra::tool
