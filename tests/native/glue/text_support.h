// Small helpers for tests that build and inspect HostText records.
#pragma once

#include <string>

#include "bridge/host_records.h"

namespace ludra::testing {

inline std::u32string charactersOf(const HostText& text) {
    std::u32string out;
    for (std::int32_t i = 0; i < text.length; ++i) out.push_back(characterAt(text, std::size_t(i)));
    return out;
}

template <std::uint8_t Capacity>
void fill(HostTextBuffer<Capacity>& buffer, const std::u32string& characters) {
    buffer.text.capacity = Capacity;
    buffer.text.kind = kHostTextKind;
    buffer.text.length = std::int32_t(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i)
        setCharacterAt(buffer.text, i, characters[i]);
}

// gtest binds references to its arguments: the packed length must be copied out first.
inline std::int32_t lengthOf(const HostText& text) {
    return text.length;
}

inline std::u32string repeated(char32_t c, std::size_t n) {
    return std::u32string(n, c);
}

}  // namespace ludra::testing
